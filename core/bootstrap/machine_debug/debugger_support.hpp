#pragma once
// Checks and records every machine's memory-space and state operations share.

#include <cstdint>
#include <string>
#include <string_view>

#include "contracts/hardware/state_field.hpp"

namespace velbra::bootstrap {

// "hardware.unknownSpace".
[[noreturn]] void throwNoSuchSpace(std::string_view name);
// "hardware.spaceOutOfRange" when offset..offset + length - 1 leaves a space of `size` bytes.
void checkSpaceRange(std::string_view name, std::uint64_t size, std::uint64_t offset,
                     std::uint64_t length);
contracts::hardware::StateField makeStateField(std::string name, std::uint64_t value,
                                               std::string description);

}  // namespace velbra::bootstrap
