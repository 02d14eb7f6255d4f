// What a console reset does to the MMC3-clone and discrete boards whose cartridges cannot press
// the reset button: the packaged plug-in's chip is reset directly and the banks, the lock and
// the interrupt line are read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "bare_board.hpp"
#include "bootstrap/hardware/standard_circuit_catalog.hpp"
#include "fc_runner/plugin_cartridge.hpp"
#include "infra/mappers/chip/mapper_chip.hpp"
#include "infra/mappers/plugin_package/package_reader.hpp"
#include "infra/mappers/registry/package_files.hpp"

namespace velbra::test::asic_clones_reset {
namespace {

namespace mp = contracts::mappers;
using infra::mappers::MapperChip;

using bare_board::imageOf;

// The packaged board, reading the 8 KiB PRG bank at an address from the tag of its first byte.
struct Board : bare_board::PackagedBoard {
  using PackagedBoard::PackagedBoard;
  std::uint8_t prgTag(std::uint16_t address) { return cpu(address); }
  static std::uint8_t tagOf(int bank) { return static_cast<std::uint8_t>(bank * 16); }
};

// The 134 multicart's lock holds until a reset, which clears the outer registers: the menu
// comes back with its first 256 KiB and can be left again.
TEST(AsicClonesReset, Bmc134ResetClearsTheLockedOuterBank) {
  Board board("bmc-134", imageOf(134, 1048576, 262144));
  board.write(0x6001, 0x02);  // PRG A18
  board.write(0x6000, 0x80);  // lock
  board.write(0x6001, 0x00);
  EXPECT_EQ(board.prgTag(0xE000), Board::tagOf(0x3F));
  board.chip.reset(false);
  EXPECT_EQ(board.prgTag(0xE000), Board::tagOf(0x1F));
  board.write(0x6001, 0x06);  // unlocked again: PRG A18 with a 128 KiB inner bank
  EXPECT_EQ(board.prgTag(0xE000), Board::tagOf(0x2F));
  EXPECT_FALSE(board.chip.scriptError().has_value());
}

// The discrete SMB3 board has no reset line: its banks stay, and a counter held at $FFFF keeps
// the interrupt asserted.
TEST(AsicClonesReset, Smb3106KeepsBanksAndCounterOverAReset) {
  Board board("smb3-106", imageOf(106, 262144, 131072));
  board.write(0x8008, 0x03);
  board.write(0x800F, 0xFF);
  board.write(0x800E, 0xFF);
  EXPECT_TRUE(board.irq.level);
  board.chip.reset(false);
  EXPECT_EQ(board.prgTag(0x8000), Board::tagOf(19));
  EXPECT_TRUE(board.irq.level);
  board.write(0x800D, 0x00);
  EXPECT_FALSE(board.irq.level);
  EXPECT_FALSE(board.chip.scriptError().has_value());
}

}  // namespace
}  // namespace velbra::test::asic_clones_reset
