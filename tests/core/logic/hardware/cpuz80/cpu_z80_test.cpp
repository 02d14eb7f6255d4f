// Behaviour of the Z80 core on small hand-made programs.

#include "logic/hardware/cpuz80/cpu_z80.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "z80_test_bus.hpp"

namespace velbra::logic::hardware {
namespace {

using contracts::hardware::Z80Registers;
using testsupport::FlatZ80Bus;

class CpuZ80Test : public ::testing::Test {
 protected:
  // Loads a program at `origin` and points PC at it.
  void program(std::uint16_t origin, const std::vector<std::uint8_t>& bytes) {
    bus.load(origin, bytes);
    Z80Registers r = cpu.registers();
    r.pc = origin;
    cpu.setRegisters(r);
  }
  Z80Registers regs() const { return cpu.registers(); }
  void edit(void (*change)(Z80Registers&)) {
    Z80Registers r = cpu.registers();
    change(r);
    cpu.setRegisters(r);
  }

  FlatZ80Bus bus;
  CpuZ80 cpu{bus};
};

TEST_F(CpuZ80Test, ConstructionAndResetValues) {
  const Z80Registers r = regs();
  EXPECT_EQ(r.pc, 0);
  EXPECT_EQ(r.sp, 0xFFFF);
  EXPECT_EQ(r.ix, 0xFFFF);
  EXPECT_EQ(r.iy, 0xFFFF);
  EXPECT_EQ(r.a, 0xFF);
  EXPECT_EQ(r.f, 0xFF);
  EXPECT_EQ(r.l2, 0xFF);
  EXPECT_EQ(r.i, 0);
  EXPECT_EQ(r.r, 0);
  EXPECT_FALSE(r.iff1);
  EXPECT_EQ(r.im, 0);
  EXPECT_FALSE(r.halted);
  EXPECT_EQ(r.tstates, 0u);
  EXPECT_EQ(cpu.wz(), 0);

  // Three NOPs reach the budget of 10; a reset keeps the counter.
  EXPECT_EQ(cpu.run(10), 12u);
  EXPECT_EQ(regs().pc, 3);
  EXPECT_EQ(regs().r, 3);
  cpu.setWz(0x1234);
  cpu.reset();
  EXPECT_EQ(regs().pc, 0);
  EXPECT_EQ(regs().r, 0);
  EXPECT_EQ(cpu.wz(), 0);
  EXPECT_EQ(cpu.tstates(), 12u);
}

TEST_F(CpuZ80Test, EveryTStatePassesThroughTheBus) {
  program(0x0000, {0x21, 0x00, 0x40, 0x36, 0x12, 0x34, 0xCB, 0x06, 0xE5, 0xE1, 0x10, 0xFE});
  cpu.run(500);
  EXPECT_EQ(bus.elapsed, cpu.tstates());
  EXPECT_EQ(regs().tstates, cpu.tstates());
}

struct TimingCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::uint32_t tstates;
  void (*setup)(Z80Registers&) = nullptr;
};

void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.name;
}

void carrySet(Z80Registers& r) {
  r.f = 0x01;
}
void carryClear(Z80Registers& r) {
  r.f = 0x00;
}
void bcTwo(Z80Registers& r) {
  r.b = 0, r.c = 2;
}
void bcOne(Z80Registers& r) {
  r.b = 0, r.c = 1;
}
void bOne(Z80Registers& r) {
  r.b = 1;
}

class CpuZ80Timing : public ::testing::TestWithParam<TimingCase> {};

