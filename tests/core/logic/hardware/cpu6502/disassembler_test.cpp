// The 6502 disassembler on both tables: texts, lengths, flow, taken branches and data reads.

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logic/machine_debug/disassemble6502.hpp"
#include "shared/hex.hpp"

namespace velbra::logic::machine_debug {
namespace {

using contracts::hardware::CpuRegisters;

// RAM, except that $2000-$3FFF behaves as registers: a peek there shows 0.
struct Memory {
  Memory() { bytes.fill(0); }
  std::uint8_t operator()(std::uint16_t address) const {
    return address >= 0x2000 && address < 0x4000 ? 0 : bytes[address];
  }
  void put(std::uint16_t at, std::vector<std::uint8_t> data) {
    for (std::uint8_t b : data) bytes[at++] = b;
  }
  std::array<std::uint8_t, 0x10000> bytes;
};

struct Case {
  const char* name;
  bool cmos;
  std::uint16_t at;
  std::vector<std::uint8_t> code;
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> memory;
  CpuRegisters registers;
  const char* text;
  std::uint8_t length;
  bool unofficial;
  FlowKind flow;
  std::uint16_t flowTarget;
  bool taken;
  bool readsData;
  std::uint16_t dataAddress;
};

class Disassembler : public ::testing::TestWithParam<Case> {};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name + "_" + std::to_string(info.index);
}

TEST_P(Disassembler, DecodesTheCase) {
  const Case& c = GetParam();
  Memory memory;
  memory.put(c.at, c.code);
  for (const auto& [at, data] : c.memory) memory.put(at, data);
  const DecodedInstruction text = disassemble6502(c.at, c.registers, memory, true, c.cmos);
  const std::string where = std::string(c.name) + " at " + shared::hexAddress(c.at);
  EXPECT_EQ(text.text.view(), c.text) << where;
  EXPECT_EQ(text.length, c.length) << where;
  EXPECT_EQ(text.unofficial, c.unofficial) << where;
  EXPECT_EQ(text.flow, c.flow) << where;
  if (c.flow != FlowKind::kNone) {
    EXPECT_EQ(text.flowTarget, c.flowTarget)
        << where << ": target " << shared::hexAddress(text.flowTarget);
  }
  EXPECT_EQ(text.taken, c.taken) << where;
  EXPECT_EQ(text.readsData, c.readsData) << where;
  if (c.readsData) {
    EXPECT_EQ(text.dataAddress, c.dataAddress) << where;
  }

  // Analysis mode: the same facts, no text.
  const DecodedInstruction facts = disassemble6502(c.at, c.registers, memory, false, c.cmos);
  EXPECT_TRUE(facts.text.empty()) << where;
  EXPECT_EQ(facts.length, text.length) << where;
  EXPECT_EQ(facts.flow, text.flow) << where;
  EXPECT_EQ(facts.flowTarget, text.flowTarget) << where;
  EXPECT_EQ(facts.taken, text.taken) << where;
  EXPECT_EQ(facts.readsData, text.readsData) << where;
  EXPECT_EQ(facts.dataAddress, text.dataAddress) << where;
}

constexpr FlowKind kNone = FlowKind::kNone, kJump = FlowKind::kJump, kCall = FlowKind::kCall,
                   kBranch = FlowKind::kBranch;
const CpuRegisters kRegs{0, 0, 0x02, 0x05, 0xFD, 0x24, 0};
const CpuRegisters kZeroSet{0, 0, 0, 0, 0xFD, 0x26, 0};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Nmos, Disassembler,
    ::testing::Values(
        Case{"immediate", false, 0x8000, {0xA9, 0x42}, {}, kRegs, "LDA #$42", 2, false, kNone, 0, false, false, 0},
        Case{"absolute with value", false, 0x8000, {0xAD, 0x80, 0x01}, {{0x0180, {0x33}}}, kRegs, "LDA $0180 = 33", 3, false, kNone, 0, false, true, 0x0180},
        Case{"register shows 00", false, 0x8000, {0xAD, 0x02, 0x20}, {}, kRegs, "LDA $2002 = 00", 3, false, kNone, 0, false, true, 0x2002},
        Case{"(zp),Y", false, 0x8000, {0xB1, 0x10}, {{0x10, {0x00, 0xC0}}, {0xC005, {0x5A}}}, kRegs, "LDA ($10),Y = C000 @ C005 = 5A", 2, false, kNone, 0, false, true, 0xC005},
        Case{"(zp,X) wraps in page zero", false, 0x8000, {0xA1, 0xFE}, {{0x00, {0x34, 0x12}}, {0x1234, {0x99}}}, kRegs, "LDA ($FE,X) @ 00 = 1234 = 99", 2, false, kNone, 0, false, true, 0x1234},
        Case{"zp,X wraps", false, 0x8000, {0xB5, 0xFF}, {{0x01, {0x07}}}, kRegs, "LDA $FF,X @ 01 = 07", 2, false, kNone, 0, false, true, 0x0001},
        Case{"zp,Y", false, 0x8000, {0xB6, 0x10}, {{0x15, {0x08}}}, kRegs, "LDX $10,Y @ 15 = 08", 2, false, kNone, 0, false, true, 0x0015},
        Case{"abs,X", false, 0x8000, {0xBD, 0xFF, 0x01}, {{0x0201, {0x44}}}, kRegs, "LDA $01FF,X @ 0201 = 44", 3, false, kNone, 0, false, true, 0x0201},
        Case{"accumulator", false, 0x8000, {0x0A}, {}, kRegs, "ASL A", 1, false, kNone, 0, false, false, 0},
        Case{"JMP (abs) page wrap", false, 0x8000, {0x6C, 0xFF, 0x02}, {{0x02FF, {0x34}}, {0x0200, {0x12}}, {0x0300, {0x56}}}, kRegs, "JMP ($02FF) = 1234", 3, false, kJump, 0x1234, false, true, 0x02FF},
        Case{"JMP abs", false, 0x8000, {0x4C, 0xF5, 0xC5}, {}, kRegs, "JMP $C5F5", 3, false, kJump, 0xC5F5, false, false, 0},
        Case{"JSR", false, 0x8000, {0x20, 0x00, 0x90}, {}, kRegs, "JSR $9000", 3, false, kCall, 0x9000, false, false, 0},
        Case{"unofficial NOP zp", false, 0x8000, {0x04, 0x10}, {{0x10, {0xAB}}}, kRegs, "NOP $10 = AB", 2, true, kNone, 0, false, true, 0x0010},
        Case{"BRK", false, 0x8000, {0x00}, {}, kRegs, "BRK", 1, false, kNone, 0, false, false, 0},
        Case{"KIL", false, 0x8000, {0x02}, {}, kRegs, "KIL", 1, true, kNone, 0, false, false, 0},
        Case{"BNE taken with Z clear", false, 0xC000, {0xD0, 0xFE}, {}, kRegs, "BNE $C000", 2, false, kBranch, 0xC000, true, false, 0},
        Case{"BNE not taken with Z set", false, 0xC000, {0xD0, 0x10}, {}, kZeroSet, "BNE $C012", 2, false, kBranch, 0xC012, false, false, 0},
        Case{"BEQ taken with Z set", false, 0xC000, {0xF0, 0x80}, {}, kZeroSet, "BEQ $BF82", 2, false, kBranch, 0xBF82, true, false, 0},
        Case{"BCC taken with C clear", false, 0xC000, {0x90, 0x00}, {}, kRegs, "BCC $C002", 2, false, kBranch, 0xC002, true, false, 0},
        Case{"STA is no data read", false, 0x8000, {0x8D, 0x00, 0x02}, {}, kRegs, "STA $0200 = 00", 3, false, kNone, 0, false, false, 0},
        Case{"INC reads data", false, 0x8000, {0xEE, 0x00, 0x02}, {}, kRegs, "INC $0200 = 00", 3, false, kNone, 0, false, true, 0x0200},
        Case{"SHX is a store", false, 0x8000, {0x9E, 0x00, 0x02}, {}, kRegs, "SHX $0200,Y @ 0205 = 00", 3, true, kNone, 0, false, false, 0},
        Case{"unofficial SBC", false, 0x8000, {0xEB, 0x01}, {}, kRegs, "SBC #$01", 2, true, kNone, 0, false, false, 0},
        Case{"ISB abs,Y", false, 0x8000, {0xFB, 0x00, 0x03}, {}, kRegs, "ISB $0300,Y @ 0305 = 00", 3, true, kNone, 0, false, true, 0x0305},
        Case{"operands wrap at $FFFF", false, 0xFFFF, {0xA9}, {{0x0000, {0x07}}}, kRegs, "LDA #$07", 2, false, kNone, 0, false, false, 0},
        Case{"NMOS $1A", false, 0x8000, {0x1A}, {}, kRegs, "NOP", 1, true, kNone, 0, false, false, 0},
        Case{"NMOS $B2", false, 0x8000, {0xB2, 0x10}, {}, kRegs, "KIL", 1, true, kNone, 0, false, false, 0}),
    caseName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cmos, Disassembler,
    ::testing::Values(
        Case{"INC A", true, 0x8000, {0x1A}, {}, kRegs, "INC A", 1, false, kNone, 0, false, false, 0},
        Case{"DEC A", true, 0x8000, {0x3A}, {}, kRegs, "DEC A", 1, false, kNone, 0, false, false, 0},
        Case{"(zp)", true, 0x8000, {0xB2, 0x10}, {{0x10, {0x00, 0xC0}}, {0xC000, {0x66}}}, kRegs, "LDA ($10) = C000 = 66", 2, false, kNone, 0, false, true, 0xC000},
        Case{"STA (zp) is a store", true, 0x8000, {0x92, 0x10}, {{0x10, {0x00, 0xC0}}}, kRegs, "STA ($10) = C000 = 00", 2, false, kNone, 0, false, false, 0},
        Case{"JMP (abs,X)", true, 0x8000, {0x7C, 0x00, 0x10}, {{0x1002, {0x78, 0x56}}}, kRegs, "JMP ($1000,X) = 5678", 3, false, kJump, 0x5678, false, true, 0x1002},
        Case{"JMP (abs) carries", true, 0x8000, {0x6C, 0xFF, 0x02}, {{0x02FF, {0x34}}, {0x0200, {0x12}}, {0x0300, {0x56}}}, kRegs, "JMP ($02FF) = 5634", 3, false, kJump, 0x5634, false, true, 0x02FF},
        Case{"BRA always taken", true, 0xC000, {0x80, 0x05}, {}, kZeroSet, "BRA $C007", 2, false, kBranch, 0xC007, true, false, 0},
        Case{"BIT #", true, 0x8000, {0x89, 0x40}, {}, kRegs, "BIT #$40", 2, false, kNone, 0, false, false, 0},
        Case{"BIT abs,X", true, 0x8000, {0x3C, 0x00, 0x02}, {}, kRegs, "BIT $0200,X @ 0202 = 00", 3, false, kNone, 0, false, true, 0x0202},
        Case{"STZ is a store", true, 0x8000, {0x9C, 0x00, 0x02}, {}, kRegs, "STZ $0200 = 00", 3, false, kNone, 0, false, false, 0},
        Case{"STZ zp,X", true, 0x8000, {0x74, 0x10}, {}, kRegs, "STZ $10,X @ 12 = 00", 2, false, kNone, 0, false, false, 0},
        Case{"TSB reads data", true, 0x8000, {0x04, 0x10}, {}, kRegs, "TSB $10 = 00", 2, false, kNone, 0, false, true, 0x0010},
        Case{"TRB abs", true, 0x8000, {0x1C, 0x00, 0x02}, {}, kRegs, "TRB $0200 = 00", 3, false, kNone, 0, false, true, 0x0200},
        Case{"PHX", true, 0x8000, {0xDA}, {}, kRegs, "PHX", 1, false, kNone, 0, false, false, 0},
        Case{"PLY", true, 0x8000, {0x7A}, {}, kRegs, "PLY", 1, false, kNone, 0, false, false, 0},
        Case{"one-byte NOP", true, 0x8000, {0x03}, {}, kRegs, "NOP", 1, true, kNone, 0, false, false, 0},
        Case{"bit-operation column is a one-byte NOP", true, 0x8000, {0x0F, 0x10, 0x20}, {}, kRegs, "NOP", 1, true, kNone, 0, false, false, 0},
        Case{"two-byte NOP", true, 0x8000, {0x02, 0x10}, {}, kRegs, "NOP #$10", 2, true, kNone, 0, false, false, 0},
        Case{"eight-cycle NOP", true, 0x8000, {0x5C, 0x34, 0x12}, {}, kRegs, "NOP $1234", 3, true, kNone, 0, false, false, 0},
        Case{"three-byte NOP abs", true, 0x8000, {0xDC, 0x34, 0x12}, {}, kRegs, "NOP $1234 = 00", 3, true, kNone, 0, false, true, 0x1234},
        Case{"official NOP", true, 0x8000, {0xEA}, {}, kRegs, "NOP", 1, false, kNone, 0, false, false, 0}),
    caseName);
