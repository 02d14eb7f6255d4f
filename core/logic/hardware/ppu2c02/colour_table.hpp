#pragma once
// The 2C02's fixed 64 colours, the eight emphasis variants, palette-memory mirroring and the
// palette contents found at power-up.

#include <array>
#include <cstdint>

namespace velbra::logic::hardware {

inline constexpr int kColourCount = 64;
inline constexpr int kEmphasisVariants = 8;

using ColourTable = std::array<std::uint32_t, kEmphasisVariants * kColourCount>;

// Base colours as 0x00RRGGBB, indexed by the 6-bit colour number.
const std::array<std::uint32_t, kColourCount>& baseColours();

// Entry e * 64 + c: colour c under emphasis bits e ($2001 bits 5-7), as 0xFFBBGGRR.
ColourTable buildColourTable();

// The 32 palette bytes the unit holds after power-up.
const std::array<std::uint8_t, 32>& powerUpPalette();

// Palette memory index of a PPU address: $10/$14/$18/$1C alias $00/$04/$08/$0C.
constexpr std::uint32_t paletteIndex(std::uint32_t address) {
  return (address & 0x13) == 0x10 ? address & 0x0F : address & 0x1F;
}

}  // namespace velbra::logic::hardware
