#pragma once
// A named piece of chip or circuit state as the debugger and scripts see it.

#include <cstdint>
#include <string>

namespace velbra::contracts::hardware {

struct StateField {
  std::string name;
  std::uint64_t value = 0;  // flags are 0 or 1
  std::string description;
  bool operator==(const StateField&) const = default;
};

}  // namespace velbra::contracts::hardware
