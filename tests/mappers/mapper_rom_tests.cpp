// Public test ROMs on circuit cartridges, and the MMC3 scanline IRQ seen through the whole
// test machine.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "circuit_cartridge.hpp"
#include "synthetic_rom.hpp"
#include "test_rom_runner.hpp"
#include "testdata.hpp"

namespace velbra {
namespace {

using fctest::TestRomRunner;

// Sets the MMC3 counter up in vertical blank with BG patterns at $0000 and sprite patterns at
// $1000, then loops; the IRQ handler disables further IRQs and counts at $6000.
mappertest::SyntheticRom scanlineIrqRom(std::uint8_t latch) {
  mappertest::SyntheticRom rom = mappertest::makeRom(4, 2, 1);
  rom.program = {
      0x78,               // E000 SEI
      0xA2, 0xFF,         // E001 LDX #$FF
      0x9A,               // E003 TXS
      0x2C, 0x02,  0x20,  // E004 BIT $2002
      0x10, 0xFB,         // E007 BPL $E004
      0x2C, 0x02,  0x20,  // E009 BIT $2002
      0x10, 0xFB,         // E00C BPL $E009
      0xA9, 0x08,         // E00E LDA #$08
      0x8D, 0x00,  0x20,  // E010 STA $2000
      0xA9, latch,        // E013 LDA #latch
      0x8D, 0x00,  0xC0,  // E015 STA $C000
      0x8D, 0x01,  0xC0,  // E018 STA $C001
      0x8D, 0x01,  0xE0,  // E01B STA $E001
      0xA9, 0x1E,         // E01E LDA #$1E
      0x8D, 0x01,  0x20,  // E020 STA $2001
      0x58,               // E023 CLI
      0x4C, 0x24,  0xE0,  // E024 JMP $E024
      0x8D, 0x00,  0xE0,  // E027 STA $E000 (IRQ)
      0xEE, 0x00,  0x60,  // E02A INC $6000
      0x40,               // E02D RTI
      0x40,               // E02E RTI (NMI)
  };
  rom.irqVector = 0xE027;
  rom.nmiVector = 0xE02E;
  return rom;
}

std::string screenText(const TestRomRunner& runner) {
  std::string text;
  for (const auto& row : runner.screenRows()) {
    const auto last = row.find_last_not_of('.');
    if (last != std::string::npos) text += row.substr(0, last + 1) + "\n";
  }
  return text;
}

TEST(Mmc3ThroughTheMachine, IrqArrivesOnTheScanlineTheCounterReachesZero) {
  // Reloaded on the pre-render line's sprite fetches, then one count per visible line: with
  // latch 20 the counter reaches 0 in line 19, at the first sprite pattern fetch (dot 257+).
  constexpr int kLatch = 20;
  auto runner = TestRomRunner(mappertest::buildInes(scanlineIrqRom(kLatch)));
  auto& machine = runner.machine();
  auto& cart = dynamic_cast<fctest::CircuitCartridge&>(machine.cartridge());
  machine.powerOn();
  const std::int64_t limit = machine.now() + 4 * 357'366;  // four frames
  while (!cart.irqAsserted() && machine.now() < limit) machine.runUntil(machine.now() + 1);
  ASSERT_TRUE(cart.irqAsserted()) << "no IRQ in four frames";
  const int line = machine.ppu().scanline();
  const int dot = machine.ppu().dot();
  EXPECT_EQ(line, kLatch - 1) << "IRQ at line " << line << " dot " << dot;
  // Seen after the instruction during which it rose: a JMP loop is 9 dots long.
  EXPECT_GE(dot, 257) << "IRQ at line " << line << " dot " << dot;
  EXPECT_LE(dot, 257 + 24) << "IRQ at line " << line << " dot " << dot;

  machine.runFrame();
  EXPECT_FALSE(cart.irqAsserted()) << "the handler's $E000 write did not release the line";
  EXPECT_EQ(cart.workRam()[0], 1) << "the CPU took the IRQ " << int(cart.workRam()[0])
                                  << " times; expected once";
}

// The multi-test builds on MMC1 report through the $6000 protocol.
struct MultiRom {
  const char* name;
  const char* path;
  int frames;
  int expectedStatus;
  const char* expectedText;  // a part of the final text
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const MultiRom& rom, std::ostream* out) {
  *out << rom.path;
}

class MultiTestRom : public ::testing::TestWithParam<MultiRom> {};

TEST_P(MultiTestRom, ReportsItsResult) {
  const auto& rom = GetParam();
  const auto path = testsupport::testdataPath(rom.path);
  VELBRA_REQUIRE_DATA(path);
  auto runner = TestRomRunner::fromFile(path);
  const auto result = runner.run(rom.frames);
  ASSERT_TRUE(result.hasProtocol) << rom.name << ": no result protocol after " << result.frames
                                  << " frames";
  ASSERT_TRUE(result.finished) << rom.name << ": still running after " << result.frames
                               << " frames; text so far:\n"
                               << result.text;
  EXPECT_EQ(result.status, rom.expectedStatus) << rom.name << ":\n" << result.text;
  EXPECT_NE(result.text.find(rom.expectedText), std::string::npos)
      << rom.name << ": expected \"" << rom.expectedText << "\" in:\n"
      << result.text;
}

INSTANTIATE_TEST_SUITE_P(
    Roms, MultiTestRom,
    ::testing::Values(
        MultiRom{"all_instrs", "nes/instr_test-v5/all_instrs.nes", 4000, 0, "All 16 tests passed"},
        MultiRom{"official_only", "nes/instr_test-v5/official_only.nes", 4000, 0,
                 "All 16 tests passed"},
        MultiRom{"ppu_vbl_nmi", "nes/ppu_vbl_nmi/ppu_vbl_nmi.nes", 4000, 0, "All 10 tests passed"},
        // Both need the sound unit, which the test machine does not carry yet (it leaves
        // $4000-$401F open): cpu_interrupts' first test waits for the frame counter's IRQ,
        // apu_test's first checks the length counters through $4015. They stop at test 1
        // with status 1; expect 0 and "All ... tests passed" once the sound unit and its DMA
        // are wired in.
        MultiRom{"cpu_interrupts", "nes/cpu_interrupts_v2/cpu_interrupts.nes", 4000, 1,
                 "APU should generate IRQ when $4017 = $00"},
        MultiRom{"apu_test", "nes/apu_test/apu_test.nes", 4000, 1,
                 "Problem with length counter load or $4015"}),
    [](const auto& info) { return std::string(info.param.name); });

// MMC1_A12 has no pass condition of its own: it is an interactive, sprite-0-hit based test.
// What is checked: it runs on MMC1 with CHR RAM without a fault, its program keeps
// running (frames keep completing), it fills CHR RAM and the nametable with its title
// screen, and the frame shows more than one colour.
TEST(Mmc1A12, RunsAndRenders) {
  const auto path = testsupport::testdataPath("nes/MMC1_A12/mmc1_a12.nes");
  VELBRA_REQUIRE_DATA(path);
  auto runner = TestRomRunner::fromFile(path);
  const auto result = runner.run(120);
  EXPECT_FALSE(result.hasProtocol);
  EXPECT_EQ(result.frames, 120u);
  auto& machine = runner.machine();

  bool chrWritten = false;
  for (std::uint16_t a = 0; a < 0x2000 && !chrWritten; ++a) {
    chrWritten = machine.ppuBus().peek(a) != 0;
  }
  EXPECT_TRUE(chrWritten) << "CHR RAM still blank after 120 frames";

  std::set<std::uint8_t> tiles;
  std::string nametable;
  for (std::uint16_t a = 0x2000; a < 0x23C0; ++a) {
    tiles.insert(machine.ppuBus().peek(a));
    // Its font has the capitals at their ASCII code less $21.
    nametable.push_back(static_cast<char>(machine.ppuBus().peek(a) + 0x21));
  }
  EXPECT_GT(tiles.size(), 1u) << "the nametable holds one tile only:\n" << screenText(runner);
  EXPECT_NE(nametable.find("COUNTER"), std::string::npos) << "no title screen; nametable as text:\n"
                                                          << nametable;

  const auto frame = machine.ppu().frame();
  ASSERT_GT(frame.pixelCount, 0u);
  std::set<std::uint32_t> colours(frame.pixels, frame.pixels + frame.pixelCount);
  EXPECT_GT(colours.size(), 1u) << "the frame is a single colour";
}

}  // namespace
}  // namespace velbra
