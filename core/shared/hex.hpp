#pragma once
// Address text as the messages write it: "$" and at least four upper-case hex digits.

#include <cstdint>
#include <string>

namespace velbra::shared {

std::string hexAddress(std::uint32_t value, int minDigits = 4);

}  // namespace velbra::shared
