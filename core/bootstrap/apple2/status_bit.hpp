#pragma once

#include <cstdint>

namespace velbra::bootstrap {

// Soft-switch status reads answer in bit 7; the rest of the byte is the bus's.
constexpr std::uint8_t bit7(bool on) {
  return on ? 0x80 : 0x00;
}

}  // namespace velbra::bootstrap
