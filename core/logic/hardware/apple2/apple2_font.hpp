#pragma once
// The Apple II video's built-in character set: 96 glyphs for ASCII 32-127, eight rows each,
// seven dots per row in bits 0-6 (bit 0 leftmost).

#include <cstdint>
#include <span>

namespace velbra::logic::hardware {

std::span<const std::uint8_t, 96 * 8> apple2Font();

}  // namespace velbra::logic::hardware