TEST_P(CpuZ80Timing, OneInstruction) {
  const TimingCase& c = GetParam();
  FlatZ80Bus bus;
  CpuZ80 cpu(bus);
  bus.load(0x8000, c.bytes);
  Z80Registers r = cpu.registers();
  r.pc = 0x8000;
  r.sp = 0x4000;
  r.h = 0x50, r.l = 0x00;
  r.ix = r.iy = 0x6000;
  if (c.setup != nullptr) c.setup(r);
  cpu.setRegisters(r);
  // run(1) executes exactly one whole instruction.
  EXPECT_EQ(cpu.run(1), c.tstates) << c.name;
  EXPECT_EQ(bus.elapsed, c.tstates) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Documented, CpuZ80Timing,
    ::testing::Values(
        TimingCase{"NOP", {0x00}, 4}, TimingCase{"JP nn", {0xC3, 0x00, 0x00}, 10},
        TimingCase{"LD BC,nn", {0x01, 0x34, 0x12}, 10}, TimingCase{"INC BC", {0x03}, 6},
        TimingCase{"ADD HL,BC", {0x09}, 11}, TimingCase{"LD (HL),n", {0x36, 0x12}, 10},
        TimingCase{"INC (HL)", {0x34}, 11}, TimingCase{"LD A,(nn)", {0x3A, 0, 0}, 13},
        TimingCase{"LD (nn),HL", {0x22, 0, 0}, 16}, TimingCase{"JR", {0x18, 0x00}, 12},
        TimingCase{"JR C taken", {0x38, 0x00}, 12, carrySet},
        TimingCase{"JR C not taken", {0x38, 0x00}, 7, carryClear},
        TimingCase{"DJNZ taken", {0x10, 0x00}, 13},
        TimingCase{"DJNZ not taken", {0x10, 0x00}, 8, bOne},
        TimingCase{"RET C taken", {0xD8}, 11, carrySet},
        TimingCase{"RET C not taken", {0xD8}, 5, carryClear}, TimingCase{"RET", {0xC9}, 10},
        TimingCase{"CALL nn", {0xCD, 0, 0}, 17},
        TimingCase{"CALL C taken", {0xDC, 0, 0}, 17, carrySet},
        TimingCase{"CALL C not taken", {0xDC, 0, 0}, 10, carryClear},
        TimingCase{"PUSH BC", {0xC5}, 11}, TimingCase{"POP BC", {0xC1}, 10},
        TimingCase{"RST 38", {0xFF}, 11}, TimingCase{"EX (SP),HL", {0xE3}, 19},
        TimingCase{"LD SP,HL", {0xF9}, 6}, TimingCase{"OUT (n),A", {0xD3, 0x10}, 11},
        TimingCase{"IN A,(n)", {0xDB, 0x10}, 11}, TimingCase{"HALT", {0x76}, 4},
        TimingCase{"LD B,(IX+d)", {0xDD, 0x46, 0x01}, 19},
        TimingCase{"LD (IX+d),n", {0xDD, 0x36, 0x01, 0x55}, 19},
        TimingCase{"INC (IX+d)", {0xDD, 0x34, 0x01}, 23},
        TimingCase{"ADD A,(IY+d)", {0xFD, 0x86, 0x01}, 19},
        TimingCase{"LD IX,nn", {0xDD, 0x21, 0, 0}, 14}, TimingCase{"PUSH IX", {0xDD, 0xE5}, 15},
        TimingCase{"EX (SP),IX", {0xDD, 0xE3}, 23}, TimingCase{"LD IXH,n", {0xDD, 0x26, 1}, 11},
        TimingCase{"DD before NOP", {0xDD, 0x00}, 8}, TimingCase{"RLC B", {0xCB, 0x00}, 8},
        TimingCase{"BIT 0,(HL)", {0xCB, 0x46}, 12}, TimingCase{"SET 0,(HL)", {0xCB, 0xC6}, 15},
        TimingCase{"BIT 0,(IX+d)", {0xDD, 0xCB, 0x01, 0x46}, 20},
        TimingCase{"SET 0,(IX+d)", {0xFD, 0xCB, 0x01, 0xC6}, 23},
        TimingCase{"IN B,(C)", {0xED, 0x40}, 12}, TimingCase{"OUT (C),B", {0xED, 0x41}, 12},
        TimingCase{"SBC HL,BC", {0xED, 0x42}, 15}, TimingCase{"LD (nn),BC", {0xED, 0x43, 0, 0}, 20},
        TimingCase{"NEG", {0xED, 0x44}, 8}, TimingCase{"RETN", {0xED, 0x45}, 14},
        TimingCase{"IM 1", {0xED, 0x56}, 8}, TimingCase{"LD A,I", {0xED, 0x57}, 9},
        TimingCase{"RLD", {0xED, 0x6F}, 18}, TimingCase{"ED 77", {0xED, 0x77}, 8},
        TimingCase{"ED 00", {0xED, 0x00}, 8}, TimingCase{"DD ED 00", {0xDD, 0xED, 0x00}, 12},
        TimingCase{"LDI", {0xED, 0xA0}, 16}, TimingCase{"LDIR repeating", {0xED, 0xB0}, 21, bcTwo},
        TimingCase{"LDIR last", {0xED, 0xB0}, 16, bcOne}, TimingCase{"CPI", {0xED, 0xA1}, 16},
        TimingCase{"CPIR repeating", {0xED, 0xB1}, 21, bcTwo}, TimingCase{"INI", {0xED, 0xA2}, 16},
        TimingCase{"INIR last", {0xED, 0xB2}, 16, bOne},
        TimingCase{"INIR repeating", {0xED, 0xB2}, 21}, TimingCase{"OUTI", {0xED, 0xA3}, 16},
        TimingCase{"OTIR repeating", {0xED, 0xB3}, 21}),
    [](const ::testing::TestParamInfo<TimingCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) {
        const char ch = *p;
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
          name += ch;
        }
      }
      return name + "_" + std::to_string(info.index);
    });

