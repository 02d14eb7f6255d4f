#pragma once
// The printer's own 8 x 8 character set, printable ASCII only.

#include <array>
#include <cstdint>

namespace velbra::logic::hardware::escp {

inline constexpr std::uint8_t kFirstGlyph = 0x20;
inline constexpr std::uint8_t kLastGlyph = 0x7E;

// Eight row bytes, top row first; bit 0 is the leftmost dot.
using Glyph = std::array<std::uint8_t, 8>;

// Codes outside 0x20-0x7E answer the blank glyph.
const Glyph& glyph(std::uint8_t code);

}  // namespace velbra::logic::hardware::escp
