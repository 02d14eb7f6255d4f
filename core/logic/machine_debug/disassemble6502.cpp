// The 6502 disassembler: one table row per opcode for the NMOS chip (undocumented opcodes
// included) and one for the 65C02, so that lengths stay right after CMOS-only opcodes.

#include "logic/machine_debug/disassemble6502.hpp"

#include <cstdio>
#include <cstring>

namespace velbra::logic::machine_debug {

namespace {

enum Mode : std::uint8_t {
  kImplied,
  kAccumulator,
  kImmediate,
  kZeroPage,
  kZeroPageX,
  kZeroPageY,
  kAbsolute,
  kAbsoluteX,
  kAbsoluteY,
  kIndirect,
  kIndexedIndirect,
  kIndirectIndexed,
  kRelative,
  kZeroPageIndirect,         // 65C02 (zp)
  kAbsoluteIndexedIndirect,  // 65C02 JMP (abs,X)
  kNop8,                     // 65C02 $5C: three bytes, reads no operand address
};

struct Row {
  const char* mnemonic;
  Mode mode;
  bool unofficial;
};

using Table = std::array<Row, 256>;

// clang-format off
constexpr Table kNmosRows = {{
    /* 0x */ {"BRK", kImplied, false}, {"ORA", kIndexedIndirect, false}, {"KIL", kImplied, true}, {"SLO", kIndexedIndirect, true}, {"NOP", kZeroPage, true}, {"ORA", kZeroPage, false}, {"ASL", kZeroPage, false}, {"SLO", kZeroPage, true}, {"PHP", kImplied, false}, {"ORA", kImmediate, false}, {"ASL", kAccumulator, false}, {"ANC", kImmediate, true}, {"NOP", kAbsolute, true}, {"ORA", kAbsolute, false}, {"ASL", kAbsolute, false}, {"SLO", kAbsolute, true},
    /* 1x */ {"BPL", kRelative, false}, {"ORA", kIndirectIndexed, false}, {"KIL", kImplied, true}, {"SLO", kIndirectIndexed, true}, {"NOP", kZeroPageX, true}, {"ORA", kZeroPageX, false}, {"ASL", kZeroPageX, false}, {"SLO", kZeroPageX, true}, {"CLC", kImplied, false}, {"ORA", kAbsoluteY, false}, {"NOP", kImplied, true}, {"SLO", kAbsoluteY, true}, {"NOP", kAbsoluteX, true}, {"ORA", kAbsoluteX, false}, {"ASL", kAbsoluteX, false}, {"SLO", kAbsoluteX, true},
    /* 2x */ {"JSR", kAbsolute, false}, {"AND", kIndexedIndirect, false}, {"KIL", kImplied, true}, {"RLA", kIndexedIndirect, true}, {"BIT", kZeroPage, false}, {"AND", kZeroPage, false}, {"ROL", kZeroPage, false}, {"RLA", kZeroPage, true}, {"PLP", kImplied, false}, {"AND", kImmediate, false}, {"ROL", kAccumulator, false}, {"ANC", kImmediate, true}, {"BIT", kAbsolute, false}, {"AND", kAbsolute, false}, {"ROL", kAbsolute, false}, {"RLA", kAbsolute, true},
    /* 3x */ {"BMI", kRelative, false}, {"AND", kIndirectIndexed, false}, {"KIL", kImplied, true}, {"RLA", kIndirectIndexed, true}, {"NOP", kZeroPageX, true}, {"AND", kZeroPageX, false}, {"ROL", kZeroPageX, false}, {"RLA", kZeroPageX, true}, {"SEC", kImplied, false}, {"AND", kAbsoluteY, false}, {"NOP", kImplied, true}, {"RLA", kAbsoluteY, true}, {"NOP", kAbsoluteX, true}, {"AND", kAbsoluteX, false}, {"ROL", kAbsoluteX, false}, {"RLA", kAbsoluteX, true},
    /* 4x */ {"RTI", kImplied, false}, {"EOR", kIndexedIndirect, false}, {"KIL", kImplied, true}, {"SRE", kIndexedIndirect, true}, {"NOP", kZeroPage, true}, {"EOR", kZeroPage, false}, {"LSR", kZeroPage, false}, {"SRE", kZeroPage, true}, {"PHA", kImplied, false}, {"EOR", kImmediate, false}, {"LSR", kAccumulator, false}, {"ALR", kImmediate, true}, {"JMP", kAbsolute, false}, {"EOR", kAbsolute, false}, {"LSR", kAbsolute, false}, {"SRE", kAbsolute, true},
    /* 5x */ {"BVC", kRelative, false}, {"EOR", kIndirectIndexed, false}, {"KIL", kImplied, true}, {"SRE", kIndirectIndexed, true}, {"NOP", kZeroPageX, true}, {"EOR", kZeroPageX, false}, {"LSR", kZeroPageX, false}, {"SRE", kZeroPageX, true}, {"CLI", kImplied, false}, {"EOR", kAbsoluteY, false}, {"NOP", kImplied, true}, {"SRE", kAbsoluteY, true}, {"NOP", kAbsoluteX, true}, {"EOR", kAbsoluteX, false}, {"LSR", kAbsoluteX, false}, {"SRE", kAbsoluteX, true},
    /* 6x */ {"RTS", kImplied, false}, {"ADC", kIndexedIndirect, false}, {"KIL", kImplied, true}, {"RRA", kIndexedIndirect, true}, {"NOP", kZeroPage, true}, {"ADC", kZeroPage, false}, {"ROR", kZeroPage, false}, {"RRA", kZeroPage, true}, {"PLA", kImplied, false}, {"ADC", kImmediate, false}, {"ROR", kAccumulator, false}, {"ARR", kImmediate, true}, {"JMP", kIndirect, false}, {"ADC", kAbsolute, false}, {"ROR", kAbsolute, false}, {"RRA", kAbsolute, true},
    /* 7x */ {"BVS", kRelative, false}, {"ADC", kIndirectIndexed, false}, {"KIL", kImplied, true}, {"RRA", kIndirectIndexed, true}, {"NOP", kZeroPageX, true}, {"ADC", kZeroPageX, false}, {"ROR", kZeroPageX, false}, {"RRA", kZeroPageX, true}, {"SEI", kImplied, false}, {"ADC", kAbsoluteY, false}, {"NOP", kImplied, true}, {"RRA", kAbsoluteY, true}, {"NOP", kAbsoluteX, true}, {"ADC", kAbsoluteX, false}, {"ROR", kAbsoluteX, false}, {"RRA", kAbsoluteX, true},
    /* 8x */ {"NOP", kImmediate, true}, {"STA", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"SAX", kIndexedIndirect, true}, {"STY", kZeroPage, false}, {"STA", kZeroPage, false}, {"STX", kZeroPage, false}, {"SAX", kZeroPage, true}, {"DEY", kImplied, false}, {"NOP", kImmediate, true}, {"TXA", kImplied, false}, {"XAA", kImmediate, true}, {"STY", kAbsolute, false}, {"STA", kAbsolute, false}, {"STX", kAbsolute, false}, {"SAX", kAbsolute, true},
    /* 9x */ {"BCC", kRelative, false}, {"STA", kIndirectIndexed, false}, {"KIL", kImplied, true}, {"AHX", kIndirectIndexed, true}, {"STY", kZeroPageX, false}, {"STA", kZeroPageX, false}, {"STX", kZeroPageY, false}, {"SAX", kZeroPageY, true}, {"TYA", kImplied, false}, {"STA", kAbsoluteY, false}, {"TXS", kImplied, false}, {"TAS", kAbsoluteY, true}, {"SHY", kAbsoluteX, true}, {"STA", kAbsoluteX, false}, {"SHX", kAbsoluteY, true}, {"AHX", kAbsoluteY, true},
    /* Ax */ {"LDY", kImmediate, false}, {"LDA", kIndexedIndirect, false}, {"LDX", kImmediate, false}, {"LAX", kIndexedIndirect, true}, {"LDY", kZeroPage, false}, {"LDA", kZeroPage, false}, {"LDX", kZeroPage, false}, {"LAX", kZeroPage, true}, {"TAY", kImplied, false}, {"LDA", kImmediate, false}, {"TAX", kImplied, false}, {"LAX", kImmediate, true}, {"LDY", kAbsolute, false}, {"LDA", kAbsolute, false}, {"LDX", kAbsolute, false}, {"LAX", kAbsolute, true},
    /* Bx */ {"BCS", kRelative, false}, {"LDA", kIndirectIndexed, false}, {"KIL", kImplied, true}, {"LAX", kIndirectIndexed, true}, {"LDY", kZeroPageX, false}, {"LDA", kZeroPageX, false}, {"LDX", kZeroPageY, false}, {"LAX", kZeroPageY, true}, {"CLV", kImplied, false}, {"LDA", kAbsoluteY, false}, {"TSX", kImplied, false}, {"LAS", kAbsoluteY, true}, {"LDY", kAbsoluteX, false}, {"LDA", kAbsoluteX, false}, {"LDX", kAbsoluteY, false}, {"LAX", kAbsoluteY, true},
    /* Cx */ {"CPY", kImmediate, false}, {"CMP", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"DCP", kIndexedIndirect, true}, {"CPY", kZeroPage, false}, {"CMP", kZeroPage, false}, {"DEC", kZeroPage, false}, {"DCP", kZeroPage, true}, {"INY", kImplied, false}, {"CMP", kImmediate, false}, {"DEX", kImplied, false}, {"AXS", kImmediate, true}, {"CPY", kAbsolute, false}, {"CMP", kAbsolute, false}, {"DEC", kAbsolute, false}, {"DCP", kAbsolute, true},
    /* Dx */ {"BNE", kRelative, false}, {"CMP", kIndirectIndexed, false}, {"KIL", kImplied, true}, {"DCP", kIndirectIndexed, true}, {"NOP", kZeroPageX, true}, {"CMP", kZeroPageX, false}, {"DEC", kZeroPageX, false}, {"DCP", kZeroPageX, true}, {"CLD", kImplied, false}, {"CMP", kAbsoluteY, false}, {"NOP", kImplied, true}, {"DCP", kAbsoluteY, true}, {"NOP", kAbsoluteX, true}, {"CMP", kAbsoluteX, false}, {"DEC", kAbsoluteX, false}, {"DCP", kAbsoluteX, true},
    /* Ex */ {"CPX", kImmediate, false}, {"SBC", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"ISB", kIndexedIndirect, true}, {"CPX", kZeroPage, false}, {"SBC", kZeroPage, false}, {"INC", kZeroPage, false}, {"ISB", kZeroPage, true}, {"INX", kImplied, false}, {"SBC", kImmediate, false}, {"NOP", kImplied, false}, {"SBC", kImmediate, true}, {"CPX", kAbsolute, false}, {"SBC", kAbsolute, false}, {"INC", kAbsolute, false}, {"ISB", kAbsolute, true},
    /* Fx */ {"BEQ", kRelative, false}, {"SBC", kIndirectIndexed, false}, {"KIL", kImplied, true}, {"ISB", kIndirectIndexed, true}, {"NOP", kZeroPageX, true}, {"SBC", kZeroPageX, false}, {"INC", kZeroPageX, false}, {"ISB", kZeroPageX, true}, {"SED", kImplied, false}, {"SBC", kAbsoluteY, false}, {"NOP", kImplied, true}, {"ISB", kAbsoluteY, true}, {"NOP", kAbsoluteX, true}, {"SBC", kAbsoluteX, false}, {"INC", kAbsoluteX, false}, {"ISB", kAbsoluteX, true},
}};

constexpr Table kCmosRows = {{
    /* 0x */ {"BRK", kImplied, false}, {"ORA", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"NOP", kImplied, true}, {"TSB", kZeroPage, false}, {"ORA", kZeroPage, false}, {"ASL", kZeroPage, false}, {"NOP", kImplied, true}, {"PHP", kImplied, false}, {"ORA", kImmediate, false}, {"ASL", kAccumulator, false}, {"NOP", kImplied, true}, {"TSB", kAbsolute, false}, {"ORA", kAbsolute, false}, {"ASL", kAbsolute, false}, {"NOP", kImplied, true},
    /* 1x */ {"BPL", kRelative, false}, {"ORA", kIndirectIndexed, false}, {"ORA", kZeroPageIndirect, false}, {"NOP", kImplied, true}, {"TRB", kZeroPage, false}, {"ORA", kZeroPageX, false}, {"ASL", kZeroPageX, false}, {"NOP", kImplied, true}, {"CLC", kImplied, false}, {"ORA", kAbsoluteY, false}, {"INC", kAccumulator, false}, {"NOP", kImplied, true}, {"TRB", kAbsolute, false}, {"ORA", kAbsoluteX, false}, {"ASL", kAbsoluteX, false}, {"NOP", kImplied, true},
    /* 2x */ {"JSR", kAbsolute, false}, {"AND", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"NOP", kImplied, true}, {"BIT", kZeroPage, false}, {"AND", kZeroPage, false}, {"ROL", kZeroPage, false}, {"NOP", kImplied, true}, {"PLP", kImplied, false}, {"AND", kImmediate, false}, {"ROL", kAccumulator, false}, {"NOP", kImplied, true}, {"BIT", kAbsolute, false}, {"AND", kAbsolute, false}, {"ROL", kAbsolute, false}, {"NOP", kImplied, true},
    /* 3x */ {"BMI", kRelative, false}, {"AND", kIndirectIndexed, false}, {"AND", kZeroPageIndirect, false}, {"NOP", kImplied, true}, {"BIT", kZeroPageX, false}, {"AND", kZeroPageX, false}, {"ROL", kZeroPageX, false}, {"NOP", kImplied, true}, {"SEC", kImplied, false}, {"AND", kAbsoluteY, false}, {"DEC", kAccumulator, false}, {"NOP", kImplied, true}, {"BIT", kAbsoluteX, false}, {"AND", kAbsoluteX, false}, {"ROL", kAbsoluteX, false}, {"NOP", kImplied, true},
    /* 4x */ {"RTI", kImplied, false}, {"EOR", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"NOP", kImplied, true}, {"NOP", kZeroPage, true}, {"EOR", kZeroPage, false}, {"LSR", kZeroPage, false}, {"NOP", kImplied, true}, {"PHA", kImplied, false}, {"EOR", kImmediate, false}, {"LSR", kAccumulator, false}, {"NOP", kImplied, true}, {"JMP", kAbsolute, false}, {"EOR", kAbsolute, false}, {"LSR", kAbsolute, false}, {"NOP", kImplied, true},
    /* 5x */ {"BVC", kRelative, false}, {"EOR", kIndirectIndexed, false}, {"EOR", kZeroPageIndirect, false}, {"NOP", kImplied, true}, {"NOP", kZeroPageX, true}, {"EOR", kZeroPageX, false}, {"LSR", kZeroPageX, false}, {"NOP", kImplied, true}, {"CLI", kImplied, false}, {"EOR", kAbsoluteY, false}, {"PHY", kImplied, false}, {"NOP", kImplied, true}, {"NOP", kNop8, true}, {"EOR", kAbsoluteX, false}, {"LSR", kAbsoluteX, false}, {"NOP", kImplied, true},
    /* 6x */ {"RTS", kImplied, false}, {"ADC", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"NOP", kImplied, true}, {"STZ", kZeroPage, false}, {"ADC", kZeroPage, false}, {"ROR", kZeroPage, false}, {"NOP", kImplied, true}, {"PLA", kImplied, false}, {"ADC", kImmediate, false}, {"ROR", kAccumulator, false}, {"NOP", kImplied, true}, {"JMP", kIndirect, false}, {"ADC", kAbsolute, false}, {"ROR", kAbsolute, false}, {"NOP", kImplied, true},
    /* 7x */ {"BVS", kRelative, false}, {"ADC", kIndirectIndexed, false}, {"ADC", kZeroPageIndirect, false}, {"NOP", kImplied, true}, {"STZ", kZeroPageX, false}, {"ADC", kZeroPageX, false}, {"ROR", kZeroPageX, false}, {"NOP", kImplied, true}, {"SEI", kImplied, false}, {"ADC", kAbsoluteY, false}, {"PLY", kImplied, false}, {"NOP", kImplied, true}, {"JMP", kAbsoluteIndexedIndirect, false}, {"ADC", kAbsoluteX, false}, {"ROR", kAbsoluteX, false}, {"NOP", kImplied, true},
    /* 8x */ {"BRA", kRelative, false}, {"STA", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"NOP", kImplied, true}, {"STY", kZeroPage, false}, {"STA", kZeroPage, false}, {"STX", kZeroPage, false}, {"NOP", kImplied, true}, {"DEY", kImplied, false}, {"BIT", kImmediate, false}, {"TXA", kImplied, false}, {"NOP", kImplied, true}, {"STY", kAbsolute, false}, {"STA", kAbsolute, false}, {"STX", kAbsolute, false}, {"NOP", kImplied, true},
    /* 9x */ {"BCC", kRelative, false}, {"STA", kIndirectIndexed, false}, {"STA", kZeroPageIndirect, false}, {"NOP", kImplied, true}, {"STY", kZeroPageX, false}, {"STA", kZeroPageX, false}, {"STX", kZeroPageY, false}, {"NOP", kImplied, true}, {"TYA", kImplied, false}, {"STA", kAbsoluteY, false}, {"TXS", kImplied, false}, {"NOP", kImplied, true}, {"STZ", kAbsolute, false}, {"STA", kAbsoluteX, false}, {"STZ", kAbsoluteX, false}, {"NOP", kImplied, true},
    /* Ax */ {"LDY", kImmediate, false}, {"LDA", kIndexedIndirect, false}, {"LDX", kImmediate, false}, {"NOP", kImplied, true}, {"LDY", kZeroPage, false}, {"LDA", kZeroPage, false}, {"LDX", kZeroPage, false}, {"NOP", kImplied, true}, {"TAY", kImplied, false}, {"LDA", kImmediate, false}, {"TAX", kImplied, false}, {"NOP", kImplied, true}, {"LDY", kAbsolute, false}, {"LDA", kAbsolute, false}, {"LDX", kAbsolute, false}, {"NOP", kImplied, true},
    /* Bx */ {"BCS", kRelative, false}, {"LDA", kIndirectIndexed, false}, {"LDA", kZeroPageIndirect, false}, {"NOP", kImplied, true}, {"LDY", kZeroPageX, false}, {"LDA", kZeroPageX, false}, {"LDX", kZeroPageY, false}, {"NOP", kImplied, true}, {"CLV", kImplied, false}, {"LDA", kAbsoluteY, false}, {"TSX", kImplied, false}, {"NOP", kImplied, true}, {"LDY", kAbsoluteX, false}, {"LDA", kAbsoluteX, false}, {"LDX", kAbsoluteY, false}, {"NOP", kImplied, true},
    /* Cx */ {"CPY", kImmediate, false}, {"CMP", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"NOP", kImplied, true}, {"CPY", kZeroPage, false}, {"CMP", kZeroPage, false}, {"DEC", kZeroPage, false}, {"NOP", kImplied, true}, {"INY", kImplied, false}, {"CMP", kImmediate, false}, {"DEX", kImplied, false}, {"NOP", kImplied, true}, {"CPY", kAbsolute, false}, {"CMP", kAbsolute, false}, {"DEC", kAbsolute, false}, {"NOP", kImplied, true},
    /* Dx */ {"BNE", kRelative, false}, {"CMP", kIndirectIndexed, false}, {"CMP", kZeroPageIndirect, false}, {"NOP", kImplied, true}, {"NOP", kZeroPageX, true}, {"CMP", kZeroPageX, false}, {"DEC", kZeroPageX, false}, {"NOP", kImplied, true}, {"CLD", kImplied, false}, {"CMP", kAbsoluteY, false}, {"PHX", kImplied, false}, {"NOP", kImplied, true}, {"NOP", kAbsolute, true}, {"CMP", kAbsoluteX, false}, {"DEC", kAbsoluteX, false}, {"NOP", kImplied, true},
    /* Ex */ {"CPX", kImmediate, false}, {"SBC", kIndexedIndirect, false}, {"NOP", kImmediate, true}, {"NOP", kImplied, true}, {"CPX", kZeroPage, false}, {"SBC", kZeroPage, false}, {"INC", kZeroPage, false}, {"NOP", kImplied, true}, {"INX", kImplied, false}, {"SBC", kImmediate, false}, {"NOP", kImplied, false}, {"NOP", kImplied, true}, {"CPX", kAbsolute, false}, {"SBC", kAbsolute, false}, {"INC", kAbsolute, false}, {"NOP", kImplied, true},
    /* Fx */ {"BEQ", kRelative, false}, {"SBC", kIndirectIndexed, false}, {"SBC", kZeroPageIndirect, false}, {"NOP", kImplied, true}, {"NOP", kZeroPageX, true}, {"SBC", kZeroPageX, false}, {"INC", kZeroPageX, false}, {"NOP", kImplied, true}, {"SED", kImplied, false}, {"SBC", kAbsoluteY, false}, {"PLX", kImplied, false}, {"NOP", kImplied, true}, {"NOP", kAbsolute, true}, {"SBC", kAbsoluteX, false}, {"INC", kAbsoluteX, false}, {"NOP", kImplied, true},
}};
// clang-format on

constexpr std::uint8_t lengthOf(Mode mode) {
  switch (mode) {
    case kImplied:
    case kAccumulator:
      return 1;
    case kAbsolute:
    case kAbsoluteX:
    case kAbsoluteY:
    case kIndirect:
    case kAbsoluteIndexedIndirect:
    case kNop8:
      return 3;
    default:
      return 2;
  }
}

bool isStore(std::string_view mnemonic) {
  return mnemonic == "STA" || mnemonic == "STX" || mnemonic == "STY" || mnemonic == "STZ" ||
         mnemonic == "SAX" || mnemonic == "AHX" || mnemonic == "SHX" || mnemonic == "SHY" ||
         mnemonic == "TAS";
}

// Bits 7-6 of a branch opcode pick the flag (N, V, C, Z), bit 5 the value that takes it.
bool branchTaken(std::uint8_t opcode, std::uint8_t p, bool cmos) {
  if (cmos && opcode == 0x80) return true;  // BRA
  static constexpr std::uint8_t kFlags[4] = {0x80, 0x40, 0x01, 0x02};
  const bool flag = (p & kFlags[opcode >> 6]) != 0;
  return flag == ((opcode & 0x20) != 0);
}

}  // namespace

void InstructionText::assign(const char* text, std::size_t size) {
  size_ = size < kCapacity ? size : kCapacity;
  std::memcpy(chars_.data(), text, size_);
}

std::string_view mnemonic6502(std::uint8_t opcode, bool cmos) {
  return (cmos ? kCmosRows : kNmosRows)[opcode].mnemonic;
}

DecodedInstruction disassemble6502(std::uint16_t address,
                                   const contracts::hardware::CpuRegisters& registers,
                                   PeekFunction peek, bool textMode, bool cmos) {
  const std::uint8_t opcode = peek(address);
  const Row& row = (cmos ? kCmosRows : kNmosRows)[opcode];
  DecodedInstruction out;
  out.length = lengthOf(row.mode);
  out.unofficial = row.unofficial;

  const std::uint8_t b = out.length >= 2 ? peek(static_cast<std::uint16_t>(address + 1)) : 0;
  const std::uint8_t b2 = out.length == 3 ? peek(static_cast<std::uint16_t>(address + 2)) : 0;
  const auto w = static_cast<std::uint16_t>(b | (b2 << 8));
  const auto word = [&](std::uint16_t low, std::uint16_t high) {
    return static_cast<std::uint16_t>(peek(low) | (peek(high) << 8));
  };
  const std::string_view name = row.mnemonic;
  const bool jump = name == "JMP";
  const bool call = name == "JSR";

  char buffer[InstructionText::kCapacity];
  int size = 0;
  const char* m = row.mnemonic;
  std::uint16_t ea = 0;
  bool data = false;

  switch (row.mode) {
    case kImplied:
      if (textMode) size = std::snprintf(buffer, sizeof buffer, "%s", m);
      break;
    case kAccumulator:
      if (textMode) size = std::snprintf(buffer, sizeof buffer, "%s A", m);
      break;
    case kImmediate:
      if (textMode) size = std::snprintf(buffer, sizeof buffer, "%s #$%02X", m, b);
      break;
    case kZeroPage:
      ea = b;
      data = true;
      if (textMode) size = std::snprintf(buffer, sizeof buffer, "%s $%02X = %02X", m, b, peek(ea));
      break;
    case kZeroPageX:
    case kZeroPageY: {
      const bool byX = row.mode == kZeroPageX;
      ea = static_cast<std::uint8_t>(b + (byX ? registers.x : registers.y));
      data = true;
      if (textMode) {
        size = std::snprintf(buffer, sizeof buffer, "%s $%02X,%c @ %02X = %02X", m, b,
                             byX ? 'X' : 'Y', ea, peek(ea));
      }
      break;
    }
    case kAbsolute:
      if (jump || call) {
        out.flow = jump ? FlowKind::kJump : FlowKind::kCall;
        out.flowTarget = w;
        if (textMode) size = std::snprintf(buffer, sizeof buffer, "%s $%04X", m, w);
      } else {
        ea = w;
        data = true;
        if (textMode)
          size = std::snprintf(buffer, sizeof buffer, "%s $%04X = %02X", m, w, peek(ea));
      }
      break;
    case kAbsoluteX:
    case kAbsoluteY: {
      const bool byX = row.mode == kAbsoluteX;
      ea = static_cast<std::uint16_t>(w + (byX ? registers.x : registers.y));
      data = true;
      if (textMode) {
        size = std::snprintf(buffer, sizeof buffer, "%s $%04X,%c @ %04X = %02X", m, w,
                             byX ? 'X' : 'Y', ea, peek(ea));
      }
      break;
    }
    case kIndirect: {
      // The NMOS chip takes the high byte from the start of the same page; the 65C02 carries.
      const auto high = cmos ? static_cast<std::uint16_t>(w + 1)
                             : static_cast<std::uint16_t>((w & 0xFF00) | ((b + 1) & 0xFF));
      out.flow = FlowKind::kJump;
      out.flowTarget = word(w, high);
      out.dataAddress = w;
      out.readsData = true;  // the pointer is read as data
      if (textMode) {
        size = std::snprintf(buffer, sizeof buffer, "%s ($%04X) = %04X", m, w, out.flowTarget);
      }
      break;
    }
    case kAbsoluteIndexedIndirect: {
      const auto pointer = static_cast<std::uint16_t>(w + registers.x);
      out.flow = FlowKind::kJump;
      out.flowTarget = word(pointer, static_cast<std::uint16_t>(pointer + 1));
      out.dataAddress = pointer;
      out.readsData = true;
      if (textMode) {
        size = std::snprintf(buffer, sizeof buffer, "%s ($%04X,X) = %04X", m, w, out.flowTarget);
      }
      break;
    }
    case kIndexedIndirect: {
      const auto pointer = static_cast<std::uint8_t>(b + registers.x);
      ea = word(pointer, static_cast<std::uint8_t>(pointer + 1));
      data = true;
      if (textMode) {
        size = std::snprintf(buffer, sizeof buffer, "%s ($%02X,X) @ %02X = %04X = %02X", m, b,
                             pointer, ea, peek(ea));
      }
      break;
    }
    case kIndirectIndexed: {
      const std::uint16_t base = word(b, static_cast<std::uint8_t>(b + 1));
      ea = static_cast<std::uint16_t>(base + registers.y);
      data = true;
      if (textMode) {
        size = std::snprintf(buffer, sizeof buffer, "%s ($%02X),Y = %04X @ %04X = %02X", m, b, base,
                             ea, peek(ea));
      }
      break;
    }
    case kZeroPageIndirect:
      ea = word(b, static_cast<std::uint8_t>(b + 1));
      data = true;
      if (textMode) {
        size = std::snprintf(buffer, sizeof buffer, "%s ($%02X) = %04X = %02X", m, b, ea, peek(ea));
      }
      break;
    case kRelative:
      out.flow = FlowKind::kBranch;
      out.flowTarget = static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(b));
      out.taken = branchTaken(opcode, registers.p, cmos);
      if (textMode) size = std::snprintf(buffer, sizeof buffer, "%s $%04X", m, out.flowTarget);
      break;
    case kNop8:
      if (textMode) size = std::snprintf(buffer, sizeof buffer, "%s $%04X", m, w);
      break;
  }

  if (data && !isStore(name)) {
    out.dataAddress = ea;
    out.readsData = true;
  }
  if (textMode && size > 0) out.text.assign(buffer, static_cast<std::size_t>(size));
  return out;
}

}  // namespace velbra::logic::machine_debug
