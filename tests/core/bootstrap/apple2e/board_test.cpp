// The IIe board on its own: the memory switches and their read-back, the address decoding,
// the $C800 ownership latch and the IIe's I/O-page differences from the Apple II board.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/apple2/apple2_machine.hpp"
#include "bootstrap/apple2e/apple2e_board.hpp"
#include "logic/diskimage/floppy_codec.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;
using R = Apple2eBoard::Region;

// Every ROM byte is its offset's low byte xor the page, so a read tells where it came from.
std::vector<std::uint8_t> patternRom() {
  std::vector<std::uint8_t> rom(Apple2eBoard::kRomSize);
  for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
  return rom;
}

struct IIeBoard : ::testing::Test {
  lh::MasterScheduler scheduler;
  lh::KeyboardApple2 keyboard{lh::KeyboardApple2::kApple2e};
  lh::Disk2 disk{scheduler, 56.0, 14'318'180, &logic::diskimage::appleLayout};
  lh::Apple2Speaker speaker{14'318'180.0, 48000};
  lh::TapeDeck tape;
  hw::NullParallelPort port;
  std::unique_ptr<Apple2eBoard> board = make(true);

  std::unique_ptr<Apple2eBoard> make(bool enhanced) {
    auto b = std::make_unique<Apple2eBoard>(patternRom(), disk2BootProm(1), scheduler, keyboard,
                                            disk, speaker, tape, port, 14, enhanced);
    b->reset(true);
    return b;
  }
  std::uint8_t read(std::uint16_t a) { return board->read(a).value; }
  void write(std::uint16_t a, std::uint8_t v = 0) { board->write(a, v); }
  bool bit7(std::uint16_t a) { return (read(a) & 0x80) != 0; }
  static std::uint8_t rom(std::uint32_t offset) {
    return static_cast<std::uint8_t>(offset ^ (offset >> 8));
  }
};

TEST_F(IIeBoard, MemorySwitchesAreWrittenInPairsAndReadBackInBit7) {
  struct Case {
    std::uint16_t off;
    bool Apple2eBoard::MemorySwitches::*flag;
    std::uint16_t status;
  };
  using M = Apple2eBoard::MemorySwitches;
  const Case cases[] = {
      {0xC000, &M::store80, 0xC018},  {0xC002, &M::ramRead, 0xC013},
      {0xC004, &M::ramWrite, 0xC014}, {0xC006, &M::intCxRom, 0xC015},
      {0xC008, &M::altZp, 0xC016},    {0xC00A, &M::slotC3Rom, 0xC017},
      {0xC00C, &M::column80, 0xC01F}, {0xC00E, &M::altCharset, 0xC01E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.off));
    EXPECT_FALSE(board->memory().*c.flag);
    EXPECT_FALSE(bit7(c.status));
    write(static_cast<std::uint16_t>(c.off + 1));
    EXPECT_TRUE(board->memory().*c.flag);
    EXPECT_TRUE(bit7(c.status));
    read(c.off);  // reading the switch address changes nothing
    EXPECT_TRUE(board->memory().*c.flag);
    write(c.off);
    EXPECT_FALSE(board->memory().*c.flag);
  }
  // The display switches read back at $C01A-$C01D, the language card at $C011/$C012.
  const std::array<std::pair<std::uint16_t, std::uint16_t>, 4> display{
      {{0xC050, 0xC01A}, {0xC052, 0xC01B}, {0xC054, 0xC01C}, {0xC056, 0xC01D}}};
  for (const auto& [set, status] : display) {
    read(static_cast<std::uint16_t>(set + 1));
    EXPECT_TRUE(bit7(status)) << status;
    read(set);
    EXPECT_FALSE(bit7(status)) << status;
  }
  read(0xC08B);
  EXPECT_FALSE(bit7(0xC011));
  EXPECT_TRUE(bit7(0xC012));
}

