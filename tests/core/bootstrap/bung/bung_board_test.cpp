// The Bung board: BIOS kinds, load-mode memory map, counter, command port, disk classes and
// the game hand-over's windows.

#include <gtest/gtest.h>

#include "bung_rig.hpp"
#include "failure_text.hpp"
#include "logic/filemanager/disk_detection.hpp"
#include "logic/filemanager/fat_file_system.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using bungtest::makeBung;
using testsupport::failureOf;

struct BungFixture : ::testing::Test {
  std::unique_ptr<BungMachine> machine = makeBung();
  BungBoard& board = machine->bungBoard();
  void poke(std::uint16_t address, std::uint8_t value) { machine->cpuBus().write(address, value); }
  std::uint8_t read(std::uint16_t address) { return machine->cpuBus().read(address); }
  void header(std::uint8_t characterData) {
    const char text[] = "FC GAMES";
    for (unsigned i = 0; i < 8; ++i)
      poke(static_cast<std::uint16_t>(0x0600 + i), static_cast<std::uint8_t>(text[i]));
    poke(0x0609, characterData);
  }
};

TEST(BungBoardKinds, BiosVariantByWholeImageCrc) {
  std::vector<std::uint8_t> kw = bungtest::bios128k(true);
  ASSERT_EQ(shared::crc32(kw), 0x3007069Bu);
  EXPECT_EQ(BungBoard::biosVariant(kw), 2);
  EXPECT_EQ(BungBoard::biosVariant(bungtest::bios128k(false)), 1);
  EXPECT_EQ(BungBoard::biosVariant(bungtest::testBios()), 0);
  // The known-ROM table's KW3000 CRC names the image's first 32 KB, not the whole image.
  std::vector<std::uint8_t> prefixOnly(131072, 0);
  std::vector<std::uint8_t> first(prefixOnly.begin(), prefixOnly.begin() + 32768);
  bungtest::forceCrc(first, 0xCFF8F964);
  std::copy(first.begin(), first.end(), prefixOnly.begin());
  EXPECT_EQ(BungBoard::biosVariant(prefixOnly), 1);
  EXPECT_EQ(
      failureOf([] { BungMachine m(std::vector<std::uint8_t>(65536), nullptr, nullptr, nullptr); }),
      "hardware.invalidArgument 邦谷的 BIOS 必须是 32768 或 131072 字节，收到 65536 字节");
}

TEST(BungBoardKinds, Variant2MapsTheBiosPageOfR52AtC000) {
  auto kw = makeBung(bungtest::bios128k(true));
  ASSERT_EQ(kw->bungBoard().variant(), 2);
  kw->cpuBus().write(0x41B4, 3);
  EXPECT_EQ(kw->cpuBus().read(0xC000), 0x6A);
  EXPECT_EQ(kw->bungBoard().decodeCpu(0xC000).kind, BungBoard::kBios);
  auto other = makeBung(bungtest::bios128k(false));
  other->cpuBus().write(0x41B4, 3);
  EXPECT_EQ(other->bungBoard().decodeCpu(0xC000).kind, BungBoard::kProgramRam);
  // Variant 1 leaves load mode through $41A5, variant 2 through $41B5 bit 5.
  other->cpuBus().write(0x41A5, 0);
  EXPECT_FALSE(other->bungBoard().loadMode());
  kw->cpuBus().write(0x41A5, 0);
  EXPECT_TRUE(kw->bungBoard().loadMode());
  kw->cpuBus().write(0x41B5, 0x00);
  EXPECT_FALSE(kw->bungBoard().loadMode());
}

