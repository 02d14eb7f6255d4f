// The colour table, its emphasis variants and the palette view.

#include <gtest/gtest.h>

#include <cstring>

#include "logic/hardware/ppu2c02/colour_table.hpp"
#include "ppu_fixture.hpp"

namespace velbra {
namespace {

using logic::hardware::buildColourTable;

std::array<std::uint8_t, 4> bytesOf(std::uint32_t pixel) {
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &pixel, 4);
  return bytes;
}

TEST(ColourTable, PacksRedGreenBlueAlphaInMemoryOrder) {
  const auto table = buildColourTable();
  const std::array<std::uint8_t, 4> expected = {0xE0, 0x50, 0x00, 0xFF};
  EXPECT_EQ(bytesOf(table[0x16]), expected);
}

struct EmphasisCase {
  int emphasis;
  int colour;
  std::uint8_t red, green, blue;
};

class Emphasis : public ::testing::TestWithParam<EmphasisCase> {};

TEST_P(Emphasis, ScalesAndTruncatesEachChannel) {
  const auto& c = GetParam();
  const auto bytes = bytesOf(buildColourTable()[c.emphasis * 64 + c.colour]);
  EXPECT_EQ(bytes[0], c.red) << "emphasis " << c.emphasis << " colour " << c.colour;
  EXPECT_EQ(bytes[1], c.green);
  EXPECT_EQ(bytes[2], c.blue);
  EXPECT_EQ(bytes[3], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Emphasis,
    ::testing::Values(EmphasisCase{7, 0x30, 173, 173, 173}, EmphasisCase{0, 0x30, 255, 255, 255},
                      EmphasisCase{1, 0x30, 255, 204, 186}, EmphasisCase{2, 0x30, 186, 255, 178},
                      EmphasisCase{4, 0x30, 219, 204, 255}, EmphasisCase{3, 0x16, 170, 62, 0},
                      EmphasisCase{5, 0x0D, 0, 0, 0}, EmphasisCase{6, 0x21, 64, 123, 211}));

TEST(ColourTable, PaletteIndexAliasesTheBackdropEntries) {
  using logic::hardware::paletteIndex;
  EXPECT_EQ(paletteIndex(0x3F10), 0x00u);
  EXPECT_EQ(paletteIndex(0x3F14), 0x04u);
  EXPECT_EQ(paletteIndex(0x3F1C), 0x0Cu);
  EXPECT_EQ(paletteIndex(0x3F11), 0x11u);
  EXPECT_EQ(paletteIndex(0x3F3F), 0x1Fu);
}

TEST(PaletteView, GreyscaleRepeatsColumnZero) {
  testsupport::PpuRig rig;
  rig.reg(1, 0x01 | 0x40);
  const auto colours = rig.ppu->palette();
  const auto& table = rig.ppu->colourTable();
  for (int c = 0; c < 64; ++c) {
    EXPECT_EQ(colours[c], table[2 * 64 + (c & 0x30)]) << "colour " << c;
  }
  rig.reg(1, 0x00);
  EXPECT_EQ(rig.ppu->palette()[0x16], table[0x16]);
}

}  // namespace
}  // namespace velbra