TEST_F(IIeBoard, AddressDecodingFollowsTheSwitches) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> setup;  // addresses touched first (odd: switch on)
    std::uint16_t address;
    R region;
    std::uint32_t offset;
  };
  const Case cases[] = {
      {"zero page", {}, 0x0080, R::kMainRam, 0x0080},
      {"zero page ALTZP", {0xC009}, 0x0180, R::kAuxRam, 0x0180},
      {"RAMRD leaves the stack", {0xC003}, 0x01FF, R::kMainRam, 0x01FF},
      {"RAMRD", {0xC003}, 0x0200, R::kAuxRam, 0x0200},
      {"RAMRD top", {0xC003}, 0xBFFF, R::kAuxRam, 0xBFFF},
      {"RAMWRT alone reads main", {0xC005}, 0x0800, R::kMainRam, 0x0800},
      {"80STORE page 1", {0xC001, 0xC003}, 0x0400, R::kMainRam, 0x0400},
      {"80STORE page 2", {0xC001, 0xC055}, 0x07FF, R::kAuxRam, 0x07FF},
      {"80STORE page 2 without hires", {0xC001, 0xC055}, 0x2000, R::kMainRam, 0x2000},
      {"80STORE page 2 with hires", {0xC001, 0xC055, 0xC057}, 0x3FFF, R::kAuxRam, 0x3FFF},
      {"80STORE hires page 1 beats RAMRD", {0xC001, 0xC057, 0xC003}, 0x2000, R::kMainRam, 0x2000},
      {"I/O page", {}, 0xC0E0, R::kIoPage, 0xE0},
      {"printer driver", {}, 0xC100, R::kPrinterDriver, 0},
      {"printer status", {}, 0xC1C4, R::kIoPage, 0x1C4},
      {"empty slot 2", {}, 0xC200, R::kNothing, 0},
      {"slot 3 is the internal ROM", {}, 0xC3FF, R::kRom, 0x3FF},
      {"SLOTC3ROM empties slot 3", {0xC00B}, 0xC300, R::kNothing, 0},
      {"boot PROM", {}, 0xC6FF, R::kBootProm, 0xFF},
      {"INTCXROM", {0xC007}, 0xC100, R::kRom, 0x100},
      {"INTCXROM over the PROM", {0xC007}, 0xC600, R::kRom, 0x600},
      {"INTCXROM with SLOTC3ROM", {0xC007, 0xC00B}, 0xC300, R::kRom, 0x300},
      {"expansion ROM unowned", {}, 0xC800, R::kNothing, 0},
      {"INTCXROM expansion ROM", {0xC007}, 0xCFFE, R::kRom, 0xFFE},
      {"system ROM", {}, 0xD000, R::kRom, 0x1000},
      {"vectors", {}, 0xFFFC, R::kRom, 0x3FFC},
      {"language card bank 2", {0xC080}, 0xD000, R::kLanguageCard, 0x1000},
      {"language card bank 1", {0xC088}, 0xD123, R::kLanguageCard, 0x0123},
      {"language card high", {0xC080}, 0xE000, R::kLanguageCard, 0x2000},
      {"ALTZP language card", {0xC009, 0xC080}, 0xFFFF, R::kAuxLanguageCard, 0x3FFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board->reset(false);
    for (std::uint16_t a : c.setup) {
      if (a < 0xC010) {
        write(a);
      } else {
        read(a);
      }
    }
    const Apple2eBoard::Decoded d = board->decodeAddress(c.address);
    EXPECT_EQ(static_cast<int>(d.region), static_cast<int>(c.region));
    EXPECT_EQ(d.offset, c.offset);
  }
}

TEST_F(IIeBoard, WritesFollowRamWriteAndTheLanguageCardSide) {
  write(0xC005);  // RAMWRT
  write(0x0300, 0x11);
  write(0x0100, 0x22);  // the stack stays main without ALTZP
  EXPECT_EQ(board->auxRam()[0x0300], 0x11);
  EXPECT_NE(board->mainRam()[0x0300], 0x11);
  EXPECT_EQ(board->mainRam()[0x0100], 0x22);
  EXPECT_NE(read(0x0300), 0x11);  // reads still come from main
  write(0xC003);
  EXPECT_EQ(read(0x0300), 0x11);

  read(0xC08B);
  read(0xC08B);   // bank 1, read and write the card
  write(0xC009);  // ALTZP
  write(0xD000, 0x33);
  EXPECT_EQ(board->auxLanguageCardRam()[0], 0x33);
  EXPECT_EQ(read(0xD000), 0x33);
  write(0xC008);
  EXPECT_NE(read(0xD000), 0x33);
}

TEST_F(IIeBoard, Store80PicksMemoryNotTheDisplayedPage) {
  write(0xC001);  // 80STORE
  read(0xC055);   // PAGE2
  write(0x0400, 0x5A);
  EXPECT_EQ(board->auxRam()[0x0400], 0x5A);
  EXPECT_EQ(read(0x0400), 0x5A);
  lh::VideoState state;
  board->videoState(state);
  EXPECT_EQ(state.page2, 0);
  EXPECT_EQ(state.strictDoubleLores, 1);
  write(0xC000);
  board->videoState(state);
  EXPECT_EQ(state.page2, 1);
  EXPECT_NE(read(0x0400), 0x5A);
}

