/*
 * Turns an opcode byte into an operation and an addressing mode by plain array lookup, with no
 * decoding logic at run time. The enums supply the two vocabularies, a small constexpr helper
 * pairs them, and the pairs are laid out in opcode order as sixteen rows of sixteen. The row is
 * the high nibble and the column the low nibble, so position alone ties an entry to its opcode.
 * The tables sit in a detail namespace and are reached through two references at the end. The data
 * is constant, so lookups share no mutable state and need no set-up call.
 */
#pragma once
// The two decode tables of the 6502 core: NMOS (with the undocumented opcodes) and the 65C02
// (without its bit-manipulation instructions). Each opcode is an operation and an addressing
// mode; the bus sequence follows from the pair (see instructions.hpp).

#include <array>
#include <cstdint>

namespace velbra::logic::hardware::cpu6502 {

// Documented mnemonics in alphabetical order, then the undocumented NMOS operations, then the
// 65C02 additions (BIT_IMM is the immediate BIT that touches only Z).
// clang-format off
enum class Operation : std::uint8_t {
  // An operation names what is done, not where the operand comes from, so one enumerator serves
  // several opcodes: ASL covers both the accumulator form at 0x0A and the memory form at 0x06.
  // Values are implicit, counted from ADC = 0, so inserting a name renumbers those after it. The
  // tables refer to names and are unaffected by that.
  ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC, CLD, CLI, CLV, CMP, CPX,
  // DEC and INC take memory modes in the NMOS table, while the 65C02 table also pairs them with
  // kAccumulator, at 0x3A and 0x1A.
  CPY, DEC, DEX, DEY, EOR, INC, INX, INY, JMP, JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA,
  PLP, ROL, ROR, RTI, RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
  // undocumented NMOS
  LAX, SAX, DCP, ISC, SLO, RLA, SRE, RRA, ANC, ALR, ARR, ANE, SBX, SHA, SHX, SHY, TAS, LAS, JAM,
  // 65C02
  BRA, PHX, PHY, PLX, PLY, STZ, TRB, TSB, BIT_IMM,
};
// clang-format on

enum class AddressingMode : std::uint8_t {
  // Also carries the stack and control operations such as PHA, RTS, RTI and BRK, as well as JAM.
  // The mode alone therefore doesn't fix the bus activity here; the operation has to be looked at
  // too.
  kImplied,
  // Kept apart from kImplied because the same shift and rotate operations also exist on memory,
  // and only the mode tells whether the result goes to A or back to an address.
  kAccumulator,
  // The operand is the byte after the opcode. Some NOPs use this mode too, such as 0x82 in both
  // tables, because they occupy two bytes and the program counter must step over the second.
  kImmediate,
  kZeroPage,
  // The indexed address wraps inside page zero: base $80 with X = $90 gives $10, not $0110.
  kZeroPageX,
  // Used where X is itself the data register, as in LDX and STX, and for the undocumented LAX and
  // SAX. These sit in columns whose other indexed entries use X, so the column alone doesn't
  // determine the index register.
  kZeroPageY,
  // A two-byte address, low byte first. For JMP and JSR it is the destination itself rather than
  // the location of an operand.
  kAbsolute,
  kAbsoluteX,
  // Besides its regular column it replaces kAbsoluteX for LDX at 0xBE, and in the NMOS table for
  // LAX at 0xBF, SHX at 0x9E and SHA at 0x9F.
  kAbsoluteY,
  // X is added before the pointer is read: operand $20 with X = 4 takes the address from $24 and
  // $25.
  kIndexedIndirect,          // (zp,X)
  // Y is added after the pointer is read: if $20 and $21 hold $1234 and Y = $10, the access goes
  // to $1244.
  kIndirectIndexed,          // (zp),Y
  // Both tables hold the same pair at 0x6C, although the processors differ when the pointer's low
  // byte is $FF: NMOS takes the high byte from the start of the same page, the 65C02 from the next
  // page. The entry can't express that difference.
  kIndirect,                 // (abs), JMP only
  // The offset is signed and counts from the address after the two-byte instruction, so a taken
  // branch at $1000 with offset $FE lands on $1000 again.
  kRelative,                 // branches
  // Like kIndirectIndexed but without Y. It fills column 2 of the odd rows, 0x12 to 0xF2, where
  // the NMOS table has JAM.
  kZeroPageIndirect,         // (zp), 65C02
  // X is added to the 16-bit operand before the target is read from there; used only at 0x7C.
  kAbsoluteIndexedIndirect,  // (abs,X), 65C02 JMP
  // Separate from kImplied because the regular NOP at 0xEA takes two cycles. It fills columns 3,
  // 7, B and F of the 65C02 table.
  kNop1,                     // 65C02 one-cycle, one-byte NOP
  // Used only at 0x5C. The other three-byte NOPs of the 65C02 table, 0xDC and 0xFC, use kAbsolute,
  // so timing is what sets this mode apart.
  kNop8,                     // 65C02 eight-cycle, three-byte NOP
};

// Neither half is enough alone: LDA and STA share modes but move data in opposite directions, and
// the mode also settles how many operand bytes follow the opcode.
struct DecodeEntry {
  Operation operation;
  AddressingMode mode;
};

using DecodeTable = std::array<DecodeEntry, 256>;

namespace detail {
using enum Operation;
using enum AddressingMode;
// Shortens the rows to one call per opcode. Both parameters are scoped enums, so swapped arguments
// don't compile, and constexpr lets the tables be built at compile time.
constexpr DecodeEntry E(Operation operation, AddressingMode mode) {
  return {operation, mode};
}

// clang-format off
inline constexpr DecodeTable kNmos = {{
    /* 0x */ E(BRK, kImplied), E(ORA, kIndexedIndirect), E(JAM, kImplied), E(SLO, kIndexedIndirect), E(NOP, kZeroPage), E(ORA, kZeroPage), E(ASL, kZeroPage), E(SLO, kZeroPage), E(PHP, kImplied), E(ORA, kImmediate), E(ASL, kAccumulator), E(ANC, kImmediate), E(NOP, kAbsolute), E(ORA, kAbsolute), E(ASL, kAbsolute), E(SLO, kAbsolute),
    /* 1x */ E(BPL, kRelative), E(ORA, kIndirectIndexed), E(JAM, kImplied), E(SLO, kIndirectIndexed), E(NOP, kZeroPageX), E(ORA, kZeroPageX), E(ASL, kZeroPageX), E(SLO, kZeroPageX), E(CLC, kImplied), E(ORA, kAbsoluteY), E(NOP, kImplied), E(SLO, kAbsoluteY), E(NOP, kAbsoluteX), E(ORA, kAbsoluteX), E(ASL, kAbsoluteX), E(SLO, kAbsoluteX),
    /* 2x */ E(JSR, kAbsolute), E(AND, kIndexedIndirect), E(JAM, kImplied), E(RLA, kIndexedIndirect), E(BIT, kZeroPage), E(AND, kZeroPage), E(ROL, kZeroPage), E(RLA, kZeroPage), E(PLP, kImplied), E(AND, kImmediate), E(ROL, kAccumulator), E(ANC, kImmediate), E(BIT, kAbsolute), E(AND, kAbsolute), E(ROL, kAbsolute), E(RLA, kAbsolute),
    /* 3x */ E(BMI, kRelative), E(AND, kIndirectIndexed), E(JAM, kImplied), E(RLA, kIndirectIndexed), E(NOP, kZeroPageX), E(AND, kZeroPageX), E(ROL, kZeroPageX), E(RLA, kZeroPageX), E(SEC, kImplied), E(AND, kAbsoluteY), E(NOP, kImplied), E(RLA, kAbsoluteY), E(NOP, kAbsoluteX), E(AND, kAbsoluteX), E(ROL, kAbsoluteX), E(RLA, kAbsoluteX),
    /* 4x */ E(RTI, kImplied), E(EOR, kIndexedIndirect), E(JAM, kImplied), E(SRE, kIndexedIndirect), E(NOP, kZeroPage), E(EOR, kZeroPage), E(LSR, kZeroPage), E(SRE, kZeroPage), E(PHA, kImplied), E(EOR, kImmediate), E(LSR, kAccumulator), E(ALR, kImmediate), E(JMP, kAbsolute), E(EOR, kAbsolute), E(LSR, kAbsolute), E(SRE, kAbsolute),
    /* 5x */ E(BVC, kRelative), E(EOR, kIndirectIndexed), E(JAM, kImplied), E(SRE, kIndirectIndexed), E(NOP, kZeroPageX), E(EOR, kZeroPageX), E(LSR, kZeroPageX), E(SRE, kZeroPageX), E(CLI, kImplied), E(EOR, kAbsoluteY), E(NOP, kImplied), E(SRE, kAbsoluteY), E(NOP, kAbsoluteX), E(EOR, kAbsoluteX), E(LSR, kAbsoluteX), E(SRE, kAbsoluteX),
    /* 6x */ E(RTS, kImplied), E(ADC, kIndexedIndirect), E(JAM, kImplied), E(RRA, kIndexedIndirect), E(NOP, kZeroPage), E(ADC, kZeroPage), E(ROR, kZeroPage), E(RRA, kZeroPage), E(PLA, kImplied), E(ADC, kImmediate), E(ROR, kAccumulator), E(ARR, kImmediate), E(JMP, kIndirect), E(ADC, kAbsolute), E(ROR, kAbsolute), E(RRA, kAbsolute),
    /* 7x */ E(BVS, kRelative), E(ADC, kIndirectIndexed), E(JAM, kImplied), E(RRA, kIndirectIndexed), E(NOP, kZeroPageX), E(ADC, kZeroPageX), E(ROR, kZeroPageX), E(RRA, kZeroPageX), E(SEI, kImplied), E(ADC, kAbsoluteY), E(NOP, kImplied), E(RRA, kAbsoluteY), E(NOP, kAbsoluteX), E(ADC, kAbsoluteX), E(ROR, kAbsoluteX), E(RRA, kAbsoluteX),
    /* 8x */ E(NOP, kImmediate), E(STA, kIndexedIndirect), E(NOP, kImmediate), E(SAX, kIndexedIndirect), E(STY, kZeroPage), E(STA, kZeroPage), E(STX, kZeroPage), E(SAX, kZeroPage), E(DEY, kImplied), E(NOP, kImmediate), E(TXA, kImplied), E(ANE, kImmediate), E(STY, kAbsolute), E(STA, kAbsolute), E(STX, kAbsolute), E(SAX, kAbsolute),
    /* 9x */ E(BCC, kRelative), E(STA, kIndirectIndexed), E(JAM, kImplied), E(SHA, kIndirectIndexed), E(STY, kZeroPageX), E(STA, kZeroPageX), E(STX, kZeroPageY), E(SAX, kZeroPageY), E(TYA, kImplied), E(STA, kAbsoluteY), E(TXS, kImplied), E(TAS, kAbsoluteY), E(SHY, kAbsoluteX), E(STA, kAbsoluteX), E(SHX, kAbsoluteY), E(SHA, kAbsoluteY),
    /* Ax */ E(LDY, kImmediate), E(LDA, kIndexedIndirect), E(LDX, kImmediate), E(LAX, kIndexedIndirect), E(LDY, kZeroPage), E(LDA, kZeroPage), E(LDX, kZeroPage), E(LAX, kZeroPage), E(TAY, kImplied), E(LDA, kImmediate), E(TAX, kImplied), E(LAX, kImmediate), E(LDY, kAbsolute), E(LDA, kAbsolute), E(LDX, kAbsolute), E(LAX, kAbsolute),
    /* Bx */ E(BCS, kRelative), E(LDA, kIndirectIndexed), E(JAM, kImplied), E(LAX, kIndirectIndexed), E(LDY, kZeroPageX), E(LDA, kZeroPageX), E(LDX, kZeroPageY), E(LAX, kZeroPageY), E(CLV, kImplied), E(LDA, kAbsoluteY), E(TSX, kImplied), E(LAS, kAbsoluteY), E(LDY, kAbsoluteX), E(LDA, kAbsoluteX), E(LDX, kAbsoluteY), E(LAX, kAbsoluteY),
    /* Cx */ E(CPY, kImmediate), E(CMP, kIndexedIndirect), E(NOP, kImmediate), E(DCP, kIndexedIndirect), E(CPY, kZeroPage), E(CMP, kZeroPage), E(DEC, kZeroPage), E(DCP, kZeroPage), E(INY, kImplied), E(CMP, kImmediate), E(DEX, kImplied), E(SBX, kImmediate), E(CPY, kAbsolute), E(CMP, kAbsolute), E(DEC, kAbsolute), E(DCP, kAbsolute),
    /* Dx */ E(BNE, kRelative), E(CMP, kIndirectIndexed), E(JAM, kImplied), E(DCP, kIndirectIndexed), E(NOP, kZeroPageX), E(CMP, kZeroPageX), E(DEC, kZeroPageX), E(DCP, kZeroPageX), E(CLD, kImplied), E(CMP, kAbsoluteY), E(NOP, kImplied), E(DCP, kAbsoluteY), E(NOP, kAbsoluteX), E(CMP, kAbsoluteX), E(DEC, kAbsoluteX), E(DCP, kAbsoluteX),
    /* Ex */ E(CPX, kImmediate), E(SBC, kIndexedIndirect), E(NOP, kImmediate), E(ISC, kIndexedIndirect), E(CPX, kZeroPage), E(SBC, kZeroPage), E(INC, kZeroPage), E(ISC, kZeroPage), E(INX, kImplied), E(SBC, kImmediate), E(NOP, kImplied), E(SBC, kImmediate), E(CPX, kAbsolute), E(SBC, kAbsolute), E(INC, kAbsolute), E(ISC, kAbsolute),
    /* Fx */ E(BEQ, kRelative), E(SBC, kIndirectIndexed), E(JAM, kImplied), E(ISC, kIndirectIndexed), E(NOP, kZeroPageX), E(SBC, kZeroPageX), E(INC, kZeroPageX), E(ISC, kZeroPageX), E(SED, kImplied), E(SBC, kAbsoluteY), E(NOP, kImplied), E(ISC, kAbsoluteY), E(NOP, kAbsoluteX), E(SBC, kAbsoluteX), E(INC, kAbsoluteX), E(ISC, kAbsoluteX),
}};

// Position is the opcode: 0x7C is row 7, column 12, giving JMP with kAbsoluteIndexedIndirect. A
// dropped entry would shift the ones after it and still compile, leaving the last slot
// value-initialised to ADC with kImplied, whereas an extra one is rejected. Keep sixteen entries
// per row. There is no JAM here; unassigned opcodes are NOPs whose mode preserves their length and
// timing, such as the two-byte 0x02 and the one-byte 0x03.
inline constexpr DecodeTable kCmos = {{
    /* 0x */ E(BRK, kImplied), E(ORA, kIndexedIndirect), E(NOP, kImmediate), E(NOP, kNop1), E(TSB, kZeroPage), E(ORA, kZeroPage), E(ASL, kZeroPage), E(NOP, kNop1), E(PHP, kImplied), E(ORA, kImmediate), E(ASL, kAccumulator), E(NOP, kNop1), E(TSB, kAbsolute), E(ORA, kAbsolute), E(ASL, kAbsolute), E(NOP, kNop1),
    /* 1x */ E(BPL, kRelative), E(ORA, kIndirectIndexed), E(ORA, kZeroPageIndirect), E(NOP, kNop1), E(TRB, kZeroPage), E(ORA, kZeroPageX), E(ASL, kZeroPageX), E(NOP, kNop1), E(CLC, kImplied), E(ORA, kAbsoluteY), E(INC, kAccumulator), E(NOP, kNop1), E(TRB, kAbsolute), E(ORA, kAbsoluteX), E(ASL, kAbsoluteX), E(NOP, kNop1),
    /* 2x */ E(JSR, kAbsolute), E(AND, kIndexedIndirect), E(NOP, kImmediate), E(NOP, kNop1), E(BIT, kZeroPage), E(AND, kZeroPage), E(ROL, kZeroPage), E(NOP, kNop1), E(PLP, kImplied), E(AND, kImmediate), E(ROL, kAccumulator), E(NOP, kNop1), E(BIT, kAbsolute), E(AND, kAbsolute), E(ROL, kAbsolute), E(NOP, kNop1),
    /* 3x */ E(BMI, kRelative), E(AND, kIndirectIndexed), E(AND, kZeroPageIndirect), E(NOP, kNop1), E(BIT, kZeroPageX), E(AND, kZeroPageX), E(ROL, kZeroPageX), E(NOP, kNop1), E(SEC, kImplied), E(AND, kAbsoluteY), E(DEC, kAccumulator), E(NOP, kNop1), E(BIT, kAbsoluteX), E(AND, kAbsoluteX), E(ROL, kAbsoluteX), E(NOP, kNop1),
    /* 4x */ E(RTI, kImplied), E(EOR, kIndexedIndirect), E(NOP, kImmediate), E(NOP, kNop1), E(NOP, kZeroPage), E(EOR, kZeroPage), E(LSR, kZeroPage), E(NOP, kNop1), E(PHA, kImplied), E(EOR, kImmediate), E(LSR, kAccumulator), E(NOP, kNop1), E(JMP, kAbsolute), E(EOR, kAbsolute), E(LSR, kAbsolute), E(NOP, kNop1),
    /* 5x */ E(BVC, kRelative), E(EOR, kIndirectIndexed), E(EOR, kZeroPageIndirect), E(NOP, kNop1), E(NOP, kZeroPageX), E(EOR, kZeroPageX), E(LSR, kZeroPageX), E(NOP, kNop1), E(CLI, kImplied), E(EOR, kAbsoluteY), E(PHY, kImplied), E(NOP, kNop1), E(NOP, kNop8), E(EOR, kAbsoluteX), E(LSR, kAbsoluteX), E(NOP, kNop1),
    /* 6x */ E(RTS, kImplied), E(ADC, kIndexedIndirect), E(NOP, kImmediate), E(NOP, kNop1), E(STZ, kZeroPage), E(ADC, kZeroPage), E(ROR, kZeroPage), E(NOP, kNop1), E(PLA, kImplied), E(ADC, kImmediate), E(ROR, kAccumulator), E(NOP, kNop1), E(JMP, kIndirect), E(ADC, kAbsolute), E(ROR, kAbsolute), E(NOP, kNop1),
    /* 7x */ E(BVS, kRelative), E(ADC, kIndirectIndexed), E(ADC, kZeroPageIndirect), E(NOP, kNop1), E(STZ, kZeroPageX), E(ADC, kZeroPageX), E(ROR, kZeroPageX), E(NOP, kNop1), E(SEI, kImplied), E(ADC, kAbsoluteY), E(PLY, kImplied), E(NOP, kNop1), E(JMP, kAbsoluteIndexedIndirect), E(ADC, kAbsoluteX), E(ROR, kAbsoluteX), E(NOP, kNop1),
    /* 8x */ E(BRA, kRelative), E(STA, kIndexedIndirect), E(NOP, kImmediate), E(NOP, kNop1), E(STY, kZeroPage), E(STA, kZeroPage), E(STX, kZeroPage), E(NOP, kNop1), E(DEY, kImplied), E(BIT_IMM, kImmediate), E(TXA, kImplied), E(NOP, kNop1), E(STY, kAbsolute), E(STA, kAbsolute), E(STX, kAbsolute), E(NOP, kNop1),
    /* 9x */ E(BCC, kRelative), E(STA, kIndirectIndexed), E(STA, kZeroPageIndirect), E(NOP, kNop1), E(STY, kZeroPageX), E(STA, kZeroPageX), E(STX, kZeroPageY), E(NOP, kNop1), E(TYA, kImplied), E(STA, kAbsoluteY), E(TXS, kImplied), E(NOP, kNop1), E(STZ, kAbsolute), E(STA, kAbsoluteX), E(STZ, kAbsoluteX), E(NOP, kNop1),
    /* Ax */ E(LDY, kImmediate), E(LDA, kIndexedIndirect), E(LDX, kImmediate), E(NOP, kNop1), E(LDY, kZeroPage), E(LDA, kZeroPage), E(LDX, kZeroPage), E(NOP, kNop1), E(TAY, kImplied), E(LDA, kImmediate), E(TAX, kImplied), E(NOP, kNop1), E(LDY, kAbsolute), E(LDA, kAbsolute), E(LDX, kAbsolute), E(NOP, kNop1),
    /* Bx */ E(BCS, kRelative), E(LDA, kIndirectIndexed), E(LDA, kZeroPageIndirect), E(NOP, kNop1), E(LDY, kZeroPageX), E(LDA, kZeroPageX), E(LDX, kZeroPageY), E(NOP, kNop1), E(CLV, kImplied), E(LDA, kAbsoluteY), E(TSX, kImplied), E(NOP, kNop1), E(LDY, kAbsoluteX), E(LDA, kAbsoluteX), E(LDX, kAbsoluteY), E(NOP, kNop1),
    /* Cx */ E(CPY, kImmediate), E(CMP, kIndexedIndirect), E(NOP, kImmediate), E(NOP, kNop1), E(CPY, kZeroPage), E(CMP, kZeroPage), E(DEC, kZeroPage), E(NOP, kNop1), E(INY, kImplied), E(CMP, kImmediate), E(DEX, kImplied), E(NOP, kNop1), E(CPY, kAbsolute), E(CMP, kAbsolute), E(DEC, kAbsolute), E(NOP, kNop1),
    /* Dx */ E(BNE, kRelative), E(CMP, kIndirectIndexed), E(CMP, kZeroPageIndirect), E(NOP, kNop1), E(NOP, kZeroPageX), E(CMP, kZeroPageX), E(DEC, kZeroPageX), E(NOP, kNop1), E(CLD, kImplied), E(CMP, kAbsoluteY), E(PHX, kImplied), E(NOP, kNop1), E(NOP, kAbsolute), E(CMP, kAbsoluteX), E(DEC, kAbsoluteX), E(NOP, kNop1),
    /* Ex */ E(CPX, kImmediate), E(SBC, kIndexedIndirect), E(NOP, kImmediate), E(NOP, kNop1), E(CPX, kZeroPage), E(SBC, kZeroPage), E(INC, kZeroPage), E(NOP, kNop1), E(INX, kImplied), E(SBC, kImmediate), E(NOP, kImplied), E(NOP, kNop1), E(CPX, kAbsolute), E(SBC, kAbsolute), E(INC, kAbsolute), E(NOP, kNop1),
    /* Fx */ E(BEQ, kRelative), E(SBC, kIndirectIndexed), E(SBC, kZeroPageIndirect), E(NOP, kNop1), E(NOP, kZeroPageX), E(SBC, kZeroPageX), E(INC, kZeroPageX), E(NOP, kNop1), E(SED, kImplied), E(SBC, kAbsoluteY), E(PLX, kImplied), E(NOP, kNop1), E(NOP, kAbsolute), E(SBC, kAbsoluteX), E(INC, kAbsoluteX), E(NOP, kNop1),
}};
// clang-format on
}  // namespace detail

// A reference, so the array isn't duplicated, and it works in constant expressions:
// kNmosTable[0xA9] is LDA with kImmediate. An 8-bit opcode can't index past the 256 entries.
// Different opcodes may decode alike, as 0xE9 and 0xEB both give SBC with kImmediate.
inline constexpr const DecodeTable& kNmosTable = detail::kNmos;
// Has the same type and indexing as the NMOS table, so lookup code can work with either one. The
// same opcode can mean different things: 0x1A is an implied NOP there and INC on the accumulator
// here.
inline constexpr const DecodeTable& kCmosTable = detail::kCmos;

}  // namespace velbra::logic::hardware::cpu6502