TEST_F(BungFixture, LoadModeMapsProgramRamAndTheBiosPages) {
  EXPECT_TRUE(board.loadMode());
  poke(0x4191, 1);  // r17: write page
  poke(0x6000, 0xAB);
  EXPECT_EQ(board.programRam()[0x8000 + 0x6000], 0xAB);
  EXPECT_EQ(read(0x6000), 0);  // reads follow r16 (page 0)
  poke(0x4190, 1);
  EXPECT_EQ(read(0x6000), 0xAB);
  // $E000-$EFFF shows the 4 KB BIOS page r0 & 7 (the test BIOS fills pages 1-6 with their
  // number), $F000-$FFFF page 7.
  EXPECT_EQ(board.decodeCpu(0xE000).offset, 0u);
  poke(0x4180, 3);
  EXPECT_EQ(read(0xE123), 3);
  EXPECT_EQ(board.decodeCpu(0xF000).offset, 0x7000u);
  poke(0x41AF, 1);  // r47: BIOS 32 KB bank 1 lies beyond a 32 KB BIOS
  EXPECT_EQ(board.decodeCpu(0xE000).kind, BungBoard::kNothing);
  EXPECT_EQ(read(0xE000), 0);
  EXPECT_EQ(board.decodeCpu(0x4190).kind, BungBoard::kRegister);
  EXPECT_EQ(board.decodeCpu(0x4400).kind, BungBoard::kBoardRam);
}

TEST_F(BungFixture, SoftResetOfThe32kBiosLeavesTheBoardAlone) {
  machine->powerOn();
  poke(0x4190, 5);
  board.programRam()[7] = 9;
  machine->reset();
  EXPECT_EQ(board.reg(16), 5);
  EXPECT_EQ(board.programRam()[7], 9);
  auto big = makeBung(bungtest::bios128k(false));
  big->powerOn();
  big->cpuBus().write(0x4190, 5);
  big->reset();
  EXPECT_EQ(big->bungBoard().reg(16), 0);
}

TEST_F(BungFixture, DownCounterFromZeroInterruptsAfterOneCpuCycle) {
  machine->powerOn();
  poke(0x4182, 0x03);  // counter mode 3: down
  poke(0x41A1, 0);
  poke(0x41A2, 0);
  poke(0x41A3, 1);
  machine->clock().advance(14);
  EXPECT_FALSE(board.counterIrqPending());
  machine->clock().advance(1);
  EXPECT_TRUE(board.counterIrqPending());
  EXPECT_EQ(read(0x418F) & 0x20, 0x20);
  EXPECT_FALSE(board.counterIrqPending());
  EXPECT_EQ(read(0x418F) & 0x20, 0);
}

TEST_F(BungFixture, UpCounterCountsCpuCycles) {
  machine->powerOn();
  poke(0x4182, 0x00);
  poke(0x41A1, 0xF0);
  poke(0x41A2, 0xFF);
  poke(0x41A3, 1);
  machine->clock().advance(15 * 10);
  EXPECT_EQ(board.timerValue(), 0xFFFA);
  EXPECT_EQ(read(0x41A1), 0xFA);
  machine->clock().advance(15 * 5);
  EXPECT_TRUE(board.counterIrqPending());
  EXPECT_EQ(board.timerValue(), 0xFFFF);
}

TEST(BungCommandPort, RepliesOfTheBigBios) {
  auto machine = makeBung(bungtest::bios128k(false));
  auto& bus = machine->cpuBus();
  struct Case {
    std::uint8_t command;
    std::array<std::uint8_t, 8> reply;
  } cases[] = {
      {0xC0, {0, 0, 0, 1, 0, 0x80, 0, 0}},
      {0xC5, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    bus.write(0x41AE, c.command);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(bus.read(0x41AF) & 0x80, 0) << "no reply while parameters come";
      bus.write(0x41AE, 0x11);
    }
    for (unsigned i = 0; i < 8; ++i) {
      EXPECT_EQ(bus.read(0x41AF) & 0x80, 0x80);
      EXPECT_EQ(bus.read(0x41AE), c.reply[i]) << int(c.command) << " byte " << i;
    }
    EXPECT_EQ(bus.read(0x41AF) & 0x80, 0);
    EXPECT_EQ(bus.read(0x41AE), 0);
  }
  bus.write(0x41AE, 0xA0);  // no parameters: the reply is there at once
  EXPECT_EQ(machine->bungBoard().reply()[4], 1);
  // The 32 KB BIOS's board has no command port: $41AE reads back r46.
  auto small = makeBung();
  small->cpuBus().write(0x41AE, 0xC0);
  EXPECT_EQ(small->cpuBus().read(0x41AE), 0xC0);
}

