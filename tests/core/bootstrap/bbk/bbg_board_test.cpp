// The BBK board's decode, registers, character pages, line clock and its construction checks,
// driven through the machine's buses on the test BIOS.

#include <gtest/gtest.h>

#include "bbk_rig.hpp"
#include "failure_text.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using bbktest::makeBbk;
using testsupport::failureOf;

struct BoardFixture : ::testing::Test {
  std::unique_ptr<BbgMachine> machine = makeBbk();
  BbgBoard& board = machine->bbgBoard();
  hw::BusDevice& cpu = board.cpuSide();
  void poke(std::uint16_t address, std::uint8_t value) { machine->cpuBus().write(address, value); }
};

TEST(BbgBoardConstruction, RefusesBadSizes) {
  struct Case {
    BbgVariant variant;
    std::size_t image;
    std::string failure;
  } cases[] = {
      {kBbg1, 131071, "hardware.invalidArgument bbg1 的 BIOS 必须是 131072 字节，收到 131071 字节"},
      {kBbg98, 131072,
       "hardware.invalidArgument bbg98 的 BIOS 必须是 2097152 字节，收到 131072 字节"},
      {{"x", 3 * 32768, 524288, 31},
       3 * 32768,
       "hardware.invalidArgument BIOS ROM 的容量必须是 8K 的 2 的幂倍"},
      {{"x", 16384, 524288, 31},
       16384,
       "hardware.invalidArgument BIOS ROM 的容量必须是 8K 的 2 的幂倍"},
      {{"x", 131072, 500000, 31},
       131072,
       "hardware.invalidArgument DRAM 的容量必须是 8K 的 2 的幂倍"},
      {{"x", 131072, 32768, 31},
       131072,
       "hardware.invalidArgument 步步高机型的 DRAM 或字符页容量不合格"},
      {{"x", 131072, 524288, 256},
       131072,
       "hardware.invalidArgument 步步高机型的 DRAM 或字符页容量不合格"},
      {kBbg1, 131072, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] {
                BbgMachine m(c.variant, std::vector<std::uint8_t>(c.image), nullptr, nullptr,
                             nullptr, nullptr);
              }),
              c.failure)
        << c.variant.id << " " << c.image;
  }
}

TEST_F(BoardFixture, RegisterHolesReadTheLastBiosPageButPeekNothing) {
  EXPECT_EQ(cpu.read(0xFF08), hw::driven(0xA5));  // no register at $FF08: offset $1F08 of bank 15
  EXPECT_EQ(cpu.peek(0xFF08), hw::kUndriven);
  EXPECT_EQ(cpu.read(0xFF09), hw::driven(0x5A));  // A & 7 != 0: never a register
  EXPECT_EQ(cpu.peek(0xFF09), hw::driven(0x5A));
  EXPECT_EQ(cpu.read(0xFF40), hw::driven(0x00));
  EXPECT_EQ(cpu.read(0xFFB0), hw::driven(0x06));
}

TEST_F(BoardFixture, WindowsFollowTheirRegisters) {
  // Banks of the test BIOS hold their own number.
  EXPECT_EQ(cpu.read(0x8000).value, 0);
  EXPECT_EQ(cpu.read(0xA000).value, 0);
  EXPECT_EQ(cpu.read(0xC000).value, 14);
  poke(0xFF04, 0x02);
  EXPECT_EQ(cpu.read(0x8000).value, 4);
  EXPECT_EQ(cpu.read(0xBFFF).value, 5);
  poke(0xFF04, 0x83);
  const BbgBoard::State s = board.state();
  EXPECT_EQ(s.prgBank0, 6);
  EXPECT_EQ(s.prgBank1, 7);
  EXPECT_TRUE(s.ramEnable);
  poke(0x8001, 0x77);  // DRAM window: writes land in DRAM page 6
  poke(0xA001, 0x78);
  EXPECT_EQ(board.dram()[6 * 8192 + 1], 0x77);
  EXPECT_EQ(board.dram()[7 * 8192 + 1], 0x78);
  poke(0xFF14, 0x41);  // page 0x41 AND dramLastBank (63)
  EXPECT_EQ(board.state().prgBank0, 0x41);
  poke(0x8002, 0x55);
  EXPECT_EQ(board.dram()[1 * 8192 + 2], 0x55);
  // Work area: the first 16 KB of the top 32 KB of DRAM; $4020-$43FF only in MMC3 mode.
  poke(0x4400, 0x12);
  EXPECT_EQ(board.dram()[524288 - 32768 + 0x400], 0x12);
  EXPECT_EQ(board.decodeCpu(0x4020).kind, BbgBoard::Target::none);
  EXPECT_EQ(cpu.read(0x4020), hw::kUndriven);
}

