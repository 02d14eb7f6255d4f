// The CEC board on its own: the font window for both ROM sizes, the $8000 window, the write
// protection, the CEC-2000's compatibility mode and banks, and the I/O page's differences.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bootstrap/apple2/z80_card.hpp"
#include "bootstrap/cec/cec_board.hpp"
#include "cec_bits.hpp"
#include "logic/diskimage/floppy_codec.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
namespace lh = logic::hardware;
using R = CecBoard::Region;

std::uint8_t pattern(std::size_t i) {
  return static_cast<std::uint8_t>(i * 7 + (i >> 8) * 13 + (i >> 16));
}

std::vector<std::uint8_t> patternRom(std::size_t size) {
  std::vector<std::uint8_t> rom(size);
  for (std::size_t i = 0; i < size; ++i) rom[i] = pattern(i);
  return rom;
}

using cectest::reversed;

struct CecBoardTest : ::testing::Test {
  lh::MasterScheduler scheduler;
  lh::KeyboardApple2 keyboard{lh::KeyboardApple2::kCec};
  lh::Disk2 disk{scheduler, 56.0, 14'318'180, &logic::diskimage::appleLayout};
  lh::Apple2Speaker speaker{14'318'180.0, 48000};
  lh::TapeDeck tape;
  hw::NullParallelPort port;
  std::unique_ptr<CecBoard> board;

  void make(CecModel model, std::size_t romSize = CecBoard::kProgramRomSize) {
    board = std::make_unique<CecBoard>(patternRom(romSize), scheduler, keyboard, disk, speaker,
                                       tape, port, 14, model);
    board->reset(true);
  }
  void SetUp() override { make(CecModel::Cec2000); }
  hw::BusValue read(std::uint16_t a) { return board->read(a); }
  std::uint8_t value(std::uint16_t a) { return board->read(a).value; }
  void write(std::uint16_t a, std::uint8_t v = 0) { board->write(a, v); }
};

TEST_F(CecBoardTest, FontWindowReadsTheBuiltinFontOrTheFontChips) {
  for (const std::size_t size : {CecBoard::kProgramRomSize, CecBoard::kFontRomSize}) {
    SCOPED_TRACE(size);
    make(CecModel::CecE, size);
    board->mainRam()[0x4000] = 0x5A;
    EXPECT_EQ(value(0x4000), 0x5A);  // RAM until $C003
    write(0xC003);
    write(0xC0B0, 0x13);
    for (const std::uint16_t address : {0x4000, 0x4001, 0x7FFF}) {
      const std::uint32_t o = 3 * 0x4000u + (address - 0x4000u);
      const std::uint8_t want = size == CecBoard::kProgramRomSize
                                    ? cecBuiltinFont()[o]
                                    : reversed(pattern(0x10000 + (o & 1) * 0x20000 + (o >> 1)));
      EXPECT_EQ(value(address), want) << address;
    }
    EXPECT_EQ(board->decodeAddress(0x4000).offset,
              size == CecBoard::kProgramRomSize ? 0xC000u : 0x16000u);
    write(0xC0B0, 0x1F);  // the last bank reaches the font's last byte
    const std::uint32_t last = 0x3FFFF;
    EXPECT_EQ(value(0x7FFF), size == CecBoard::kProgramRomSize
                                 ? cecBuiltinFont()[last]
                                 : reversed(pattern(0x10000 + 0x20000 + (last >> 1))));
    // $8000: the character table (U35), or with bit 5 the logo (U7).
    EXPECT_EQ(value(0x8000), pattern(0x8000));
    write(0xC0B0, 0x30);
    EXPECT_EQ(value(0xBFFF), pattern(0x3FFF));
    EXPECT_EQ(value(0x3FFF), board->mainRam()[0x3FFF]);  // below the windows
    write(0xC002);
    EXPECT_EQ(value(0x8000), board->mainRam()[0x8000]);
  }
}

