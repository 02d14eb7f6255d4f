// Instruction-level behaviour that the vectors do not pin down or that matters to I/O: page
// wraps, dummy accesses, the two decimal modes, the 2A03's missing decimal mode.

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logic/hardware/cpu6502/alu.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "shared/hex.hpp"

namespace velbra::logic::hardware {
namespace {

struct Machine {
  explicit Machine(bool cmos, bool decimal = true) {
    cpu.setCmos(cmos);
    cpu.setDecimalMode(decimal);
    bus.setLogging(true);
  }
  void load(std::uint16_t at, std::initializer_list<std::uint8_t> code) {
    for (std::uint8_t b : code) bus.poke(at++, b);
  }
  std::uint32_t step(const CpuRegisters& regs) {
    cpu.setRegisters(regs);
    bus.clearLog();
    return cpu.run(1);
  }

  FlatRamBus bus;
  MasterScheduler clock;
  IrqWire irq, nmi;
  RdyWire rdy;
  FlatCpu6502 cpu{bus, clock, 12, irq, nmi, rdy};
};

std::string accesses(const std::vector<BusAccess>& log) {
  std::string out;
  for (const BusAccess& a : log) {
    out += (a.write ? "W" : "R") + shared::hexAddress(a.address) + " ";
  }
  return out;
}

TEST(Instructions, JmpIndirectPageWrapOnNmosOnly) {
  for (bool cmos : {false, true}) {
    Machine m(cmos);
    m.load(0x0200, {0x6C, 0xFF, 0x10});
    m.load(0x10FF, {0x34});
    m.bus.poke(0x1000, 0x12);
    m.bus.poke(0x1100, 0x56);
    const std::uint32_t cycles = m.step({0x0200, 0, 0, 0, 0xFD, 0, 0});
    EXPECT_EQ(m.cpu.registers().pc, cmos ? 0x5634 : 0x1234) << (cmos ? "65C02" : "NMOS");
    EXPECT_EQ(cycles, cmos ? 6u : 5u) << (cmos ? "65C02" : "NMOS");
  }
}

TEST(Instructions, IndexedPageCrossingDummyReads) {
  Machine m(false);
  m.load(0x0200, {0xBD, 0xF0, 0x12});  // LDA $12F0,X
  m.bus.poke(0x1300, 0x77);
  EXPECT_EQ(m.step({0x0200, 0, 0x10, 0, 0xFD, 0, 0}), 5u);
  EXPECT_EQ(accesses(m.bus.log()), "R$0200 R$0201 R$0202 R$1200 R$1300 ");
  EXPECT_EQ(m.cpu.registers().a, 0x77);

  EXPECT_EQ(m.step({0x0200, 0, 0x01, 0, 0xFD, 0, 0}), 4u) << "no crossing, no extra cycle";

  m.load(0x0210, {0x9D, 0x00, 0x12});  // STA $1200,X
  EXPECT_EQ(m.step({0x0210, 0x55, 0x01, 0, 0xFD, 0, 0}), 5u) << "stores always take the dummy read";
  EXPECT_EQ(accesses(m.bus.log()), "R$0210 R$0211 R$0212 R$1201 W$1201 ");
}

TEST(Instructions, ReadModifyWriteDummyAccessOfEachFamily) {
  {
    Machine m(false);
    m.load(0x0200, {0xEE, 0x07, 0x20});  // INC $2007
    m.bus.poke(0x2007, 0x41);
    EXPECT_EQ(m.step({0x0200, 0, 0, 0, 0xFD, 0, 0}), 6u);
    const auto& log = m.bus.log();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4], (BusAccess{0x2007, 0x41, true})) << "NMOS writes the old value back";
    EXPECT_EQ(log[5], (BusAccess{0x2007, 0x42, true}));
  }
  {
    Machine m(true);
    m.load(0x0200, {0xEE, 0x07, 0x20});
    m.bus.poke(0x2007, 0x41);
    EXPECT_EQ(m.step({0x0200, 0, 0, 0, 0xFD, 0, 0}), 6u);
    EXPECT_EQ(accesses(m.bus.log()), "R$0200 R$0201 R$0202 R$2007 R$2007 W$2007 ")
        << "the 65C02 reads twice and writes once";
  }
  {
    // 65C02 abs,X shifts skip the early dummy read unless the index carries; INC does not.
    Machine m(true);
    m.load(0x0200, {0x1E, 0x00, 0x12});  // ASL $1200,X
    EXPECT_EQ(m.step({0x0200, 0, 0x01, 0, 0xFD, 0, 0}), 6u);
    m.load(0x0210, {0xFE, 0x00, 0x12});  // INC $1200,X
    EXPECT_EQ(m.step({0x0210, 0, 0x01, 0, 0xFD, 0, 0}), 7u);
    Machine n(false);
    n.load(0x0200, {0x1E, 0x00, 0x12});
    EXPECT_EQ(n.step({0x0200, 0, 0x01, 0, 0xFD, 0, 0}), 7u);
  }
}

struct ArithmeticCase {
  const char* name;
  bool cmos;
  bool decimalMode;
  std::uint8_t opcode;
  std::uint8_t operand;
  std::uint8_t a;
  std::uint8_t p;  // before
  std::uint8_t expectA;
  std::uint8_t expectFlags;  // N V - - D I Z C, compared under mask
  std::uint8_t mask;
  std::uint32_t cycles;
};

class Arithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

void PrintTo(const ArithmeticCase& c, std::ostream* os) {
  *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<ArithmeticCase>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name + "_" + std::to_string(info.index);
}

TEST_P(Arithmetic, GivesResultFlagsAndCycles) {
  const ArithmeticCase& c = GetParam();
  Machine m(c.cmos, c.decimalMode);
  m.load(0x0200, {c.opcode, c.operand});
  const std::uint32_t cycles = m.step({0x0200, c.a, 0, 0, 0xFD, c.p, 0});
  const CpuRegisters r = m.cpu.registers();
  EXPECT_EQ(r.a, c.expectA) << c.name;
  EXPECT_EQ(r.p & c.mask, c.expectFlags & c.mask) << c.name << ": P is " << int(r.p);
  EXPECT_EQ(cycles, c.cycles) << c.name;
}

constexpr std::uint8_t C = 0x01, Z = 0x02, D = 0x08, V = 0x40, N = 0x80;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Arithmetic,
    ::testing::Values(
        ArithmeticCase{"2A03 adds in binary with D set", false, false, 0x69, 0x01, 0x09, D, 0x0A, 0, C | Z | N, 2},
        ArithmeticCase{"NMOS decimal 09+01", false, true, 0x69, 0x01, 0x09, D, 0x10, 0, C | Z | N, 2},
        ArithmeticCase{"NMOS decimal 99+01 carries, Z from binary", false, true, 0x69, 0x01, 0x99, D, 0x00, C, C | Z, 2},
        ArithmeticCase{"NMOS decimal 00-01 borrows", false, true, 0xE9, 0x01, 0x00, D | C, 0x99, N, C | Z | N, 2},
        ArithmeticCase{"65C02 decimal 99+01: Z from result, extra cycle", true, true, 0x69, 0x01, 0x99, D, 0x00, C | Z, C | Z | N, 3},
        ArithmeticCase{"65C02 decimal 00-01", true, true, 0xE9, 0x01, 0x00, D | C, 0x99, N, C | Z | N, 3},
        ArithmeticCase{"65C02 binary takes no extra cycle", true, true, 0x69, 0x01, 0x09, 0, 0x0A, 0, C | Z | N, 2},
        ArithmeticCase{"binary overflow 7F+01", false, true, 0x69, 0x01, 0x7F, 0, 0x80, V | N, C | Z | V | N, 2},
        ArithmeticCase{"ARR #$FF with A=$FF and carry", false, false, 0x6B, 0xFF, 0xFF, C, 0xFF, C | N, C | V | N | Z, 2},
        ArithmeticCase{"ANC copies N into carry", false, false, 0x0B, 0x80, 0xFF, 0, 0x80, N | C, C | N | Z, 2},
        ArithmeticCase{"65C02 BIT # touches only Z", true, false, 0x89, 0x00, 0xFF, N | V, 0xFF, N | V | Z, N | V | Z, 2}),
    caseName);
// clang-format on

TEST(Instructions, Cmos03IsAOneCycleOneByteNop) {
  Machine m(true);
  m.load(0x0200, {0x03});
  EXPECT_EQ(m.step({0x0200, 0, 0, 0, 0xFD, 0, 0}), 1u);
  EXPECT_EQ(m.cpu.registers().pc, 0x0201);
}

TEST(Instructions, CmosDecimalAdjustmentAndInterruptsClearD) {
  Machine m(true);
  m.bus.poke(0xFFFE, 0x00);
  m.bus.poke(0xFFFF, 0x03);
  m.load(0x0200, {0x00, 0x00});
  m.step({0x0200, 0, 0, 0, 0xFD, D, 0});
  EXPECT_EQ(m.cpu.registers().p & D, 0) << "the 65C02 clears D on BRK";
  Machine n(false);
  n.load(0x0200, {0x00, 0x00});
  n.step({0x0200, 0, 0, 0, 0xFD, D, 0});
  EXPECT_EQ(n.cpu.registers().p & D, D) << "the NMOS chip keeps D";
}

TEST(Alu, DecimalMatchesBcdForEveryValidPair) {
  // NMOS and 65C02 agree with plain BCD on A and carry for valid operands.
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 100; ++b) {
      for (int carry = 0; carry < 2; ++carry) {
        const auto bcd = [](int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
        const int sum = a + b + carry;
        const int diff = a - b - (1 - carry);
        for (const auto& [name, add, sub] :
             {std::tuple{"NMOS", &cpu6502::adcDecimalNmos, &cpu6502::sbcDecimalNmos},
              std::tuple{"65C02", &cpu6502::adcDecimalCmos, &cpu6502::sbcDecimalCmos}}) {
          const auto r = add(bcd(a), static_cast<std::uint8_t>(carry), bcd(b));
          ASSERT_EQ(r.a, bcd(sum % 100)) << name << " " << a << "+" << b << "+" << carry;
          ASSERT_EQ(r.p & 1, sum >= 100 ? 1 : 0) << name << " " << a << "+" << b;
          const auto s = sub(bcd(a), static_cast<std::uint8_t>(carry), bcd(b));
          ASSERT_EQ(s.a, bcd((diff + 100) % 100))
              << name << " " << a << "-" << b << "-" << 1 - carry;
          ASSERT_EQ(s.p & 1, diff >= 0 ? 1 : 0) << name << " " << a << "-" << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velbra::logic::hardware