TEST_F(BoardFixture, HighDramTakesReadsButRegistersStillTakeWrites) {
  poke(0xFF24, 3);
  poke(0xFF2C, 5);
  board.dram()[5 * 8192 + 0x1F00] = 0x99;
  board.dram()[3 * 8192 + 0x10] = 0x98;
  poke(0xFF11, 0x80);  // forceRam
  EXPECT_EQ(board.decodeCpu(0xFF08).kind, BbgBoard::Target::dram);
  EXPECT_EQ(cpu.read(0xFF00), hw::driven(0x99));
  EXPECT_EQ(cpu.read(0xC010), hw::driven(0x98));
  poke(0xFF2C, 6);  // still a register write, never DRAM
  EXPECT_EQ(board.state().efBank, 6);
  EXPECT_EQ(board.dram()[5 * 8192 + 0x1F2C], 0);
  // The picture registers' shadow: $2000/$2001/$2005 writes also land where $6000 reads.
  poke(0x2001, 0x1E);
  poke(0x2002, 0x33);
  EXPECT_EQ(cpu.read(0x6001), hw::driven(0x1E));
  EXPECT_EQ(cpu.read(0x6002), hw::driven(0x00));
  poke(0xFF19, 0);
  EXPECT_FALSE(board.state().forceRam);
  EXPECT_EQ(board.decodeCpu(0xFF08).kind, BbgBoard::Target::reg);
}

TEST_F(BoardFixture, Mmc3ModeBanksDramAndKeepsRegisterWritesUnlessForced) {
  poke(0xFF01, 0x20);
  EXPECT_TRUE(board.state().mmc3Mode);
  EXPECT_EQ(board.decodeCpu(0x4020).kind, BbgBoard::Target::dram);
  // Bank 62 at $C000 is mask - 1: the last DRAM page but one; 63 the last one.
  EXPECT_EQ(board.decodeCpu(0xC000).offset, 62u * 8192);
  EXPECT_EQ(board.decodeCpu(0xE000).offset, 63u * 8192);
  poke(0x8000, 6);  // MMC3 R6 = 60 = mask - 3 -> DRAM page 0
  poke(0x8001, 60);
  EXPECT_EQ(board.decodeCpu(0x8000).offset, 0u);
  poke(0x8001, 61);  // mask - 2 -> page 1
  EXPECT_EQ(board.decodeCpu(0x8000).offset, 8192u);
  poke(0x8123, 0x44);  // goes to the MMC3, never into DRAM
  EXPECT_EQ(board.dram()[8192 + 0x123], 0);
  poke(0xFF2C, 9);
  EXPECT_EQ(board.state().efBank, 9);
  poke(0xFF11, 0x80);
  poke(0xFF2C, 10);  // with forceRam set only the MMC3 sees it
  EXPECT_EQ(board.state().efBank, 9);
}

TEST_F(BoardFixture, CharacterPagesAreMaskedExceptSplitLoads) {
  poke(0xFF23, 40);
  EXPECT_EQ(board.resolvedPage(0), 8u);  // 40 AND 31
  poke(0xFF03, 0x15);                    // slots 0 and 1: 2 KB page 0x15
  EXPECT_EQ(board.resolvedPage(0), (0x2Au & 31));
  EXPECT_EQ(board.resolvedPage(1), (0x2Bu & 31));
  auto big = makeBbk(kBbg98);
  big->cpuBus().write(0xFF2B, 40);
  EXPECT_EQ(big->bbgBoard().resolvedPage(1), 40u);
}

TEST_F(BoardFixture, MirroringFollowsVideoControl) {
  struct Case {
    std::uint8_t control;
    std::uint16_t address;
    std::uint64_t offset;
  } cases[] = {
      {0, 0x2400, 0x400}, {0, 0x2800, 0},     {1, 0x2400, 0},     {1, 0x2800, 0x400},
      {2, 0x2C05, 0x005}, {3, 0x2005, 0x405}, {0, 0x3C01, 0x401},
  };
  for (const Case& c : cases) {
    poke(0xFF01, c.control);
    EXPECT_EQ(board.decodePpu(c.address).offset, c.offset) << int(c.control) << " " << c.address;
    EXPECT_FALSE(board.decodePpu(c.address).isPattern);
  }
}

