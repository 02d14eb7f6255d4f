#pragma once
// An inclusive span of bus addresses, as windows, registers and bus devices declare them.

#include <cstdint>

namespace velbra::contracts::mappers {

struct AddressRange {
  std::uint16_t start = 0;
  std::uint16_t end = 0;  // inclusive, start <= end

  std::uint32_t length() const noexcept { return std::uint32_t{end} - start + 1; }
  bool operator==(const AddressRange&) const = default;
};

}  // namespace velbra::contracts::mappers