TEST_F(BungFixture, DiskClassFromTheRootDirectory) {
  struct Case {
    std::vector<const char*> files;
    std::uint8_t diskClass;
  } cases[] = {
      {{"SMDOS.SYS"}, 0},    {{"SMDOS.SYS", "MCCDOS.SYS"}, 2},
      {{"FCEC_CE.BIN"}, 1},  {{"JR_WINFD.EXE", "BUNGWINS.CFG"}, 3},
      {{"BUNGWINS.CFG"}, 0}, {{}, 0},
  };
  auto* drive = static_cast<logic::hardware::StandardFloppyDrive*>(machine->floppyDrive(0));
  EXPECT_EQ(board.diskClass(), 0);  // no disk
  for (const Case& c : cases) {
    // A real 1.44 MB FAT12 image: its root directory fills bytes $2600-$41FF.
    std::vector<std::uint8_t> image = logic::filemanager::createBlankImage("fat1440");
    ASSERT_EQ(image.size(), 1474560u);
    {
      auto fat = logic::filemanager::FatFileSystem::open(image);
      const std::vector<std::uint8_t> content(100, 0x20);
      for (const char* file : c.files) fat->writeFile({}, file, content);
    }
    drive->insert(std::move(image), false, "a.img");
    machine->powerOn();
    EXPECT_EQ(board.diskClass(), c.diskClass) << c.files.size();
    EXPECT_EQ(machine->getState("board")[2].value, c.diskClass);
  }
}

TEST_F(BungFixture, HandOverWithoutHeaderOnlyLeavesLoadMode) {
  poke(0x42FC, 0x00);
  EXPECT_FALSE(board.loadMode());
  EXPECT_FALSE(board.gameDetected());
  EXPECT_FALSE(board.cpuWindow(0).first);
}

TEST_F(BungFixture, HandOverStartsTheGameWithItsWindows) {
  struct Case {
    std::uint8_t r3;
    std::uint8_t value;
    std::uint8_t characterData;
    std::uint8_t type;
    std::array<std::uint32_t, 4> units;
  } cases[] = {
      {0x3F, 0x00, 1, 2, {0, 1, 14, 15}},    // n = 16
      {0x7F, 0x20, 0, 1, {12, 13, 14, 15}},  // n = 32, type 1 without character data: m = 16
      {0x7F, 0x20, 1, 1, {28, 29, 30, 31}}, {0x3F, 0x60, 1, 3, {14, 15, 12, 13}},
      {0x7F, 0x80, 0, 4, {0, 1, 14, 15}},   {0x7F, 0x00, 1, 1, {28, 29, 30, 31}},
  };
  for (const Case& c : cases) {
    auto m = makeBung();
    BungFixture::machine = std::move(m);
    BungBoard& b = machine->bungBoard();
    poke(0x4183, c.r3);
    header(c.characterData);
    b.programRam()[0x1E000] = 0x5E;
    poke(0x42FC, c.value);
    ASSERT_TRUE(b.gameStarted());
    EXPECT_EQ(b.mapperType(), c.type) << int(c.value);
    for (unsigned i = 0; i < 4; ++i) {
      EXPECT_EQ(b.cpuWindow(i), std::make_pair(true, c.units[i]))
          << int(c.value) << " window " << i;
    }
    EXPECT_EQ(b.gameRam()[0x1E000], 0x5E);  // program RAM copied into game RAM
  }
}

TEST_F(BungFixture, GameNametableRegisters) {
  poke(0x4183, 0x3F);
  header(1);
  poke(0x42FC, 0x00);
  EXPECT_EQ(board.ppuWindow(9),
            std::make_pair(std::uint8_t{BungBoard::kNametable}, 1u));  // vertical
  poke(0x4195, 0x07);                                                  // r21
  poke(0x41A4, 0x15);
  for (unsigned slot = 8; slot < 12; ++slot) {
    EXPECT_EQ(board.ppuWindow(slot), std::make_pair(std::uint8_t{BungBoard::kCharacter}, 0x87u));
  }
  poke(0x41A4, 0x02);  // bit 1 set, bit 0 clear: mirroring row 1
  EXPECT_EQ(board.ppuWindow(10), std::make_pair(std::uint8_t{BungBoard::kNametable}, 0u));
  EXPECT_EQ(board.ppuWindow(11), std::make_pair(std::uint8_t{BungBoard::kNametable}, 1u));
  // Simple mapper type 2: $8000 takes a 16 KB page.
  poke(0x8000, 3);
  EXPECT_EQ(board.cpuWindow(0), std::make_pair(true, 6u));
  EXPECT_EQ(board.cpuWindow(1), std::make_pair(true, 7u));
}