TEST_F(IIeBoard, ExpansionRomIsClaimedBySlot3AndReleasedByCfff) {
  EXPECT_FALSE(board->memory().intC8Rom);
  EXPECT_EQ(read(0xC300), rom(0x300));
  EXPECT_TRUE(board->memory().intC8Rom);
  EXPECT_EQ(read(0xC800), rom(0x800));
  board->peek(0xCFFF);  // a peek leaves the latch alone
  EXPECT_TRUE(board->memory().intC8Rom);
  EXPECT_EQ(read(0xCFFF), rom(0xFFF));  // the access still reads the ROM, then releases it
  EXPECT_FALSE(board->memory().intC8Rom);
  EXPECT_EQ(static_cast<int>(board->decodeAddress(0xC800).region), static_cast<int>(R::kNothing));
  write(0xC3AA);  // a write claims it as well
  EXPECT_TRUE(board->memory().intC8Rom);
  write(0xCFFF);
  EXPECT_FALSE(board->memory().intC8Rom);
  write(0xC00B);  // SLOTC3ROM: slot 3 is a card, touching it claims nothing
  read(0xC300);
  EXPECT_FALSE(board->memory().intC8Rom);
  write(0xC007);
  board->peek(0xC300);
  EXPECT_FALSE(board->memory().intC8Rom);
}

TEST_F(IIeBoard, KeyStrobeClearsOnAnyC01xWrite) {
  keyboard.handleKey("KeyA", true);
  ASSERT_TRUE(keyboard.strobe());
  write(0xC012);
  EXPECT_FALSE(keyboard.strobe());
  keyboard.handleKey("KeyB", true);
  read(0xC011);  // a read of $C011 is only a status read
  EXPECT_TRUE(keyboard.strobe());
  EXPECT_EQ(read(0xC011) & 0x7F, read(0xC000) & 0x7F);
}

TEST_F(IIeBoard, DoubleHiresFollowsAnnunciator3AndReadsAtC07FOnlyWhenEnhanced) {
  write(0xC05E);
  EXPECT_TRUE(board->memory().doubleHires);
  EXPECT_FALSE(board->switches().annunciators[3]);
  EXPECT_TRUE(bit7(0xC07F));
  read(0xC05F);
  EXPECT_FALSE(board->memory().doubleHires);
  EXPECT_TRUE(board->switches().annunciators[3]);
  EXPECT_FALSE(bit7(0xC07F));

  board = make(false);
  write(0xC05E);
  EXPECT_TRUE(board->memory().doubleHires);
  EXPECT_EQ(read(0xC07F), 0);  // the floating bus: no video attached here
  lh::VideoState state;
  board->videoState(state);
  EXPECT_EQ(state.doubleRes, 1);
}

TEST_F(IIeBoard, ResetClearsSwitchesAndPowerOnFillsBothMemories) {
  const std::vector<std::uint8_t> main(board->mainRam().begin(), board->mainRam().begin() + 16);
  std::uint32_t x = 0x2B9E4D17u;
  std::vector<std::uint8_t> expected(16);
  fillPseudoRandom(x, expected);
  EXPECT_EQ(main, expected);
  EXPECT_NE(board->auxRam()[0], 0);  // the sequence went on into auxiliary memory
  for (std::uint16_t a : {0xC001, 0xC003, 0xC005, 0xC007, 0xC009, 0xC00B, 0xC00D, 0xC00F, 0xC05E}) {
    write(a);
  }
  read(0xC300);
  board->mainRam()[0] = 0x42;
  board->reset(false);
  const Apple2eBoard::MemorySwitches& m = board->memory();
  EXPECT_FALSE(m.store80 || m.ramRead || m.ramWrite || m.intCxRom || m.altZp || m.slotC3Rom ||
               m.column80 || m.altCharset || m.doubleHires || m.intC8Rom);
  EXPECT_TRUE(board->switches().text);
  EXPECT_TRUE(board->switches().lcBank2);
  EXPECT_EQ(board->mainRam()[0], 0x42);
}

TEST_F(IIeBoard, RomMustBe16K) {
  try {
    Apple2eBoard b(std::vector<std::uint8_t>(0x3000), disk2BootProm(1), scheduler, keyboard, disk,
                   speaker, tape, port, 14, false);
    FAIL();
  } catch (const shared::CoreError& e) {
    EXPECT_EQ(e.code(), "hardware.invalidArgument");
    EXPECT_EQ(std::string(e.what()), "苹果 IIe 的 ROM 必须是 16384 字节，收到 12288 字节");
  }
}

}  // namespace
}  // namespace velbra::bootstrap
