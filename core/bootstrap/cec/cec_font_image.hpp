#pragma once
// The CEC's built-in 256 KB Chinese font image, drawn at build time by tools/cec-font-gen:
// the GB 2312 table, glyph (row - 1) x 94 + (cell - 1) of 32 bytes, sixteen lines of a left
// and a right byte, bit 7 the leftmost dot.

#include <cstddef>
#include <cstdint>

namespace velbra::bootstrap {

inline constexpr std::size_t kCecFontImageSize = 0x40000;
extern const std::uint8_t kCecFontImage[kCecFontImageSize];

}  // namespace velbra::bootstrap