TEST_F(BoardFixture, PrinterStatusWithoutPrinter) {
  EXPECT_EQ(cpu.read(0xFF48), hw::driven(0x38));
}

struct LineClock : BoardFixture {
  void SetUp() override {
    machine->powerOn();
    for (int i = 0; i < 4; ++i) machine->runFrame();  // the BIOS has drawn and idles (SEI)
  }
  // The line whose event raised the interrupt, or -1 within a frame and a half.
  int lineOfIrq() {
    for (int i = 0; i < 470; ++i) {
      machine->runMasterCycles(BbgMachine::kLineLength);
      if (board.irqAsserted()) return static_cast<int>((board.line() + 311) % 312);
    }
    return -1;
  }
};

TEST_F(LineClock, SplitModeInterruptsAtLine239Only) {
  poke(0xFF01, 0x44);
  EXPECT_EQ(lineOfIrq(), 239);
  poke(0xFF01, 0x44);  // released by the $FF01 write
  EXPECT_FALSE(board.irqAsserted());
  EXPECT_EQ(lineOfIrq(), 239);
}

TEST_F(LineClock, CounterWrapInterruptsOnVisibleLinesWhileRendering) {
  // Wait for line 10, then load $F6: ten increments later the counter wraps.
  while (board.line() != 10) machine->runMasterCycles(BbgMachine::kLineLength / 4);
  poke(0xFF02, 0x06);
  poke(0xFF06, 0x0F);
  poke(0xFF01, 0x04);
  EXPECT_EQ(board.state().scanlineCounter, 0xF6);
  EXPECT_EQ(lineOfIrq(), 19);
  poke(0xFFB0, 0);
  EXPECT_FALSE(board.irqAsserted());
  // Rendering off: the wrap passes silently.
  poke(0x2001, 0x00);
  while (board.line() != 10) machine->runMasterCycles(BbgMachine::kLineLength / 4);
  poke(0xFF02, 0x06);
  poke(0xFF06, 0x0F);
  for (int i = 0; i < 20; ++i) machine->runMasterCycles(BbgMachine::kLineLength);
  EXPECT_FALSE(board.irqAsserted());
}

TEST_F(LineClock, Mmc3ModeTakesItsScanlineInterruptFromTheVideoSide) {
  for (bool rendering : {true, false}) {
    auto m = makeBbk();
    m->powerOn();
    for (int i = 0; i < 4; ++i) m->runFrame();
    auto& bus = m->cpuBus();
    bus.write(0x4017, 0x40);  // no frame-counter interrupt from the sound unit
    bus.read(0x4015);
    ASSERT_FALSE(m->irqAsserted());
    bus.write(0x2000, 0x08);  // sprites from $1000: A12 rises once per rendered line
    bus.write(0x2001, rendering ? 0x1E : 0x00);
    bus.write(0xFF01, 0x20);  // MMC3 mode (the CPU loses its BIOS and spins on BRK)
    bus.write(0xC000, 20);
    bus.write(0xC001, 0);
    bus.write(0xE001, 0);
    bool fired = false;
    for (int i = 0; i < 2 * 312 && !fired; ++i) {
      m->runMasterCycles(BbgMachine::kLineLength);
      fired = m->irqAsserted();
    }
    EXPECT_EQ(fired, rendering);
  }
}

TEST_F(LineClock, SplitListsSwitchPagesPerBand) {
  poke(0xFF12, 0);
  poke(0xFF0A, 0xF0);  // first band: reloaded from line 240 on, wraps at line 15
  poke(0xFF1A, 0x21);  // pages 2, 3, 4, 5 (not masked)
  poke(0xFF0A, 0);
  poke(0xFF1A, 0xF3);  // pages 6, 7, 30, 31
  poke(0xFF22, 0);
  poke(0xFF01, 0x40);
  while (board.line() != 250) machine->runMasterCycles(BbgMachine::kLineLength / 4);
  EXPECT_EQ(board.resolvedPage(0), 2u);
  EXPECT_EQ(board.resolvedPage(3), 5u);
  EXPECT_EQ(board.resolvedPage(4), 4u);  // slots 4-7 keep the BIOS's pages
  while (board.line() != 100) machine->runMasterCycles(BbgMachine::kLineLength / 4);
  EXPECT_EQ(board.resolvedPage(0), 6u);
  EXPECT_EQ(board.resolvedPage(2), 30u);
  EXPECT_EQ(board.resolvedPage(3), 31u);
}

}  // namespace
}  // namespace velbra::bootstrap