TEST_F(CpuZ80Test, PrefixChainLastOneCounts) {
  program(0x0000, {0xDD, 0xDD, 0x21, 0x34, 0x12, 0xFD, 0xDD, 0x21, 0x78, 0x56});
  EXPECT_EQ(cpu.run(1), 18u);
  EXPECT_EQ(regs().ix, 0x1234);
  EXPECT_EQ(regs().r, 3);
  EXPECT_EQ(cpu.run(1), 18u);
  EXPECT_EQ(regs().ix, 0x5678);
  EXPECT_EQ(regs().iy, 0xFFFF);
}

TEST_F(CpuZ80Test, RKeepsBitSevenAndCountsOnlyFetches) {
  edit([](Z80Registers& r) { r.r = 0xFF; });
  program(0x0000, {0x00, 0xDD, 0xCB, 0x01, 0x06});
  cpu.run(1);
  EXPECT_EQ(regs().r, 0x80);  // wraps inside the low seven bits
  cpu.run(1);
  EXPECT_EQ(regs().r, 0x82);  // DD and CB; the operation byte is no fetch
}

TEST_F(CpuZ80Test, IndexedBitGroupCopiesIntoPlainRegisters) {
  edit([](Z80Registers& r) { r.ix = 0x2000, r.b = 0, r.h = 0x11; });
  bus.memory[0x2005] = 0x81;
  program(0x0100, {0xDD, 0xCB, 0x05, 0x06, 0xDD, 0xCB, 0x05, 0x04});
  EXPECT_EQ(cpu.run(1), 23u);
  EXPECT_EQ(bus.memory[0x2005], 0x03);  // RLC
  EXPECT_EQ(regs().b, 0);
  EXPECT_EQ(cpu.wz(), 0x2005);
  EXPECT_EQ(cpu.run(1), 23u);  // RLC (IX+5),H: the copy goes to H, not IXH
  EXPECT_EQ(bus.memory[0x2005], 0x06);
  EXPECT_EQ(regs().h, 0x06);
  EXPECT_EQ(regs().ix, 0x2000);
}

TEST_F(CpuZ80Test, IndexedOperandUsesPlainHAndL) {
  edit([](Z80Registers& r) { r.ix = 0x3000, r.h = 0x12, r.l = 0x34; });
  bus.memory[0x2FFE] = 0x99;
  // LD H,(IX-2); LD (IX+1),L; LD IXL,H
  program(0x0100, {0xDD, 0x66, 0xFE, 0xDD, 0x75, 0x01, 0xDD, 0x6C});
  cpu.run(1);
  EXPECT_EQ(regs().h, 0x99);
  EXPECT_EQ(regs().ix, 0x3000);
  cpu.run(1);
  EXPECT_EQ(bus.memory[0x3001], 0x34);
  cpu.run(1);
  EXPECT_EQ(regs().ix, 0x3030);  // IXL = IXH
  EXPECT_EQ(regs().h, 0x99);
}

