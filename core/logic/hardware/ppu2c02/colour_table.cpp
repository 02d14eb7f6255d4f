/*
 * Expands 64 base colours into a 512-entry lookup table, one block of 64 per emphasis setting, so
 * that drawing needs no colour arithmetic. The PPU's constructor builds its own copy once, while
 * the base colours and the start-up palette are handed out as references to constants.
 */
#include "logic/hardware/ppu2c02/colour_table.hpp"

namespace velbra::logic::hardware {

namespace {

constexpr std::array<std::uint32_t, kColourCount> kBase = {
    0x7F7F7F, 0x2000B0, 0x2800B8, 0x6010A0, 0x982078, 0xB01030, 0xA03000, 0x784000,
    0x485800, 0x386800, 0x386C00, 0x306040, 0x305080, 0x000000, 0x000000, 0x000000,
    0xBCBCBC, 0x4060F8, 0x4040FF, 0x9040F0, 0xD840C0, 0xD84060, 0xE05000, 0xC07000,
    0x888800, 0x50A000, 0x48A810, 0x48A068, 0x4090C0, 0x000000, 0x000000, 0x000000,
    0xDFDFDF, 0x60A0FF, 0x5080FF, 0xA070FF, 0xF060FF, 0xFF60B0, 0xFF7830, 0xFFA000,
    0xE8D020, 0x98E800, 0x70F040, 0x70E090, 0x60D0E0, 0x606060, 0x000000, 0x000000,
    0xFFFFFF, 0x90D0FF, 0xA0B8FF, 0xC0B0FF, 0xE0B0FF, 0xFFB8E8, 0xFFC8B8, 0xFFD8A0,
    0xFFF090, 0xC8F080, 0xA0F0A0, 0xA0FFC8, 0x80D0FF, 0xA0A0A0, 0x000000, 0x000000,
};

// Red, green, blue factors by emphasis index (bit 0 = $2001 bit 5). Single precision on
// purpose: the truncated products are the published values.
constexpr float kEmphasis[kEmphasisVariants][3] = {
    {1.0f, 1.0f, 1.0f},  {1.0f, 0.8f, 0.73f},   {0.73f, 1.0f, 0.7f},   {0.76f, 0.78f, 0.58f},
    {0.86f, 0.8f, 1.0f}, {0.83f, 0.68f, 0.85f}, {0.67f, 0.77f, 0.83f}, {0.68f, 0.68f, 0.68f},
};

// Entries $10, $14, $18 and $1C repeat $00, $04, $08 and $0C, because paletteIndex folds the first
// four onto the others.
constexpr std::array<std::uint8_t, 32> kPowerUpPalette = {
    0x09, 0x01, 0x00, 0x01, 0x00, 0x02, 0x02, 0x0D, 0x08, 0x10, 0x08, 0x24, 0x00, 0x00, 0x04, 0x2C,
    0x09, 0x01, 0x34, 0x03, 0x00, 0x04, 0x00, 0x14, 0x08, 0x3A, 0x00, 0x02, 0x00, 0x20, 0x2C, 0x08,
};

// The cast drops the fraction instead of rounding: 0x7F * 0.73f is about 92.7 and gives 92.
std::uint32_t scale(std::uint32_t channel, float factor) {
  return static_cast<std::uint32_t>(static_cast<float>(channel) * factor);
}

}  // namespace

const std::array<std::uint32_t, kColourCount>& baseColours() {
  return kBase;
}

ColourTable buildColourTable() {
  ColourTable table{};
  for (int e = 0; e < kEmphasisVariants; ++e) {
    for (int c = 0; c < kColourCount; ++c) {
      const std::uint32_t rgb = kBase[c];
      const std::uint32_t red = scale(rgb >> 16 & 0xFF, kEmphasis[e][0]);
      const std::uint32_t green = scale(rgb >> 8 & 0xFF, kEmphasis[e][1]);
      const std::uint32_t blue = scale(rgb & 0xFF, kEmphasis[e][2]);
      // Red and blue swap places from the base layout, and alpha is opaque. No factor exceeds 1,
      // so no channel spills into its neighbour. Colour 0 under emphasis 1 goes from 0x7F7F7F to
      // 0xFF5C657F at index 64.
      table[e * kColourCount + c] = 0xFF000000u | blue << 16 | green << 8 | red;
    }
  }
  return table;
}

const std::array<std::uint8_t, 32>& powerUpPalette() {
  return kPowerUpPalette;
}

}  // namespace velbra::logic::hardware
