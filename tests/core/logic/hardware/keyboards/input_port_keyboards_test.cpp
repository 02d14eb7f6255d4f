#include <gtest/gtest.h>

#include "logic/hardware/keyboards/fc/keyboard_fc.hpp"
#include "logic/hardware/keyboards/pyramid/keyboard_pyramid.hpp"
#include "logic/hardware/keyboards/subor/keyboard_subor.hpp"
#include "logic/hardware/keyboards/xt/xt_keyboard.hpp"

namespace velbra::logic::hardware {
namespace {

// ---- Family BASIC ----------------------------------------------------------------------------

// Scans from row 0, column 0, and returns the nibble read at every row and column.
std::vector<std::uint8_t> scanFamily(KeyboardFc& keyboard) {
  std::vector<std::uint8_t> reads;
  keyboard.write(0x05);  // enable, reset to row 0, column 0
  for (int row = 0; row < 10; ++row) {
    keyboard.write(0x04);
    reads.push_back(keyboard.readLines());
    keyboard.write(0x06);
    reads.push_back(keyboard.readLines());
  }
  return reads;
}

TEST(KeyboardFc, ScanFindsEachKeyAtItsPlace) {
  struct Case {
    const char* name;
    int row, column, bit;
  };
  const Case cases[] = {{"Backslash", 0, 0, 4}, {"F8", 0, 0, 1},        {"KanaMode", 0, 1, 1},
                        {"KeyA", 6, 0, 4},      {"ShiftLeft", 7, 1, 1}, {"ArrowDown", 8, 1, 1},
                        {"Space", 8, 1, 2},     {"IntlRo", 1, 1, 1}};
  for (const auto& c : cases) {
    KeyboardFc keyboard;
    ASSERT_TRUE(keyboard.setKey(c.name, true)) << c.name;
    const auto reads = scanFamily(keyboard);
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const int row = static_cast<int>(i / 2);
      const int column = static_cast<int>(i % 2);
      const std::uint8_t expected = row == c.row && column == c.column
                                        ? static_cast<std::uint8_t>(0x1E & ~(1 << c.bit))
                                        : 0x1E;
      EXPECT_EQ(reads[i], expected) << c.name << " at row " << row << " column " << column;
    }
  }
}

TEST(KeyboardFc, StateIsPerPlace) {
  KeyboardFc keyboard;
  keyboard.setKey("Enter", true);
  keyboard.setKey("NumpadEnter", true);
  keyboard.setKey("NumpadEnter", false);
  EXPECT_EQ(keyboard.state().rows[0], 0);
  EXPECT_FALSE(keyboard.setKey("Numpad1", true));
  EXPECT_FALSE(keyboard.setKey("keya", true));
  EXPECT_EQ(keyboard.state().rows, (std::array<std::uint8_t, 9>{}));
}

TEST(KeyboardFc, DisabledAndOutOfRangeRows) {
  KeyboardFc keyboard;
  keyboard.setKey("Backslash", true);
  EXPECT_EQ(keyboard.readLines(), 0) << "not enabled yet";
  keyboard.write(0x05);
  EXPECT_EQ(keyboard.readLines(), 0x0E);
  keyboard.write(0x01);  // bit 2 clear: disables, nothing else
  EXPECT_EQ(keyboard.readLines(), 0);
  EXPECT_EQ(keyboard.state().row, 0u);
  auto state = keyboard.state();
  state.enabled = true;
  state.row = 0xFFFFFFF0u;
  keyboard.restore(state);
  EXPECT_EQ(keyboard.readLines(), 0x1E);
  keyboard.reset();
  EXPECT_EQ(keyboard.state().row, 0u);
  EXPECT_FALSE(keyboard.state().enabled);
  EXPECT_EQ(keyboard.state().rows[0], 0x08) << "keys survive a reset";
}

TEST(KeyboardFc, RowCounterWrapsAfterTheTenthRow) {
  KeyboardFc keyboard;
  keyboard.write(0x05);
  for (int i = 0; i < 10; ++i) {
    keyboard.write(0x06);
    keyboard.write(0x04);
  }
  EXPECT_EQ(keyboard.state().row, 0u);
}

// ---- Subor -------------------------------------------------------------------------------------

TEST(KeyboardSubor, SpaceSetsBothPlacesOnThe97KeyTable) {
  KeyboardSubor keyboard;
  ASSERT_TRUE(keyboard.setKey("Space", true));
  EXPECT_EQ(keyboard.matrix(9, 0), 0x08);
  EXPECT_EQ(keyboard.matrix(13, 0), 0x08);
  EXPECT_EQ(keyboard.matrix(10, 1), 0x01) << "the fixed line";
  keyboard.setKey("Space", false);
  EXPECT_EQ(keyboard.matrix(9, 0), 0);
  EXPECT_EQ(keyboard.matrix(13, 0), 0);
}

TEST(KeyboardSubor, BbgAltRight) {
  KeyboardSubor keyboard(KeyboardSubor::kBbg);
  keyboard.configure(KeyboardSubor::kFull, false);
  ASSERT_TRUE(keyboard.setKey("AltRight", true));
  EXPECT_EQ(keyboard.matrix(13, 0), 0x04);
  EXPECT_FALSE(KeyboardSubor().setKey("AltRight", true));
}

TEST(KeyboardSubor, FullLayoutRowWalk) {
  KeyboardSubor keyboard;
  keyboard.write(0x05);  // bit 0 high
  keyboard.write(0x04);  // bit 0 falls: counter reset
  EXPECT_EQ(keyboard.row(), 1u);
  EXPECT_TRUE(keyboard.lowHalf());
  for (unsigned step = 1; step <= 13; ++step) {
    keyboard.write(0x06);  // bit 1 high: high half of the same row
    EXPECT_FALSE(keyboard.lowHalf());
    keyboard.write(0x04);  // bit 1 falls: next row
    const unsigned expected = step % 13 + 1;
    EXPECT_EQ(keyboard.row(), expected) << "after " << step << " falling edges";
  }
  keyboard.write(0x00);  // bit 2 clear: ignored
  EXPECT_EQ(keyboard.row(), 1u);
}

TEST(KeyboardSubor, ReadsTheSelectedHalf) {
  KeyboardSubor keyboard;
  keyboard.setKey("KeyG", true);  // row 1, half 0, bit 1
  keyboard.setKey("F2", true);    // row 1, half 1, bit 0
  EXPECT_EQ(keyboard.readLines(), 0x1E) << "row 0 reads nothing";
  keyboard.write(0x05);
  keyboard.write(0x04);
  EXPECT_EQ(keyboard.readLines(), 0x1E & ~0x04);
  keyboard.write(0x06);
  EXPECT_EQ(keyboard.readLines(), 0x1E & ~0x02);
  keyboard.releaseAll();
  EXPECT_EQ(keyboard.readLines(), 0x1E);
}

TEST(KeyboardSubor, ReducedAndExtendedLayouts) {
  KeyboardSubor reduced;
  reduced.configure(KeyboardSubor::kReduced, true);
  reduced.setKey("AltLeft", true);  // row 11 half 0 bit 0, echoed at End's place
  EXPECT_EQ(reduced.matrix(11, 0), 0x01);
  EXPECT_EQ(reduced.matrix(2, 0), 0x08);
  reduced.write(0x05);
  EXPECT_EQ(reduced.row(), 0u);
  for (unsigned i = 1; i <= 9; ++i) reduced.write(0x04);
  EXPECT_EQ(reduced.row(), 9u);
  EXPECT_TRUE(reduced.lowHalf());
  reduced.write(0x04);
  EXPECT_EQ(reduced.row(), 0u) << "wraps beyond 9";
  reduced.write(0x06);
  EXPECT_TRUE(reduced.lowHalf());
  reduced.write(0x07);
  EXPECT_TRUE(reduced.lowHalf()) << "other values are ignored";

  KeyboardSubor extended;
  extended.configure(KeyboardSubor::kExtended, false);
  extended.setKey("AltLeft", true);
  extended.setKey("Pause", true);
  extended.setKey("Space", true);
  EXPECT_EQ(extended.matrix(13, 0), 0x04) << "Alt moves to Pause's place, row 13 bit 3 dropped";
  EXPECT_EQ(extended.matrix(11, 0), 0x01) << "Pause moves to Alt's place";
  EXPECT_EQ(extended.matrix(9, 0), 0x08);
  extended.write(0x05);
  for (int i = 0; i < 13; ++i) extended.write(0x04);
  EXPECT_EQ(extended.row(), 13u);
  extended.write(0x04);
  EXPECT_EQ(extended.row(), 0u);

  KeyboardSubor bt686;
  bt686.configure(KeyboardSubor::kBt686, false);
  bt686.setKey("Space", true);
  EXPECT_EQ(bt686.matrix(13, 0), 0x08) << "bt686 keeps row 13 bit 3";
  EXPECT_EQ(bt686.matrix(10, 1), 0) << "no fixed line";
}

// ---- Pyramid -----------------------------------------------------------------------------------

std::vector<std::uint8_t> readBits(KeyboardPyramid& keyboard, int count) {
  std::vector<std::uint8_t> bits;
  for (int i = 0; i < count; ++i) bits.push_back(keyboard.readLines());
  return bits;
}

TEST(KeyboardPyramid, PyramidProtocolClocksBitsOut) {
  KeyboardPyramid keyboard;
  keyboard.setKey("Tab", true);  // byte 0, bit 1
  keyboard.setKey("F1", true);   // byte 1, bit 1
  keyboard.write(0);
  keyboard.write(2);
  EXPECT_EQ(readBits(keyboard, 9), (std::vector<std::uint8_t>{0, 2, 0, 0, 0, 0, 0, 0, 0}));
  keyboard.write(6);
  keyboard.write(2);
  EXPECT_EQ(keyboard.peekLines(), 0);
  keyboard.readLines();
  EXPECT_EQ(keyboard.peekLines(), 2);
  EXPECT_EQ(keyboard.peekLines(), 2) << "a peek does not advance";
  EXPECT_EQ(keyboard.column(), 1u);
  for (int i = 0; i < 12; ++i) keyboard.write(7);
  EXPECT_EQ(keyboard.column(), 0u) << "column 12 wraps to 0";
}

TEST(KeyboardPyramid, KingwonIdlesHigh) {
  KeyboardPyramid keyboard(KeyboardPyramid::kKingwon);
  keyboard.write(7);
  keyboard.write(4);
  for (auto bit : readBits(keyboard, 12)) EXPECT_EQ(bit, 2);
  keyboard.setKey("KeyA", true);  // byte 0, bit 1, inverted
  keyboard.write(4);
  EXPECT_EQ(readBits(keyboard, 3), (std::vector<std::uint8_t>{2, 0, 2}));
  for (int i = 0; i < 10; ++i) keyboard.write(5);
  EXPECT_EQ(keyboard.column(), 10u);
  keyboard.write(4);
  EXPECT_EQ(keyboard.readLines(), 2) << "beyond column 9";
  EXPECT_EQ(keyboard.bit(), 0u) << "no advance beyond the last column";
}

TEST(KeyboardPyramid, ZechengArming) {
  KeyboardPyramid keyboard(KeyboardPyramid::kZecheng);
  keyboard.setKey("KeyD", true);  // byte 1, bit 1
  keyboard.write(0);              // arm, column 0
  keyboard.write(6);              // armed: next column
  keyboard.write(3);              // armed: bit 0
  EXPECT_EQ(readBits(keyboard, 2), (std::vector<std::uint8_t>{0, 2}));
  keyboard.write(5);  // disarm, column 0
  keyboard.write(6);  // ignored when not armed
  EXPECT_EQ(keyboard.column(), 0u);
  keyboard.write(3);  // not armed: next column
  EXPECT_EQ(keyboard.column(), 1u);
  keyboard.write(7);
  readBits(keyboard, 8);
  EXPECT_EQ(keyboard.bit(), 8u);
  EXPECT_EQ(keyboard.readLines(), 0) << "past bit 7 the idle level";
  EXPECT_EQ(keyboard.bit(), 8u);
  keyboard.reset();
  EXPECT_FALSE(keyboard.armed());
  keyboard.releaseAll();
  EXPECT_EQ(keyboard.keys()[1], 0);
}

// ---- XT
// ------------------------------------------------------------------------------------------

TEST(XtKeyboard, ReportsTheLowestHeldCodeThenItsBreak) {
  XtKeyboard keyboard;
  keyboard.setKey("KeyA", true);
  keyboard.setKey("KeyQ", true);
  keyboard.refresh();
  EXPECT_TRUE(keyboard.valid());
  EXPECT_EQ(keyboard.code(), 0x10);
  keyboard.setKey("KeyA", false);
  keyboard.setKey("KeyQ", false);
  keyboard.refresh();
  EXPECT_TRUE(keyboard.valid());
  EXPECT_EQ(keyboard.code(), 0x90);
  keyboard.setKey("KeyA", true);
  keyboard.refresh();
  EXPECT_FALSE(keyboard.valid()) << "the refresh after a break shows nothing";
  EXPECT_EQ(keyboard.code(), 0x1E);
  keyboard.refresh();
  EXPECT_TRUE(keyboard.valid());
}

TEST(XtKeyboard, ExtendedKeysUseTheLowSevenBits) {
  XtKeyboard keyboard;
  EXPECT_TRUE(keyboard.setKey("ArrowUp", true));
  keyboard.refresh();
  EXPECT_EQ(keyboard.code(), 0x48);
  for (const char* special : {"PrintScreen", "Pause", "MetaLeft", "MetaRight", "ContextMenu"}) {
    EXPECT_FALSE(keyboard.setKey(special, true)) << special;
  }
  EXPECT_FALSE(keyboard.setKey("IntlYen", true));
}

TEST(XtKeyboard, NibblesAndStatus) {
  XtKeyboard keyboard;
  keyboard.setKey("KeyA", true);  // 0x1E
  keyboard.refresh();
  EXPECT_EQ(keyboard.readData(), 0) << "no phase selected";
  EXPECT_EQ(keyboard.readStatus(), 0);
  keyboard.control(5);
  EXPECT_EQ(keyboard.readData(), ((0x1 << 1) ^ 0x1F) & 0x1F);
  EXPECT_EQ(keyboard.readStatus(), 0);
  keyboard.control(7);
  EXPECT_EQ(keyboard.readStatus(), 2);
  EXPECT_EQ(keyboard.readData(), ((~0x1E & 7) << 1) + 0) << "bit 3 set: no 16";
  keyboard.control(6);
  EXPECT_EQ(keyboard.readStatus(), 0);
  EXPECT_EQ(keyboard.readData(), 0);

  keyboard.setKey("KeyA", false);
  keyboard.refresh();  // break 0x9E
  keyboard.control(5);
  EXPECT_EQ(keyboard.readData(), ((0x9 << 1) ^ 0x1F) & 0x0F);
  keyboard.control(6);
  keyboard.control(7);
  keyboard.reset();
  EXPECT_EQ(keyboard.code(), 0);
  EXPECT_EQ(keyboard.readData(), ((7 & 7) << 1) + 16);
}

}  // namespace
}  // namespace velbra::logic::hardware