TEST_F(BungFixture, QuarterBankFollowsTheNametableAddress) {
  machine->powerOn();
  poke(0x4194, 65);  // r20: character mode 65
  struct Case {
    std::uint16_t address;
    std::uint32_t bank;
  } cases[] = {{0x2000, 63}, {0x2100, 64}, {0x2700, 66}, {0x2C00, 63}};
  for (const Case& c : cases) {
    poke(0x2006, static_cast<std::uint8_t>(c.address >> 8));
    poke(0x2006, static_cast<std::uint8_t>(c.address));
    EXPECT_EQ(board.ppuWindow(4).second, c.bank * 4) << c.address;
    EXPECT_EQ(board.ppuWindow(7).second, c.bank * 4 + 3) << c.address;
  }
  poke(0x2006, 0x30);
  poke(0x2006, 0x00);
  EXPECT_EQ(board.ppuWindow(4).second, 63u * 4);  // $3000 and up map nothing
  header(1);
  poke(0x42FC, 0);
  poke(0x2006, 0x21);
  poke(0x2006, 0x00);
  EXPECT_EQ(board.ppuWindow(4).second, 63u * 4);  // nor does a running game
}

}  // namespace
}  // namespace velbra::bootstrap

namespace velbra::bootstrap {
namespace {

TEST_F(BungFixture, GameChipKindsMapTheirBanks) {
  // MMC3 kind: banks 62 and 63 stand for the game's last two units.
  poke(0x4181, 0x30);
  poke(0x4183, 0x3F);
  header(1);
  poke(0x42FC, 0x00);
  EXPECT_EQ(board.cpuWindow(2), std::make_pair(true, 14u));
  EXPECT_EQ(board.cpuWindow(3), std::make_pair(true, 15u));
  poke(0x8000, 0x46);  // PRG mode 1, select R6
  poke(0x8001, 5);
  EXPECT_EQ(board.cpuWindow(0), std::make_pair(true, 14u));
  EXPECT_EQ(board.cpuWindow(2), std::make_pair(true, 5u));

  // MMC1 kind: the fixed last 16 KB bank is the game's own last one.
  BungFixture::machine = makeBung();
  BungBoard& b = machine->bungBoard();
  poke(0x4181, 0x20);
  poke(0x4183, 0x3F);
  header(1);
  poke(0x42FC, 0x00);
  EXPECT_EQ(b.cpuWindow(0), std::make_pair(true, 0u));
  for (int bit = 0; bit < 5; ++bit) {
    machine->clock().advance(60);    // the MMC1 ignores writes on consecutive cycles
    poke(0xE000, bit == 0 ? 1 : 0);  // PRG bank 1
  }
  EXPECT_EQ(b.cpuWindow(0), std::make_pair(true, 2u));
  EXPECT_EQ(b.cpuWindow(1), std::make_pair(true, 3u));
  EXPECT_EQ(b.cpuWindow(2), std::make_pair(true, 14u));
  EXPECT_EQ(b.cpuWindow(3), std::make_pair(true, 15u));
}

TEST_F(BungFixture, RegisterMapperReadsProgramRamThroughItsBankRegisters) {
  poke(0x4181, 0x10);  // register mapper, 8 KB banks
  poke(0x4183, 0x3F);  // P = 3: bank mask 15
  for (unsigned i = 0; i < 4; ++i)
    poke(static_cast<std::uint16_t>(0x4190 + i), static_cast<std::uint8_t>(i + 17));
  poke(0x42FC, 0x00);  // no header: just leaves load mode
  ASSERT_FALSE(board.loadMode());
  EXPECT_EQ(board.decodeCpu(0x8001).offset, 1u * 8192 + 1);  // 17 & 15
  EXPECT_EQ(board.decodeCpu(0xA000).offset, 2u * 8192);
  EXPECT_EQ(board.decodeCpu(0xFFFF).offset, 4u * 8192 + 0x1FFF);
  poke(0xA005, 0x66);  // the game's code area is RAM
  EXPECT_EQ(board.programRam()[2 * 8192 + 5], 0x66);
  EXPECT_EQ(read(0xA005), 0x66);
}

TEST_F(BungFixture, SpecialCharacterModeDrawsFromTheTileBanks) {
  hw::BusDevice& video = board.videoSide();
  poke(0x418D, 0x02);  // r13: special mode 2
  poke(0x4194, 0x05);  // r20: the page recorded for nametable writes
  video.write(0x2000, 0x11);
  EXPECT_EQ(board.tileBanks()[0], 0x05);
  board.characterRam()[5 * 4096 + 3] = 0xA7;
  video.read(0x2000);  // the nametable fetch names the tile
  EXPECT_EQ(video.read(0x0003).value, 0xA7);
  EXPECT_EQ(video.read(0x1003).value, 0xA7);
  EXPECT_EQ(video.peek(0x0003).value, 0x00);  // peeks see the plain window
  // Mode 3: background fetches take a glyph row coloured by the attribute byte.
  poke(0x418D, 0x03);
  board.characterRam()[5 * 2048 + 3] = 0x3C;
  struct Case {
    std::uint8_t attribute;
    std::uint8_t value;
  } cases[] = {{0, 0x00}, {1, 0xFF}, {2, 0x3C}, {3, 0xC3}};
  for (const Case& c : cases) {
    board.characterRam()[0x7F000] = c.attribute;
    EXPECT_EQ(video.read(0x1003).value, c.value) << int(c.attribute);
  }
  board.characterRam()[0x0003] = 0x99;
  EXPECT_EQ(video.read(0x0003).value, 0x99);  // sprite-table fetch: the plain window
}

}  // namespace
}  // namespace velbra::bootstrap