TEST_F(CpuZ80Test, ExchangesAlwaysUseHl) {
  edit([](Z80Registers& r) { r.d = 1, r.e = 2, r.h = 3, r.l = 4, r.ix = 0x5555; });
  program(0x0000, {0xDD, 0xEB});
  cpu.run(1);
  EXPECT_EQ(regs().h, 1);
  EXPECT_EQ(regs().e, 4);
  EXPECT_EQ(regs().ix, 0x5555);
}

TEST_F(CpuZ80Test, ScfTakesXAndYFromFOrA) {
  edit([](Z80Registers& r) { r.a = 0x28, r.f = 0; });
  program(0x0000, {0x37});
  cpu.run(1);
  EXPECT_EQ(regs().f, 0x29);
}

TEST_F(CpuZ80Test, CcfMovesCarryIntoHalfCarry) {
  edit([](Z80Registers& r) { r.a = 0x00, r.f = 0xC7; });
  program(0x0000, {0x3F});
  cpu.run(1);
  EXPECT_EQ(regs().f, 0xD4);  // S Z P/V kept, H = old C, N and C cleared
}

TEST_F(CpuZ80Test, BitOnHlShowsWz) {
  edit([](Z80Registers& r) { r.h = 0x40, r.l = 0x00, r.f = 0; });
  bus.memory[0x4000] = 0x08;
  program(0x0000, {0x3A, 0x00, 0x38, 0xCB, 0x5E});
  cpu.run(1);
  EXPECT_EQ(cpu.wz(), 0x3801);
  cpu.run(1);
  // Bit 3 set: Z clear; X and Y from $38.
  EXPECT_EQ(regs().f, 0x10 | 0x28);
}

TEST_F(CpuZ80Test, InputsReadZero) {
  edit([](Z80Registers& r) { r.a = 0x55, r.f = 0x81, r.b = 0x77, r.c = 0x10; });
  program(0x0000, {0xDB, 0xFE, 0xED, 0x40});
  cpu.run(1);
  EXPECT_EQ(regs().a, 0);
  EXPECT_EQ(regs().f, 0x81);
  EXPECT_EQ(cpu.wz(), 0x00FF);
  cpu.run(1);
  EXPECT_EQ(regs().b, 0);
  EXPECT_EQ(regs().f, 0x45);
  EXPECT_EQ(cpu.wz(), 0x7711);  // the port address, taken before B is loaded
}

TEST_F(CpuZ80Test, HaltRestsOnItsOpcode) {
  program(0x0100, {0x76});
  EXPECT_EQ(cpu.run(10), 10u);  // HALT, then idling for the rest
  EXPECT_TRUE(regs().halted);
  EXPECT_EQ(regs().pc, 0x0100);
  bus.recording = true;
  EXPECT_EQ(cpu.run(1000), 1000u);
  EXPECT_EQ(regs().pc, 0x0100);
  ASSERT_EQ(bus.log.size(), 1u);
  EXPECT_EQ(bus.log[0].kind, FlatZ80Bus::Kind::Idle);
  EXPECT_EQ(bus.elapsed, cpu.tstates());
  cpu.reset();
  EXPECT_FALSE(regs().halted);
  EXPECT_EQ(regs().pc, 0);
}

TEST_F(CpuZ80Test, SetRegistersLeavesHaltAndCounter) {
  program(0x0000, {0x76});
  cpu.run(1);
  Z80Registers r = regs();
  r.halted = false;
  r.tstates = 999;
  r.pc = 0x0200;
  cpu.setRegisters(r);
  EXPECT_FALSE(regs().halted);
  EXPECT_EQ(regs().tstates, 4u);
  EXPECT_EQ(cpu.run(1), 4u);  // NOP at $0200
}

