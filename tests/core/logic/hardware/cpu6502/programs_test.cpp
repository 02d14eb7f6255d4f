// Whole test programs on the 6502 core: the functional test of every documented instruction
// (decimal mode included), the 65C02 extended-opcode test, and the nestest trace.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/machine_debug/disassemble6502.hpp"
#include "shared/hex.hpp"
#include "testdata.hpp"

namespace velbra::logic::hardware {
namespace {

struct FlatMachine {
  FlatRamBus bus;
  MasterScheduler clock;
  IrqWire irq, nmi;
  RdyWire rdy;
  FlatCpu6502 cpu{bus, clock, 12, irq, nmi, rdy};
};

// Runs until an instruction jumps to itself (the test programs' traps); returns that address.
std::uint16_t runToTrap(FlatCpu6502& cpu, std::uint64_t cycleLimit) {
  for (;;) {
    const std::uint16_t before = cpu.registers().pc;
    cpu.run(1);
    const std::uint16_t after = cpu.registers().pc;
    if (after == before || cpu.cycles() > cycleLimit || cpu.halted()) return after;
  }
}

void loadImage(FlatRamBus& bus, const std::vector<std::uint8_t>& image) {
  ASSERT_EQ(image.size(), 0x10000u);
  std::copy(image.begin(), image.end(), bus.memory().begin());
}

void startAt(FlatCpu6502& cpu, std::uint16_t pc) {
  CpuRegisters regs = cpu.registers();
  regs.pc = pc;
  cpu.setRegisters(regs);
}

TEST(FunctionalTest, Nmos6502ReachesSuccessTrap) {
  const auto path = testsupport::testdataPath("cpu6502/6502_functional_test.bin");
  VELBRA_REQUIRE_DATA(path);
  FlatMachine m;
  loadImage(m.bus, testsupport::readFileBytes(path));
  m.cpu.setDecimalMode(true);
  startAt(m.cpu, 0x0400);
  const std::uint16_t trap = runToTrap(m.cpu, 200'000'000);
  EXPECT_EQ(trap, 0x3469) << "trapped at " << shared::hexAddress(trap) << " after "
                          << m.cpu.cycles() << " cycles (look the address up in the listing)";
}

// The extended test also covers RMB/SMB/BBR/BBS, which this 65C02 does not have (they are
// one-cycle NOPs). Those three sections are jumped over: each is entered right after the
// test-number store of the previous section and left at its own closing check, so the
// sequence check of the program still holds.
TEST(FunctionalTest, Cmos65C02ExtendedReachesSuccessTrap) {
  const auto path = testsupport::testdataPath("cpu6502/65C02_extended_opcodes_test.bin");
  VELBRA_REQUIRE_DATA(path);
  FlatMachine m;
  loadImage(m.bus, testsupport::readFileBytes(path));
  struct Skip {
    std::uint16_t from;  // just after "STA test_case"
    std::uint16_t to;    // the section's closing "LDA test_case"
    const char* what;
  };
  const Skip skips[] = {{0x071C, 0x0B88, "BBR/BBS"},
                        {0x0B94, 0x0BF8, "BBR/BBS combined"},
                        {0x1E69, 0x222A, "RMB/SMB"}};
  for (const Skip& skip : skips) {
    auto& mem = m.bus.memory();
    ASSERT_EQ(mem[skip.from - 3], 0x8D) << skip.what << ": image differs from the expected one";
    ASSERT_EQ(mem[skip.to], 0xAD) << skip.what << ": image differs from the expected one";
    mem[skip.from] = 0x4C;
    mem[skip.from + 1] = static_cast<std::uint8_t>(skip.to);
    mem[skip.from + 2] = static_cast<std::uint8_t>(skip.to >> 8);
  }
  m.cpu.setDecimalMode(true);
  m.cpu.setCmos(true);
  startAt(m.cpu, 0x0400);
  const std::uint16_t trap = runToTrap(m.cpu, 200'000'000);
  EXPECT_EQ(trap, 0x24F1) << "trapped at " << shared::hexAddress(trap) << " after "
                          << m.cpu.cycles() << " cycles (look the address up in the listing)";
}

struct LogLine {
  std::uint16_t pc;
  CpuRegisters regs;
  bool unofficial;
  std::string text;
};

int hexField(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  return std::stoi(line.substr(at + key.size(), 2), nullptr, 16);
}

std::vector<LogLine> readNestestLog(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<LogLine> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 48) continue;
    LogLine l;
    l.pc = static_cast<std::uint16_t>(std::stoi(line.substr(0, 4), nullptr, 16));
    l.regs.pc = l.pc;
    l.regs.a = static_cast<std::uint8_t>(hexField(line, "A:"));
    l.regs.x = static_cast<std::uint8_t>(hexField(line, "X:"));
    l.regs.y = static_cast<std::uint8_t>(hexField(line, "Y:"));
    l.regs.p = static_cast<std::uint8_t>(hexField(line, "P:"));
    l.regs.sp = static_cast<std::uint8_t>(hexField(line, "SP:"));
    l.regs.cycles = std::stoull(line.substr(line.find("CYC:") + 4));
    l.unofficial = line[15] == '*';
    l.text = line.substr(16, 32);
    l.text.erase(l.text.find_last_not_of(' ') + 1);
    lines.push_back(l);
  }
  return lines;
}

