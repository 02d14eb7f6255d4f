#pragma once
// The bit order the CEC's font path reverses, shared by the board and machine tests.

#include <cstdint>

namespace velbra::bootstrap::cectest {

// b with its bits in the opposite order.
inline std::uint8_t reversed(std::uint8_t b) {
  std::uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<std::uint8_t>(out | ((b >> i) & 1) << (7 - i));
  return out;
}

}  // namespace velbra::bootstrap::cectest
