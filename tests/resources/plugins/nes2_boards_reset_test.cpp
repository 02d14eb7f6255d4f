// What a console reset does to the boards above 450 whose cartridges cannot press the reset
// button: the packaged plug-in's chip is reset directly and the banks are read back.

#include <gtest/gtest.h>

#include <cstdint>

#include "bare_board.hpp"

namespace velbra::test::nes2_boards_reset {
namespace {

using bare_board::imageOf;

struct Board : bare_board::PackagedBoard {
  using PackagedBoard::PackagedBoard;
  static std::uint8_t tagOf(int bank) { return static_cast<std::uint8_t>(bank * 16); }
};

// K-3102's extra register holds $00 after a reset: NROM-128 with the first 16 KiB, and it
// listens again once the RAM is enabled.
TEST(Nes2BoardsReset, Bmc458ResetClearsTheExtraRegister) {
  Board board("bmc-458", imageOf(458, 262144, 262144));
  board.write(0xA001, 0x80);
  board.write(0x601B, 0x00);  // NROM-256 with 16 KiB banks 10/11
  EXPECT_EQ(board.cpu(0x8000), Board::tagOf(20));
  EXPECT_EQ(board.cpu(0xC000), Board::tagOf(22));
  board.chip.reset(false);
  EXPECT_EQ(board.cpu(0x8000), Board::tagOf(0));
  EXPECT_EQ(board.cpu(0xC000), Board::tagOf(0));
  board.write(0xA001, 0x80);
  board.write(0x6003, 0x00);
  EXPECT_EQ(board.cpu(0xC000), Board::tagOf(6));
  EXPECT_FALSE(board.chip.scriptError().has_value());
}

}  // namespace
}  // namespace velbra::test::nes2_boards_reset