// clang-format on

// With the 65C02 table the walk through CMOS-only opcodes stays on instruction boundaries.
TEST(DisassemblerWalk, CmosOnlyOpcodesKeepLengthsRight) {
  Memory memory;
  const std::vector<std::uint8_t> code = {0xDA, 0x5A, 0xB2, 0x10, 0x7A, 0xFA,
                                          0x80, 0x02, 0x1A, 0xA9, 0x01};
  memory.put(0x8000, code);
  const std::vector<std::string> expected = {
      "PHX", "PHY", "LDA ($10) = 0000 = 00", "PLY", "PLX", "BRA $800A", "INC A", "LDA #$01"};
  std::uint16_t pc = 0x8000;
  for (const std::string& text : expected) {
    const DecodedInstruction d = disassemble6502(pc, kRegs, memory, true, true);
    ASSERT_EQ(d.text.view(), text) << "at " << shared::hexAddress(pc);
    pc = static_cast<std::uint16_t>(pc + d.length);
  }
  EXPECT_EQ(pc, 0x8000 + code.size());
}

TEST(DisassemblerWalk, EveryOpcodeHasALengthAndAText) {
  Memory memory;
  for (bool cmos : {false, true}) {
    for (int op = 0; op < 256; ++op) {
      memory.put(0x8000, {static_cast<std::uint8_t>(op), 0x10, 0x20});
      const DecodedInstruction d = disassemble6502(0x8000, kRegs, memory, true, cmos);
      EXPECT_GE(d.length, 1) << "opcode " << op;
      EXPECT_LE(d.length, 3) << "opcode " << op;
      EXPECT_FALSE(d.text.empty()) << "opcode " << op;
      EXPECT_EQ(d.text.view().substr(0, 3), mnemonic6502(static_cast<std::uint8_t>(op), cmos));
    }
  }
}

}  // namespace
}  // namespace velbra::logic::machine_debug
