// The pixel multiplexer, sprite zero, sprite evaluation and its overflow scan, fetch addresses.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include "logic/hardware/ppu2c02/colour_table.hpp"
#include "logic/hardware/ppu2c02/ppu_render_inline.hpp"
#include "ppu_fixture.hpp"

namespace velbra {
namespace {

using testsupport::PpuRig;

// Tile 1 is solid colour 1 in the low plane; the whole first nametable uses it.
void solidBackground(PpuRig& rig) {
  for (int row = 0; row < 8; ++row) rig.memory.bytes[0x0010 + row] = 0xFF;
  std::fill_n(rig.memory.bytes.begin() + 0x2000, 960, std::uint8_t{1});
}

// Tile 2 in both tables is solid colour 3 (both planes).
void solidSpriteTile(PpuRig& rig) {
  for (int row = 0; row < 16; ++row) {
    rig.memory.bytes[0x0020 + row] = 0xFF;
    rig.memory.bytes[0x1020 + row] = 0xFF;
  }
}

std::uint32_t colour(const PpuRig& rig, int c, int emphasis = 0) {
  return rig.ppu->colourTable()[emphasis * 64 + c];
}

std::uint32_t pixelAt(const PpuRig& rig, int x, int y) {
  return rig.ppu->drawingBuffer()[y * 256 + x];
}

void setPalette(PpuRig& rig, std::uint16_t address, std::uint8_t value) {
  rig.setAddress(address);
  rig.reg(7, value);
}

TEST(PpuRender, BackgroundAndBackdropColours) {
  PpuRig rig;
  solidBackground(rig);
  setPalette(rig, 0x3F00, 0x0F);
  setPalette(rig, 0x3F01, 0x16);
  rig.setAddress(0x0000);
  rig.reg(1, 0x0A);  // background, left column too
  // Frame 1 is drawn from the scroll copied on frame 0's pre-render line.
  rig.advanceTo(PpuRig::dotTime(262 + 20, 0));
  rig.ppu->catchUp(rig.scheduler.now());
  EXPECT_EQ(pixelAt(rig, 0, 10), colour(rig, 0x16));
  EXPECT_EQ(pixelAt(rig, 255, 19), colour(rig, 0x16));
}

TEST(PpuRender, LeftColumnMaskHidesBackground) {
  PpuRig rig;
  solidBackground(rig);
  setPalette(rig, 0x3F00, 0x0F);
  setPalette(rig, 0x3F01, 0x16);
  rig.setAddress(0x0000);
  rig.reg(1, 0x08);
  rig.advanceTo(PpuRig::dotTime(262 + 20, 0));
  rig.ppu->catchUp(rig.scheduler.now());
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixelAt(rig, x, 10), colour(rig, 0x0F)) << "x " << x;
  EXPECT_EQ(pixelAt(rig, 8, 10), colour(rig, 0x16));
}

TEST(PpuRender, DisabledRenderingShowsThePaletteEntryAtV) {
  PpuRig rig;
  setPalette(rig, 0x3F0C, 0x21);
  rig.setAddress(0x3F0C);
  rig.before(50, 0);
  EXPECT_EQ(pixelAt(rig, 100, 49), colour(rig, 0x21));
  rig.setAddress(0x2000);
  rig.before(60, 0);
  EXPECT_EQ(pixelAt(rig, 100, 59), colour(rig, rig.ppu->paletteRam()[0]));
}

TEST(PpuRender, GreyscaleAndEmphasisApplyPerPixel) {
  PpuRig rig;
  setPalette(rig, 0x3F00, 0x16);
  rig.setAddress(0x2000);
  rig.reg(1, 0x01 | 0xE0);
  rig.before(30, 0);
  EXPECT_EQ(pixelAt(rig, 5, 29), colour(rig, 0x10, 7));
}

struct SpriteZeroCase {
  const char* name;
  std::uint8_t mask;
  std::uint8_t x;
  std::uint8_t attribute;
  bool hit;
  bool spriteVisible;  // at the first covered pixel where the background is opaque
};

class SpriteZero : public ::testing::TestWithParam<SpriteZeroCase> {};

TEST_P(SpriteZero, HitAndPriority) {
  const SpriteZeroCase& c = GetParam();
  PpuRig rig;
  solidBackground(rig);
  solidSpriteTile(rig);
  setPalette(rig, 0x3F00, 0x0F);
  setPalette(rig, 0x3F01, 0x16);
  setPalette(rig, 0x3F13, 0x2A);
  rig.setOam(0, 39, 2, c.attribute, c.x);  // drawn on lines 40-47
  rig.setAddress(0x0000);
  rig.reg(1, c.mask);
  rig.advanceTo(PpuRig::dotTime(262 + 60, 0));
  rig.ppu->catchUp(rig.scheduler.now());
  EXPECT_EQ(rig.ppu->sprite0Hit(), c.hit) << c.name;
  const int probeX = std::max<int>(c.x, (c.mask & 0x06) == 0x06 ? 0 : 8);
  if (probeX <= 255) {
    EXPECT_EQ(pixelAt(rig, probeX, 42), colour(rig, c.spriteVisible ? 0x2A : 0x16))
        << c.name << " at x " << probeX;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpriteZero,
    ::testing::Values(SpriteZeroCase{"front", 0x1E, 100, 0x00, true, true},
                      SpriteZeroCase{"behind", 0x1E, 100, 0x20, true, false},
                      SpriteZeroCase{"at x 255 draws without a hit", 0x1E, 255, 0x00, false, true},
                      SpriteZeroCase{"left column clipped", 0x18, 0, 0x00, false, false},
                      SpriteZeroCase{"partly clipped", 0x18, 4, 0x00, true, true},
                      SpriteZeroCase{"background off", 0x16, 100, 0x00, false, true}),
    [](const auto& info) { return std::to_string(info.index); });

// Evaluation starts at the OAM address; the first sprite it examines is the one that can hit.
TEST(PpuRender, TheFirstSpriteEvaluatedActsAsSpriteZero) {
  for (const bool misaligned : {false, true}) {
    SCOPED_TRACE(misaligned ? "OAM address 4 at dot 65 of line 40" : "OAM address 0");
    PpuRig rig;
    solidBackground(rig);
    solidSpriteTile(rig);
    rig.setOam(0, 0xF0, 2, 0, 100);  // off screen
    rig.setOam(1, 39, 2, 0, 100);    // lines 40-47
    rig.setAddress(0x0000);
    rig.reg(1, 0x1E);
    rig.before(262 + 40, 10);
    if (misaligned) rig.reg(3, 4);
    rig.advanceTo(PpuRig::dotTime(262 + 60, 0));
    rig.ppu->catchUp(rig.scheduler.now());
    EXPECT_EQ(rig.ppu->sprite0Hit(), misaligned);
  }
}

// The hit at pixel x sets the flag on dot x + 2, whether the catch-up reaches that dot in one
// run, dot by dot, or in a run that stops on dot x + 1.
TEST(PpuRender, SpriteZeroHitSetsTheFlagTwoDotsAfterItsPixel) {
  for (const int step : {0, 1, 7}) {
    SCOPED_TRACE(step == 0 ? "one catch-up to each dot" : "catch-ups of " + std::to_string(step));
    PpuRig rig;
    solidBackground(rig);
    solidSpriteTile(rig);
    rig.setOam(0, 39, 2, 0, 100);  // lines 40-47 from x 100
    rig.setAddress(0x0000);
    rig.reg(1, 0x1E);
    if (step != 0) {
      for (int dot = 40; dot < 101; dot += step) rig.before(262 + 40, dot);
    }
    rig.before(262 + 40, 102);  // dot 101 (pixel 100) run
    EXPECT_FALSE(rig.ppu->sprite0Hit());
    rig.before(262 + 40, 103);
    EXPECT_TRUE(rig.ppu->sprite0Hit());
  }
}

// Rendering that starts (pre-render line) with the OAM address at 8 or more copies the eight
// bytes of the address's row over the first eight; below 8 nothing moves.
TEST(PpuRender, RenderingStartingAtAnOamAddressOfEightOrMoreCopiesItsRow) {
  for (const std::uint8_t address : {std::uint8_t{0x00}, std::uint8_t{0x05}, std::uint8_t{0x13}}) {
    SCOPED_TRACE(static_cast<int>(address));
    PpuRig rig;
    for (int i = 0; i < 8; ++i) rig.setOam(i, static_cast<std::uint8_t>(0x10 * i), 1, 2, 3);
    rig.before(250, 0);
    rig.reg(3, address);
    rig.reg(1, 0x18);
    rig.before(261, 5);
    const auto& oam = rig.ppu->oam();
    const std::size_t from = address >= 8 ? (address & 0xF8u) : 0;
    for (std::size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(oam[k], oam[from + k]) << "byte " << k;
    }
    EXPECT_EQ(oam[0], address >= 8 ? 0x40 : 0x00) << "sprite 4's Y over sprite 0's";
  }
}

TEST(PpuRender, FirstOpaqueSlotWinsEvenWhenBehindTheBackground) {
  PpuRig rig;
  solidBackground(rig);
  solidSpriteTile(rig);
  for (int row = 0; row < 8; ++row) rig.memory.bytes[0x0040 + row] = 0xF0;  // tile 4: left half
  setPalette(rig, 0x3F00, 0x0F);
  setPalette(rig, 0x3F01, 0x16);
  setPalette(rig, 0x3F11, 0x21);
  setPalette(rig, 0x3F17, 0x2A);
  rig.setOam(0, 39, 4, 0x20, 100);  // behind the background
  rig.setOam(1, 39, 2, 0x01, 100);  // in front, solid
  rig.setAddress(0x0000);
  rig.reg(1, 0x1E);
  rig.advanceTo(PpuRig::dotTime(262 + 60, 0));
  rig.ppu->catchUp(rig.scheduler.now());
  // Where the first sprite is opaque it wins and hides the second behind the background.
  EXPECT_EQ(pixelAt(rig, 101, 42), colour(rig, 0x16));
  // Where it is transparent the second sprite shows.
  EXPECT_EQ(pixelAt(rig, 105, 42), colour(rig, 0x2A));
  EXPECT_EQ(pixelAt(rig, 108, 42), colour(rig, 0x16)) << "past both sprites";
}

TEST(PpuRender, SpriteColourRemapHook) {
  logic::hardware::PpuOptions options;
  options.spriteColourRemap = [] { return true; };
  PpuRig rig(std::move(options));
  solidSpriteTile(rig);
  // Attribute palette 1, pixel 3: k = (4 + 3 + 2) & 15 = 9, entry 16 + 9.
  setPalette(rig, 0x3F19, 0x27);
  rig.setOam(0, 39, 2, 0x01, 50);
  rig.setAddress(0x0000);
  rig.reg(1, 0x1E);
  rig.advanceTo(PpuRig::dotTime(262 + 60, 0));
  rig.ppu->catchUp(rig.scheduler.now());
  EXPECT_EQ(pixelAt(rig, 50, 42), colour(rig, 0x27));
}

TEST(PpuRender, FlippedSpritesFetchMirroredRows) {
  PpuRig rig;
  // Tile 2: only row 0, only the leftmost pixel (colour 1).
  rig.memory.bytes[0x0020] = 0x80;
  setPalette(rig, 0x3F11, 0x2A);
  rig.setOam(0, 39, 2, 0xC0, 50);  // both flips: the pixel lands on row 7, rightmost
  rig.setAddress(0x0000);
  rig.reg(1, 0x1E);
  rig.advanceTo(PpuRig::dotTime(262 + 60, 0));
  rig.ppu->catchUp(rig.scheduler.now());
  EXPECT_EQ(pixelAt(rig, 57, 47), colour(rig, 0x2A));
  EXPECT_NE(pixelAt(rig, 50, 40), colour(rig, 0x2A));
}

// Lines drawn between two times; the overflow flag of the second frame is checked.
bool overflowAfterFrame(PpuRig& rig) {
  rig.setAddress(0x0000);
  rig.reg(1, 0x18);
  rig.advanceTo(PpuRig::dotTime(262 + 200, 0));
  rig.ppu->catchUp(rig.scheduler.now());
  return rig.ppu->spriteOverflow();
}

TEST(PpuSpriteEvaluation, NinthSpriteOnALineOverflows) {
  PpuRig rig;
  for (int i = 0; i < 9; ++i) rig.setOam(i, 30, 0, 0, static_cast<std::uint8_t>(i * 10));
  EXPECT_TRUE(overflowAfterFrame(rig));
}

TEST(PpuSpriteEvaluation, EightSpritesDoNotOverflow) {
  PpuRig rig;
  for (int i = 0; i < 8; ++i) rig.setOam(i, 30, 0, 0, static_cast<std::uint8_t>(i * 10));
  EXPECT_FALSE(overflowAfterFrame(rig));
}

TEST(PpuSpriteEvaluation, SpriteHeightDecidesWhetherANinthOverlaps) {
  // Eight sprites cover lines 30-37; the ninth, at 22, reaches them only when 16 high.
  for (const bool tall : {false, true}) {
    PpuRig rig;
    for (int i = 0; i < 8; ++i) rig.setOam(i, 30, 0, 0, static_cast<std::uint8_t>(i * 10));
    rig.setOam(20, 22, 0, 0, 0);
    rig.reg(0, tall ? 0x20 : 0x00);
    EXPECT_EQ(overflowAfterFrame(rig), tall) << (tall ? "8x16" : "8x8");
  }
}

TEST(PpuSpriteEvaluation, DiagonalScanTakesALaterSpritesTileAsY) {
  // Sprites 0-7 fill the line; sprite 8 is out of range, so the scan next reads byte 1 of
  // sprite 9, whose tile number 28 is "in range" of line 30.
  PpuRig rig;
  for (int i = 0; i < 8; ++i) rig.setOam(i, 30, 0, 0, 0);
  rig.setOam(9, 0xF0, 28, 0, 0);
  EXPECT_TRUE(overflowAfterFrame(rig));
}

TEST(PpuSpriteEvaluation, DiagonalScanSkipsAnInRangeYItDoesNotRead) {
  // Sprite 9's Y is in range but the diagonal scan reads its tile byte instead.
  PpuRig rig;
  for (int i = 0; i < 8; ++i) rig.setOam(i, 30, 0, 0, 0);
  rig.setOam(9, 30, 0xF0, 0, 0);
  EXPECT_FALSE(overflowAfterFrame(rig));
}

TEST(PpuSpriteEvaluation, StartsAtTheCurrentOamAddress) {
  PpuRig rig;
  // Byte 5 is read as a Y coordinate: sprite 1, byte 1 onwards. The address carries on
  // into sprite 2, so the fourth byte copied is byte 0 of sprite 2.
  rig.setOam(1, 0xF0, 50, 0x41, 0x22);  // an attribute byte keeps no bits 2-4
  rig.reg(3, 8);
  rig.reg(4, 0x33);
  rig.setAddress(0x0000);
  rig.reg(1, 0x18);
  rig.advanceTo(PpuRig::dotTime(262 + 50, 10) - 1);
  rig.ppu->catchUp(rig.scheduler.now());
  rig.reg(3, 5);
  rig.advanceTo(PpuRig::dotTime(262 + 50, 257) - 1);
  rig.ppu->catchUp(rig.scheduler.now());
  const auto& secondary = rig.ppu->secondaryOam();
  EXPECT_EQ(secondary[0], 50);
  EXPECT_EQ(secondary[1], 0x41);
  EXPECT_EQ(secondary[2], 0x22);
  EXPECT_EQ(secondary[3], 0x33);
}

TEST(PpuFetch, TallSpritesWithOddTilesUseTheSecondTable) {
  PpuRig rig;
  testsupport::AddressRecorder recorder;
  rig.setOam(0, 29, 0x03, 0x00, 10);
  rig.reg(0, 0x20);  // 8x16, background and 8x8 table bits clear
  rig.setAddress(0x0000);
  rig.reg(1, 0x18);
  rig.before(30, 257);
  rig.bus.setProbe(&recorder);
  rig.before(30, 321);
  rig.bus.setProbe(nullptr);
  std::vector<std::uint16_t> patterns;
  for (std::uint16_t a : recorder.reads) {
    if (a < 0x2000) patterns.push_back(a);
  }
  // Row 1 of the top half of tiles 2/3 in $1000: $1021 and $1029.
  ASSERT_EQ(patterns.size(), 16u);
  EXPECT_EQ(patterns[0], 0x1021);
  EXPECT_EQ(patterns[1], 0x1029);
  // Empty slots fetch tile $FF, row 15: bottom half in $1000.
  EXPECT_EQ(patterns[2], 0x1FF7);
  EXPECT_EQ(patterns[15], 0x1FFF);
}

TEST(PpuFetch, BackgroundFetchOrderOnALine) {
  PpuRig rig;
  testsupport::AddressRecorder recorder;
  rig.memory.bytes[0x2000] = 0x42;
  rig.reg(0, 0x10);  // background table $1000
  rig.reg(1, 0x08);
  rig.before(261, 321);
  rig.setAddress(0x0000);  // safe: pre-render line dot 321, copies done
  rig.bus.setProbe(&recorder);
  rig.before(261, 329);
  rig.bus.setProbe(nullptr);
  const std::vector<std::uint16_t> expected = {0x2000, 0x23C0, 0x1420, 0x1428};
  EXPECT_EQ(recorder.reads, expected);
}

// A line's palette entries become the same colours by every path: one entry at a time (the
// reference), two at a time by the pairs table, 32 at a time where the host has AVX2; over
// rows of plain runs, random entries and runs that end mid-step.
TEST(PpuRender, EntryRowsBecomeTheSameColoursEveryWay) {
  namespace render = logic::hardware::ppu_render;
  std::mt19937 random(113);
  std::array<std::uint32_t, 16> colours{};
  for (std::uint32_t& c : colours) c = static_cast<std::uint32_t>(random());
  std::array<std::uint64_t, 256> pairs{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    pairs[i] = colours[i & 15] | std::uint64_t{colours[i >> 4]} << 32;
  }
  for (int kind = 0; kind < 3; ++kind) {
    alignas(32) std::array<std::uint8_t, 256> entries{};
    for (int x = 0; x < 256; ++x) {
      entries[x] = static_cast<std::uint8_t>(kind == 0   ? (x / 8) & 15
                                             : kind == 1 ? random() & 15
                                                         : (x / 24 + (x % 3 == 0)) & 15);
    }
    // Every stretch of whole groups: a line drawn to its end or into its middle.
    for (int from = 0; from < 256; from += 8) {
      for (int to = from + 8; to <= 256; to += 8) {
        std::array<std::uint32_t, 256> expected{};
        std::array<std::uint32_t, 256> byPairs{};
        std::array<std::uint32_t, 256> dispatched{};
        std::array<std::uint32_t, 256> wide{};
        for (int x = from; x < to; ++x) expected[x] = colours[entries[x]];
        render::colourEntriesByPairs(byPairs.data(), entries.data(), colours.data(), pairs.data(),
                                     from, to);
        render::colourEntries(dispatched.data(), entries.data(), colours.data(), pairs.data(), from,
                              to);
        const int done =
            render::colourEntriesWide(wide.data(), entries.data(), colours.data(), from, to);
        ASSERT_EQ(byPairs, expected) << "kind " << kind << " from " << from << " to " << to;
        ASSERT_EQ(dispatched, expected) << "kind " << kind << " from " << from << " to " << to;
        if (render::wideColoursAvailable() && to - from >= 32) {
          EXPECT_EQ(done, to);
          ASSERT_EQ(wide, expected) << "kind " << kind << " from " << from << " to " << to;
        } else {
          EXPECT_EQ(done, from) << "nothing done: left to the pairs";
          ASSERT_EQ(wide, decltype(wide){});
        }
      }
    }
  }
}

}  // namespace
}  // namespace velbra