namespace velbra::bootstrap {
namespace {

TEST(BungMouse, MovementRaisesTheMouseInterruptOnTheBigBiosOnly) {
  struct Case {
    std::vector<std::uint8_t> bios;
    std::uint8_t enable;
    bool pending;
  } cases[] = {
      {bungtest::bios128k(false), 0x0A, true},
      {bungtest::bios128k(false), 0x00, false},  // r54 without bits 1 and 3
      {bungtest::testBios(), 0x0A, false},       // the 32 KB BIOS has no mouse interrupt
  };
  for (Case& c : cases) {
    auto machine = makeBung(c.bios);
    machine->powerOn();
    machine->cpuBus().write(0x41B6, c.enable);
    const hw::InputEvent move = hw::MouseInput{hw::MouseInput::kMove, 0, 0, 3, -2, 0, 0};
    machine->sendInput(&move);
    machine->clock().advance(241 * BungMachine::kLineLength);  // past the first frame event
    const std::uint8_t status = machine->cpuBus().read(0x418F);
    EXPECT_EQ((status & 0x08) != 0, c.pending) << int(c.enable);
    machine->cpuBus().write(0x41B6, c.enable);  // acknowledged
    EXPECT_EQ(machine->cpuBus().read(0x418F) & 0x08, 0);
  }
}

}  // namespace
}  // namespace velbra::bootstrap