TEST_F(CecBoardTest, WriteProtectionAndTheRomMap) {
  make(CecModel::CecI);
  write(0xC005);
  write(0x5000, 0x11);
  write(0x3000, 0x22);
  EXPECT_NE(board->mainRam()[0x5000], 0x11);
  EXPECT_EQ(board->mainRam()[0x3000], 0x22);
  write(0xC004);
  write(0x5000, 0x11);
  EXPECT_EQ(board->mainRam()[0x5000], 0x11);

  struct Case {
    const char* name;
    std::vector<std::uint16_t> setup;
    std::uint16_t address;
    R region;
    std::uint32_t offset;
  };
  const Case cases[] = {
      {"monitor", {}, 0xF000, R::kRom, 0x7000},
      {"vectors", {}, 0xFFFC, R::kRom, 0x7FFC},
      {"slot ROMs in the second chip", {}, 0xC600, R::kRom, 0xC600},
      {"slot 3 from the first chip", {}, 0xC300, R::kRom, 0x4300},
      {"slot 3 from the slot", {0xC00B}, 0xC300, R::kRom, 0xC300},
      {"internal ROM", {0xC007}, 0xC600, R::kRom, 0x4600},
      {"printer driver on the CEC-I", {}, 0xC100, R::kPrinterDriver, 0},
      {"printer status", {}, 0xC1C2, R::kIoPage, 0x1C2},
      {"language card", {0xC080}, 0xD000, R::kLanguageCard, 0x1000},
      {"Chinese program", {0xC009, 0xC080}, 0xD000, R::kRom, 0xD000},
      {"I/O", {}, 0xC0B0, R::kIoPage, 0xB0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board->reset(false);
    for (std::uint16_t a : c.setup) write(a);
    const CecBoard::Decoded d = board->decodeAddress(c.address);
    EXPECT_EQ(static_cast<int>(d.region), static_cast<int>(c.region));
    EXPECT_EQ(d.offset, c.offset);
  }
  make(CecModel::CecE);  // its ROM carries its own printer driver
  EXPECT_EQ(static_cast<int>(board->decodeAddress(0xC100).region), static_cast<int>(R::kRom));
  EXPECT_EQ(board->decodeAddress(0xC100).offset, 0xC100u);
}

TEST_F(CecBoardTest, LanguageCardTakesOneAccessAndDropsWritesUnderAltZeroPage) {
  write(0xC08B);  // a write: bank 1, read and write RAM
  EXPECT_TRUE(board->switches().lcWriteRam);
  EXPECT_FALSE(board->switches().lcBank2);
  write(0xD000, 0x44);
  EXPECT_EQ(board->languageCardRam()[0], 0x44);
  write(0xC009);  // CEC mode: the Chinese program reads, card writes are dropped
  write(0xD001, 0x55);
  EXPECT_NE(board->languageCardRam()[1], 0x55);
  EXPECT_EQ(value(0xD000), pattern(0xD000));
  value(0xC080);  // a read: writes off
  EXPECT_FALSE(board->switches().lcWriteRam);
}

TEST_F(CecBoardTest, Cec2000CompatibilityModeUsesTheSelectedAuxBank) {
  EXPECT_FALSE(board->compatibilityMode());  // CEC mode after reset
  EXPECT_EQ(value(0xC071), 0xFF);
  write(0xC071, 0x01);
  ASSERT_TRUE(board->compatibilityMode());
  write(0xC005);  // RAMWRT
  write(0x0300, 0x66);
  EXPECT_EQ(board->auxRam()[0x10300], 0x66);
  write(0xC003);
  EXPECT_EQ(value(0x0300), 0x66);
  EXPECT_EQ(board->readAux(0x0300), 0x66);
  write(0xC009);  // ALTZP
  write(0x0080, 0x77);
  EXPECT_EQ(board->auxRam()[0x10080], 0x77);
  write(0xC071, 0x05);  // no memory behind bank 5
  const std::uint8_t before = board->mainRam()[0x0300];
  write(0x0300, 0x99);
  EXPECT_EQ(board->mainRam()[0x0300], before);
  EXPECT_EQ(read(0x0300).drivenMask, 0);
  EXPECT_EQ(board->readAux(0x0300), 0);
  // 80STORE: $2000 is auxiliary only with both PAGE2 and HIRES.
  write(0xC071, 0x00);
  write(0xC002);
  write(0xC001);
  value(0xC055);
  EXPECT_EQ(static_cast<int>(board->decodeAddress(0x0400).region), static_cast<int>(R::kAuxRam));
  EXPECT_EQ(static_cast<int>(board->decodeAddress(0x2000).region), static_cast<int>(R::kMainRam));
  value(0xC057);
  EXPECT_EQ(static_cast<int>(board->decodeAddress(0x2000).region), static_cast<int>(R::kAuxRam));
  lh::VideoState state;
  board->videoState(state);
  EXPECT_EQ(state.page2, 0);

  make(CecModel::CecI);  // no compatibility mode, no $C071 register
  write(0xC071, 0x01);
  EXPECT_FALSE(board->compatibilityMode());
  EXPECT_EQ(read(0xC071).drivenMask, 0);
}

TEST_F(CecBoardTest, IoPageDrivesNothingWhereTheCecHasNothing) {
  for (const std::uint16_t a : {0xC030, 0xC020, 0xC050, 0xC040, 0xC070, 0xC080, 0xC0E0}) {
    EXPECT_EQ(board->peek(a).drivenMask, 0) << a;
  }
  EXPECT_EQ(value(0xC0AE), 0x02);
  EXPECT_EQ(value(0xC0AF), 0x00);
  board->setJoystick(0x08);  // start: the third button
  EXPECT_EQ(value(0xC063), 0x80);
  EXPECT_EQ(value(0xC061), 0x00);
  write(0xC07F);  // IOUDIS: the annunciators no longer follow $C058-$C05F
  write(0xC059);
  EXPECT_FALSE(board->switches().annunciators[0]);
  write(0xC05E);
  EXPECT_TRUE(board->cec().doubleHires);
  EXPECT_EQ(value(0xC07E), 0x80);
  EXPECT_EQ(value(0xC07F), 0x80);
  write(0xC07E);
  write(0xC059);
  EXPECT_TRUE(board->switches().annunciators[0]);
}

TEST_F(CecBoardTest, ColourNeedsTheSwitchAndTheRegisterBit) {
  lh::VideoState state;
  board->videoState(state);
  EXPECT_EQ(state.colour, 1);
  write(0xC0B0, 0x00);
  board->videoState(state);
  EXPECT_EQ(state.colour, 0);
  write(0xC0B0, 0x10);
  board->setColorSwitch(false);
  board->videoState(state);
  EXPECT_EQ(state.colour, 0);
  board->reset(false);
  EXPECT_FALSE(board->colorSwitch());  // a reset leaves the switch
  EXPECT_EQ(board->cec().aux, 0x10);
}

TEST_F(CecBoardTest, Z80SwitchesOnPageC1) {
  lh::CpuBus16 bus;
  Z80Card card(bus, scheduler, 1, 7);
  board->attachZ80Card(&card);
  write(0xC1FF);
  EXPECT_TRUE(card.active());
  write(0xC400);  // the Apple IIe's page does nothing here
  EXPECT_TRUE(card.active());
}

TEST_F(CecBoardTest, RomSizes) {
  for (const std::size_t size : {0x10000u, 0x50000u}) {
    EXPECT_NO_THROW(make(CecModel::CecI, size));
  }
  try {
    make(CecModel::CecI, 0x30000);
    FAIL();
  } catch (const shared::CoreError& e) {
    EXPECT_EQ(e.code(), "hardware.invalidArgument");
    EXPECT_EQ(std::string(e.what()), "cec 的 ROM 必须是 65536 或 327680 字节，收到 196608 字节");
  }
}

}  // namespace
}  // namespace velbra::bootstrap