TEST_F(CpuZ80Test, LdirWithTwoBytes) {
  edit([](Z80Registers& r) { r.h = 0x10, r.l = 0, r.d = 0x20, r.e = 0, r.b = 0, r.c = 2; });
  bus.memory[0x1000] = 0xAA;
  bus.memory[0x1001] = 0xBB;
  program(0x0000, {0xED, 0xB0});
  EXPECT_EQ(cpu.run(1), 21u);
  EXPECT_EQ(regs().pc, 0x0000);
  EXPECT_EQ(cpu.wz(), 0x0001);
  EXPECT_EQ(cpu.run(1), 16u);
  EXPECT_EQ(regs().pc, 0x0002);
  EXPECT_EQ(bus.memory[0x2000], 0xAA);
  EXPECT_EQ(bus.memory[0x2001], 0xBB);
  EXPECT_EQ(cpu.tstates(), 21u + 16u);
}

TEST_F(CpuZ80Test, RetnMirrorsAndIff) {
  edit([](Z80Registers& r) { r.sp = 0x4000, r.iff1 = false, r.iff2 = true; });
  bus.load(0x4000, {0x00, 0x02, 0x00, 0x03});
  program(0x0000, {0xED, 0x55});
  bus.load(0x0200, {0xED, 0x45});
  EXPECT_EQ(cpu.run(1), 14u);
  EXPECT_EQ(regs().pc, 0x0200);
  EXPECT_FALSE(regs().iff1);
  cpu.run(1);
  EXPECT_EQ(regs().pc, 0x0300);
  EXPECT_TRUE(regs().iff1);
  EXPECT_EQ(cpu.wz(), 0x0300);
}

TEST_F(CpuZ80Test, InterruptModesAndMirrors) {
  const std::uint8_t ops[] = {0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x76, 0x7E};
  const std::uint8_t modes[] = {0, 0, 1, 2, 0, 0, 1, 2};
  for (int i = 0; i < 8; ++i) {
    edit([](Z80Registers& r) { r.im = 1; });
    program(0x0000, {0xED, ops[i]});
    cpu.run(1);
    EXPECT_EQ(regs().im, modes[i]) << "ED " << std::hex << int{ops[i]};
  }
}

TEST_F(CpuZ80Test, StopPredicateIsCheckedBeforeEveryInstruction) {
  struct Counter {
    int left;
  } counter{2};
  cpu.setStopPredicate({[](const void* c) {
                          auto* k = const_cast<Counter*>(static_cast<const Counter*>(c));
                          return k->left-- <= 0;
                        },
                        &counter});
  EXPECT_EQ(cpu.run(1000), 8u);  // two NOPs, then the owner says stop
  EXPECT_EQ(cpu.run(1000), 0u);
  cpu.clearStopPredicate();
  EXPECT_EQ(cpu.run(4), 4u);
}

TEST_F(CpuZ80Test, StoppedHaltedCpuSpendsNoTime) {
  program(0x0000, {0x76});
  cpu.run(1);
  bool stopped = true;
  cpu.setStopPredicate({[](const void* s) { return *static_cast<const bool*>(s); }, &stopped});
  EXPECT_EQ(cpu.run(100), 0u);
  EXPECT_EQ(cpu.tstates(), 4u);
  stopped = false;
  EXPECT_EQ(cpu.run(100), 100u);
}

TEST_F(CpuZ80Test, DaaAfterAdditionAndSubtraction) {
  // $15 + $27 = $3C -> $42; $42 - $15 = $2D -> $27.
  edit([](Z80Registers& r) { r.a = 0x15, r.b = 0x27, r.f = 0; });
  program(0x0000, {0x80, 0x27, 0xD6, 0x15, 0x27});
  cpu.run(1);
  cpu.run(1);
  EXPECT_EQ(regs().a, 0x42);
  cpu.run(1);
  cpu.run(1);
  EXPECT_EQ(regs().a, 0x27);
  EXPECT_EQ(regs().f & 0x03, 0x02);  // N kept, no carry
}

}  // namespace
}  // namespace velbra::logic::hardware