namespace velbra::bootstrap {
namespace {

TEST_F(BungFixture, ScanlineCounterWrapsOnVisibleLines) {
  machine->powerOn();  // line 0 starts now; the first frame event comes 240 lines later
  poke(0x4182, 0x01);  // counter mode 1: scanlines
  poke(0x41A0, 0xFC);
  poke(0x41A3, 1);
  machine->clock().advance(3 * BungMachine::kLineLength + 10);
  EXPECT_EQ(read(0x418F) & 0x20, 0);
  machine->clock().advance(BungMachine::kLineLength);
  EXPECT_EQ(read(0x418F) & 0x20, 0x20);
  EXPECT_EQ(read(0x418F) & 0x20, 0x20);  // reading clears only the cycle counter's request
  poke(0x41A3, 0);
  EXPECT_EQ(read(0x418F) & 0x20, 0);
  // Lines 240 and up are not counted: from $FB, lines 237-239 count three, the next frame's
  // lines 0 and 1 the last two.
  machine->clock().advance(232 * BungMachine::kLineLength);  // line 236 and a half
  poke(0x41A0, 0xFB);
  poke(0x41A3, 1);
  machine->clock().advance(75 * BungMachine::kLineLength);  // line 311 and a half
  EXPECT_EQ(read(0x418F) & 0x20, 0);
  machine->clock().advance(2 * BungMachine::kLineLength);  // line 1 of the next frame
  EXPECT_EQ(read(0x418F) & 0x20, 0x20);
}

TEST(BungSound, SquareModeSoundsAndTheChannelDecaysToSilence) {
  auto machine = makeBung(bungtest::bios128k(false));
  machine->powerOn();
  auto& bus = machine->cpuBus();
  bus.write(0x41AB, 0x02);  // mode 1, drive bit 0: a square wave
  machine->clock().advance(26601712 / 50);
  std::vector<float> samples;
  machine->collectAudio(samples);
  ASSERT_FALSE(samples.empty());
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.001f);
  EXPECT_EQ(bus.read(0x41AB) & 0x01, 0);  // mode 1 shows r43 bit 0 in bit 0
  bus.write(0x41AB, 0x00);                // back to mode 0: the filter decays
  machine->clock().advance(26601712);
  machine->collectAudio(samples);
  machine->clock().advance(26601712 / 10);
  machine->collectAudio(samples);
  ASSERT_FALSE(samples.empty());
  // The integer filter settles within its last step of rounding (below 64 / 32768).
  EXPECT_LT(std::abs(samples.back()), 64.0f / 32768);
  EXPECT_EQ(samples.front(), samples.back());
  // The 32 KB BIOS's board has no sound channel.
  auto small = makeBung();
  small->powerOn();
  small->cpuBus().write(0x41AB, 0x02);
  small->clock().advance(26601712 / 50);
  small->collectAudio(samples);
  for (float s : samples) EXPECT_EQ(s, 0.0f);
}

TEST_F(BungFixture, KeyFilterAsksTheGameForShiftedKeypadKeys) {
  auto& needsShift = machine->keyboard().needsShift;
  ASSERT_TRUE(needsShift);
  EXPECT_FALSE(needsShift(0xC8));     // load mode
  poke(0x42FC, 0x00);                 // leave load mode without a game
  board.programRam()[0x1FED] = 0x20;  // $FFED of the register-mapper view
  EXPECT_TRUE(needsShift(0xC8));
  EXPECT_FALSE(needsShift(0xC6));
  EXPECT_FALSE(needsShift(0xD4));
  board.programRam()[0x1F81] = 0x18;
  board.programRam()[0x1F82] = 0xFE;
  EXPECT_FALSE(needsShift(0xC8));
}

}  // namespace
}  // namespace velbra::bootstrap

namespace velbra::bootstrap {
namespace {

TEST_F(BungFixture, Mmc2GamesSwitchCharacterBanksOnTheirLatches) {
  poke(0x4181, 0x80);  // MMC2 on the simple-mapper kind
  poke(0x4183, 0x3F);
  header(1);
  poke(0x42FC, 0x00);
  EXPECT_EQ(board.cpuWindow(1), std::make_pair(true, 13u));
  EXPECT_EQ(board.ppuWindow(0).second, 0x10u);
  EXPECT_EQ(board.ppuWindow(4).second, 0u);
  poke(0x4198, 2);  // $B000: left bank while the latch is 0
  poke(0x4199, 5);  // $C000: left bank while the latch is 1
  hw::BusDevice& video = board.videoSide();
  video.read(0x0FD8);
  video.read(0x0000);
  EXPECT_EQ(board.ppuWindow(0).second, 8u);
  video.read(0x0FE8);  // the latch flips after this fetch
  video.read(0x0000);
  EXPECT_EQ(board.ppuWindow(0).second, 20u);
  EXPECT_EQ(board.ppuWindow(3).second, 23u);
  video.read(0x0FD8);
  video.read(0x0000);
  EXPECT_EQ(board.ppuWindow(0).second, 8u);
  poke(0x41A4, 0x01);  // $F000: horizontal
  EXPECT_EQ(board.ppuWindow(9), std::make_pair(std::uint8_t{BungBoard::kNametable}, 0u));
  EXPECT_EQ(board.ppuWindow(10), std::make_pair(std::uint8_t{BungBoard::kNametable}, 1u));
}

}  // namespace
}  // namespace velbra::bootstrap