// Automation mode: entry $C000 with RAM everywhere and the 16 KB program at $8000 and $C000.
TEST(Nestest, TraceMatchesLogLineForLine) {
  const auto rom = testsupport::testdataPath("nes/nestest.nes");
  const auto log = testsupport::testdataPath("nes/nestest.log");
  VELBRA_REQUIRE_DATA(rom);
  VELBRA_REQUIRE_DATA(log);
  const std::vector<std::uint8_t> image = testsupport::readFileBytes(rom);
  ASSERT_GE(image.size(), 16u + 0x4000u);
  FlatMachine m;
  for (std::size_t i = 0; i < 0x4000; ++i) {
    m.bus.poke(static_cast<std::uint16_t>(0x8000 + i), image[16 + i]);
    m.bus.poke(static_cast<std::uint16_t>(0xC000 + i), image[16 + i]);
  }
  m.cpu.reset(true);
  startAt(m.cpu, 0xC000);
  const std::vector<LogLine> lines = readNestestLog(log);
  ASSERT_EQ(lines.size(), 8991u);
  const auto peek = [&](std::uint16_t address) { return m.bus.peek(address); };
  int textMismatches = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CpuRegisters got = m.cpu.registers();
    ASSERT_EQ(got, lines[i].regs) << "log line " << i + 1 << " at "
                                  << shared::hexAddress(lines[i].pc)
                                  << ": expected A:" << int(lines[i].regs.a)
                                  << " X:" << int(lines[i].regs.x) << " Y:" << int(lines[i].regs.y)
                                  << " P:" << int(lines[i].regs.p)
                                  << " SP:" << int(lines[i].regs.sp)
                                  << " CYC:" << lines[i].regs.cycles
                                  << ", got PC:" << shared::hexAddress(got.pc)
                                  << " A:" << int(got.a) << " X:" << int(got.x)
                                  << " Y:" << int(got.y) << " P:" << int(got.p)
                                  << " SP:" << int(got.sp) << " CYC:" << got.cycles;
    const machine_debug::DecodedInstruction decoded =
        machine_debug::disassemble6502(got.pc, got, peek, true);
    // The log's machine shows what its sound and picture registers answered; RAM here does not.
    const auto operand =
        static_cast<std::uint16_t>(m.bus.peek(static_cast<std::uint16_t>(got.pc + 1)) |
                                   m.bus.peek(static_cast<std::uint16_t>(got.pc + 2)) << 8);
    const bool ioOperand = decoded.length == 3 && operand >= 0x2000 && operand < 0x4020;
    std::string_view expectedText = lines[i].text;
    std::string_view gotText = decoded.text.view();
    if (ioOperand) {
      expectedText = expectedText.substr(0, expectedText.rfind(" = "));
      gotText = gotText.substr(0, gotText.rfind(" = "));
    }
    if (gotText != expectedText || decoded.unofficial != lines[i].unofficial) {
      if (textMismatches++ < 10) {
        ADD_FAILURE() << "log line " << i + 1 << " at " << shared::hexAddress(got.pc)
                      << ": expected text \"" << lines[i].text << "\" got \"" << decoded.text.view()
                      << "\"";
      }
    }
    m.cpu.run(1);
  }
  EXPECT_EQ(textMismatches, 0);
  EXPECT_EQ(m.bus.peek(0x02), 0);
  EXPECT_EQ(m.bus.peek(0x03), 0);
}

}  // namespace
}  // namespace velbra::logic::hardware
