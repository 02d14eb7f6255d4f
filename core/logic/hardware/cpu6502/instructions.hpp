/*
 * Turns an operation and an addressing mode, both template parameters, into the register changes
 * and bus accesses of one instruction. execute selects the sequence at compile time and starts
 * with the opcode already fetched, so pc_ is at the first operand byte. For ordinary memory
 * instructions effectiveAddress makes the accesses that form the address, execute makes the data
 * accesses, and readOperation or modifyOperation works out registers and flags without touching
 * the bus. Jumps, branches, stack instructions and the unstable stores order their accesses
 * themselves. Reordering or dropping a read therefore changes both the cycle count and the
 * interrupt state in sampled_, which branch saves and corrects.
 */
#pragma once
// Addressing sequences and instruction classes of the 6502 core. Every instruction takes
// exactly as many cycles as it makes bus accesses, so the dummy reads and writes below are the
// timing as well as what I/O registers see. Included only through cpu6502_impl.hpp.

#include "logic/hardware/cpu6502/alu.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"

namespace velbra::logic::hardware {

namespace cpu6502 {

// Operations that take one operand byte and pass it to readOperation. NOP belongs here because its
// addressed forms still make the read. An operation added to this list also needs a case in
// readOperation, or the static_assert there stops the build.
constexpr bool isReadOperation(Operation op) {
  using enum Operation;
  switch (op) {
    case ADC:
    case AND:
    case BIT:
    case CMP:
    case CPX:
    case CPY:
    case EOR:
    case LDA:
    case LDX:
    case LDY:
    case ORA:
    case SBC:
    case NOP:
    case LAX:
    case ANC:
    case ALR:
    case ARR:
    case ANE:
    case SBX:
    case LAS:
    case BIT_IMM:
      return true;
    default:
      return false;
  }
}

// SHA, SHX, SHY and TAS are left out: their address can depend on the stored value, so
// effectiveAddress cannot form it.
constexpr bool isStoreOperation(Operation op) {
  using enum Operation;
  return op == STA || op == STX || op == STY || op == SAX || op == STZ;
}

// Memory forms read, make one filler access and write the result. Accumulator forms reach
// modifyOperation by an earlier case in execute and do not depend on this list.
constexpr bool isModifyOperation(Operation op) {
  using enum Operation;
  switch (op) {
    case ASL:
    case LSR:
    case ROL:
    case ROR:
    case INC:
    case DEC:
    case SLO:
    case RLA:
    case SRE:
    case RRA:
    case DCP:
    case ISC:
    case TRB:
    case TSB:
      return true;
    default:
      return false;
  }
}

// The plain shifts and rotates only. INC and DEC are left out on purpose, so their indexed form
// keeps the dummy read on both chips.
constexpr bool isShift(Operation op) {
  using enum Operation;
  return op == ASL || op == LSR || op == ROL || op == ROR;
}

constexpr bool isUnstableStore(Operation op) {
  using enum Operation;
  return op == SHA || op == SHX || op == SHY || op == TAS;
}

}  // namespace cpu6502

// Two statements fix the order, low byte first; inside one expression C++ could call the fetches
// either way round, and the bus would see it. Bytes 34 12 give 0x1234.
template <class BusT>
inline std::uint16_t BasicCpu6502<BusT>::fetchWord() {
  const std::uint8_t low = fetch();
  const std::uint8_t high = fetch();
  return static_cast<std::uint16_t>(low | (high << 8));
}

// The un-carried address is read first whenever the index carries into the high byte, and
// always for stores and read-modify-writes (the chip cannot know in time that it will not).
template <class BusT>
inline std::uint16_t BasicCpu6502<BusT>::indexed(std::uint16_t base, std::uint8_t index,
                                                 bool alwaysDummy) {
  // Base 0x12F0 with index 0x20 gives 0x1310 and a dummy read at 0x1210. The sum wraps at 16 bits,
  // so 0xFFF0 with 0x20 ends at 0x0010.
  const auto sum = static_cast<std::uint16_t>(base + index);
  if (alwaysDummy || ((sum ^ base) & 0xFF00) != 0) {
    read(static_cast<std::uint16_t>((base & 0xFF00) | (sum & 0x00FF)));
  }
  return sum;
}

// Makes every access before the data access and returns the address; the caller does the data
// access itself. The access kind matters only to the indexed modes that go through indexed, where
// a plain read may skip the dummy cycle.
template <class BusT>
template <cpu6502::AddressingMode Mode>
inline std::uint16_t BasicCpu6502<BusT>::effectiveAddress(Access access) {
  using enum cpu6502::AddressingMode;
  if constexpr (Mode == kImmediate) {
    // Returns the operand's own address without a bus access. The caller's data read then fetches
    // it, which keeps immediate instructions at two cycles.
    return pc_++;
  } else if constexpr (Mode == kZeroPage) {
    return fetch();
  } else if constexpr (Mode == kZeroPageX || Mode == kZeroPageY) {
    const std::uint8_t base = fetch();
    // The unindexed address is read while the index is added, whether or not the sum wraps.
    read(base);
    // The cast keeps the address in page zero: base 0xF0 with index 0x20 gives 0x10, not 0x110.
    return static_cast<std::uint8_t>(base + (Mode == kZeroPageX ? x_ : y_));
  } else if constexpr (Mode == kAbsolute) {
    return fetchWord();
  } else if constexpr (Mode == kAbsoluteX || Mode == kAbsoluteY) {
    const std::uint16_t base = fetchWord();
    return indexed(base, Mode == kAbsoluteX ? x_ : y_, access != Access::kRead);
  } else if constexpr (Mode == kIndexedIndirect) {
    const std::uint8_t base = fetch();
    read(base);
    const auto pointer = static_cast<std::uint8_t>(base + x_);
    const std::uint8_t low = read(pointer);
    // The pointer wraps inside page zero too: with its low byte at 0xFF, the high byte comes from
    // 0x00.
    const std::uint8_t high = read(static_cast<std::uint8_t>(pointer + 1));
    return static_cast<std::uint16_t>(low | (high << 8));
  } else if constexpr (Mode == kIndirectIndexed || Mode == kZeroPageIndirect) {
    const std::uint8_t pointer = fetch();
    const std::uint8_t low = read(pointer);
    const std::uint8_t high = read(static_cast<std::uint8_t>(pointer + 1));
    const auto base = static_cast<std::uint16_t>(low | (high << 8));
    if constexpr (Mode == kZeroPageIndirect) {
      return base;
    } else {
      return indexed(base, y_, access != Access::kRead);
    }
  } else {
    // Always false in this branch, but dependent on Mode, so it fires only when an unsupported
    // mode is instantiated.
    static_assert(Mode == kImmediate, "mode has no effective address");
    return 0;
  }
}

// Shared by ADC and RRA. The flags are replaced as a whole, so the ALU function has to return the
// ones it does not change as well.
template <class BusT>
void BasicCpu6502<BusT>::adc(std::uint8_t m) {
  cpu6502::AluResult r;
  if (decimalActive()) {
    r = cmos_ ? cpu6502::adcDecimalCmos(a_, p_, m) : cpu6502::adcDecimalNmos(a_, p_, m);
  } else {
    r = cpu6502::adcBinary(a_, p_, m);
  }
  a_ = r.a;
  p_ = r.p;
}

// Shared by SBC and ISC; like adc, it takes the carry from p_ as it stands at the call.
template <class BusT>
void BasicCpu6502<BusT>::sbc(std::uint8_t m) {
  cpu6502::AluResult r;
  if (decimalActive()) {
    r = cmos_ ? cpu6502::sbcDecimalCmos(a_, p_, m) : cpu6502::sbcDecimalNmos(a_, p_, m);
  } else {
    r = cpu6502::sbcBinary(a_, p_, m);
  }
  a_ = r.a;
  p_ = r.p;
}

// Changes flags only. SBX and DCP use it as well as the plain compares.
template <class BusT>
inline void BasicCpu6502<BusT>::compare(std::uint8_t reg, std::uint8_t m) {
  p_ = cpu6502::compareFlags(p_, reg, m);
}

template <class BusT>
template <cpu6502::Operation Op>
inline void BasicCpu6502<BusT>::readOperation(std::uint8_t m) {
  using enum cpu6502::Operation;
  if constexpr (Op == ADC) {
    adc(m);
  } else if constexpr (Op == SBC) {
    sbc(m);
  } else if constexpr (Op == AND) {
    a_ &= m;
    setNZ(a_);
  } else if constexpr (Op == ORA) {
    a_ |= m;
    setNZ(a_);
  } else if constexpr (Op == EOR) {
    a_ ^= m;
    setNZ(a_);
  } else if constexpr (Op == BIT) {
    setFlag(kFlagZ, (a_ & m) == 0);
    // N and V are copied from the operand itself, while Z above comes from the AND. With a_ 0x01
    // and operand 0xC0, all three end up set and a_ is unchanged.
    p_ = static_cast<std::uint8_t>((p_ & ~(kFlagN | kFlagV)) | (m & (kFlagN | kFlagV)));
  } else if constexpr (Op == BIT_IMM) {
    // The immediate form changes Z alone; N and V keep their values.
    setFlag(kFlagZ, (a_ & m) == 0);
  } else if constexpr (Op == CMP) {
    compare(a_, m);
  } else if constexpr (Op == CPX) {
    compare(x_, m);
  } else if constexpr (Op == CPY) {
    compare(y_, m);
  } else if constexpr (Op == LDA) {
    a_ = m;
    setNZ(a_);
  } else if constexpr (Op == LDX) {
    x_ = m;
    setNZ(x_);
  } else if constexpr (Op == LDY) {
    y_ = m;
    setNZ(y_);
  } else if constexpr (Op == NOP) {
    // the read alone
  } else if constexpr (Op == LAX) {
    a_ = x_ = m;
    setNZ(a_);
  } else if constexpr (Op == ANC) {
    a_ &= m;
    setNZ(a_);
    setFlag(kFlagC, (a_ & 0x80) != 0);
  } else if constexpr (Op == ALR) {
    // Carry has to come from the masked value before the shift. With a_ 0x07 and operand 0x03, t
    // is 0x03, carry is set and a_ becomes 0x01.
    const std::uint8_t t = a_ & m;
    setFlag(kFlagC, (t & 1) != 0);
    a_ = static_cast<std::uint8_t>(t >> 1);
    setNZ(a_);
  } else if constexpr (Op == ARR) {
    const cpu6502::AluResult r = cpu6502::arr(a_, p_, m, decimalActive());
    a_ = r.a;
    p_ = r.p;
  } else if constexpr (Op == ANE) {
    // The previous a_ plays no part: x_ 0x0F and operand 0x3C give 0x0C.
    a_ = x_ & m;
    setNZ(a_);
  } else if constexpr (Op == SBX) {
    // t is kept because the flags compare the value before subtraction. The subtraction ignores
    // the incoming carry and decimal mode: a_ 0x3F, x_ 0x1C and operand 0x0C leave x_ at 0x10 with
    // carry set.
    const std::uint8_t t = a_ & x_;
    x_ = static_cast<std::uint8_t>(t - m);
    compare(t, m);
  } else if constexpr (Op == LAS) {
    // The old sp_ is read before any of the three is assigned, so all receive the same value. This
    // moves the stack pointer.
    a_ = x_ = sp_ = m & sp_;
    setNZ(a_);
  } else {
    static_assert(Op == ADC, "not a read operation");
  }
}

// Works in two stages: the first computes the new byte and any carry, the second sets the
// remaining flags or combines the byte with a_. It returns the byte to store and leaves storing to
// the caller.
template <class BusT>
template <cpu6502::Operation Op>
inline std::uint8_t BasicCpu6502<BusT>::modifyOperation(std::uint8_t m) {
  using enum cpu6502::Operation;
  std::uint8_t r = 0;
  if constexpr (Op == ASL || Op == SLO) {
    setFlag(kFlagC, (m & 0x80) != 0);
    r = static_cast<std::uint8_t>(m << 1);
  } else if constexpr (Op == LSR || Op == SRE) {
    setFlag(kFlagC, (m & 0x01) != 0);
    r = static_cast<std::uint8_t>(m >> 1);
  } else if constexpr (Op == ROL || Op == RLA) {
    // The old carry must enter bit 0 before the next line overwrites it. Operand 0x80 with carry
    // set gives 0x01 and carry still set.
    r = static_cast<std::uint8_t>((m << 1) | (p_ & kFlagC));
    setFlag(kFlagC, (m & 0x80) != 0);
  } else if constexpr (Op == ROR || Op == RRA) {
    // The old carry moves from bit 0 to bit 7: operand 0x01 with carry set gives 0x80, and the bit
    // shifted out sets carry again.
    r = static_cast<std::uint8_t>((m >> 1) | ((p_ & kFlagC) << 7));
    setFlag(kFlagC, (m & 0x01) != 0);
  } else if constexpr (Op == INC || Op == ISC) {
    r = static_cast<std::uint8_t>(m + 1);
  } else if constexpr (Op == DEC || Op == DCP) {
    r = static_cast<std::uint8_t>(m - 1);
  } else if constexpr (Op == TRB || Op == TSB) {
    // Z tests the old byte against a_, not the result, and the second stage has no case for these
    // two, so it stands. With operand 0x0F and a_ 0x03, TRB returns 0x0C, TSB 0x0F, and Z is
    // clear.
    setFlag(kFlagZ, (m & a_) == 0);
    r = Op == TRB ? static_cast<std::uint8_t>(m & ~a_) : static_cast<std::uint8_t>(m | a_);
  } else {
    static_assert(Op == ASL, "not a read-modify-write operation");
  }

  if constexpr (Op == ASL || Op == LSR || Op == ROL || Op == ROR || Op == INC || Op == DEC) {
    setNZ(r);
  } else if constexpr (Op == SLO) {
    a_ |= r;
    setNZ(a_);
  } else if constexpr (Op == RLA) {
    a_ &= r;
    setNZ(a_);
  } else if constexpr (Op == SRE) {
    a_ ^= r;
    setNZ(a_);
  } else if constexpr (Op == RRA) {
    // Adds with the carry the rotate just produced. In binary mode, operand 0x03, clear carry and
    // a_ 0x10 rotate to 0x01 with carry set, so a_ becomes 0x12.
    adc(r);
  } else if constexpr (Op == ISC) {
    sbc(r);
  } else if constexpr (Op == DCP) {
    compare(a_, r);
  }
  return r;
}

// Changes registers and flags only; execute has already made the second cycle's dummy read.
template <class BusT>
template <cpu6502::Operation Op>
inline void BasicCpu6502<BusT>::impliedOperation() {
  using enum cpu6502::Operation;
  if constexpr (Op == CLC) {
    p_ &= static_cast<std::uint8_t>(~kFlagC);
  } else if constexpr (Op == CLD) {
    p_ &= static_cast<std::uint8_t>(~kFlagD);
  } else if constexpr (Op == CLI) {
    p_ &= static_cast<std::uint8_t>(~kFlagI);
    copyLines();  // an IRQ the flag masked counts from the next cycle's sampling
  } else if constexpr (Op == CLV) {
    p_ &= static_cast<std::uint8_t>(~kFlagV);
  } else if constexpr (Op == SEC) {
    p_ |= kFlagC;
  } else if constexpr (Op == SED) {
    p_ |= kFlagD;
  } else if constexpr (Op == SEI) {
    p_ |= kFlagI;
  } else if constexpr (Op == DEX) {
    setNZ(--x_);
  } else if constexpr (Op == DEY) {
    setNZ(--y_);
  } else if constexpr (Op == INX) {
    setNZ(++x_);
  } else if constexpr (Op == INY) {
    setNZ(++y_);
  } else if constexpr (Op == TAX) {
    setNZ(x_ = a_);
  } else if constexpr (Op == TAY) {
    setNZ(y_ = a_);
  } else if constexpr (Op == TSX) {
    setNZ(x_ = sp_);
  } else if constexpr (Op == TXA) {
    setNZ(a_ = x_);
  } else if constexpr (Op == TYA) {
    setNZ(a_ = y_);
  } else if constexpr (Op == TXS) {
    // Unlike the other transfers, this one leaves N and Z alone.
    sp_ = x_;
  } else if constexpr (Op == NOP) {
  } else {
    static_assert(Op == NOP, "not an implied operation");
  }
}

// The taken path reads the next opcode (and, across a page, the un-carried target) as dummy
// cycles. An IRQ that only just became pending in the operand cycle is held back one more
// instruction.
template <class BusT>
inline void BasicCpu6502<BusT>::branch(bool taken) {
  // After this fetch pc_ is the address of the next instruction, which the offset is relative to.
  // An untaken branch ends here after two cycles.
  const std::uint8_t offset = fetch();
  if (!taken) return;
  // A taken branch polls before its second cycle; without a page crossing it does not poll
  // again, so a line that became active during the operand fetch waits one instruction.
  // With one it polls again before its fourth cycle, and an interrupt the first poll found
  // stays found even if the line has gone by then (the dummy read may have acknowledged it).
  const bool nmiSeen = sampled_.nmiLatchPrev;
  const bool irqSeen = sampled_.irqPendingPrev;
  read(pc_);
  // The offset is signed: pc_ 0x1002 with offset 0xFB goes to 0x0FFD, and the crossing adds a
  // dummy read at 0x10FD.
  const auto target = static_cast<std::uint16_t>(pc_ + static_cast<std::int8_t>(offset));
  if (((target ^ pc_) & 0xFF00) != 0) {
    read(static_cast<std::uint16_t>((pc_ & 0xFF00) | (target & 0x00FF)));
    sampled_.nmiLatchPrev = sampled_.nmiLatchPrev || nmiSeen;
    sampled_.irqPendingPrev = sampled_.irqPendingPrev || irqSeen;
  } else {
    sampled_.nmiLatchPrev = nmiSeen;
    sampled_.irqPendingPrev = irqSeen;
  }
  // Must be worked out while pc_ still holds the next instruction's address. Offset 0xFD goes
  // three back, as in a loop of one single-byte instruction and its two-byte branch.
  const bool back = target < pc_;
  // 3 bytes back (a counting loop's branch, perhaps): told apart by the target alone.
  const bool threeBack = static_cast<std::uint16_t>(target + 3) == pc_;
  pc_ = target;
  if (back) noteBackwardJump(threeBack);
}

// SHA, SHX, SHY, TAS: the value is ANDed with the base's high byte plus one, and when the
// index carries that value also replaces the high byte of the address.
template <class BusT>
template <cpu6502::Operation Op, cpu6502::AddressingMode Mode>
void BasicCpu6502<BusT>::unstableStore() {
  using enum cpu6502::Operation;
  std::uint16_t base;
  if constexpr (Mode == cpu6502::AddressingMode::kIndirectIndexed) {
    const std::uint8_t pointer = fetch();
    const std::uint8_t low = read(pointer);
    const std::uint8_t high = read(static_cast<std::uint8_t>(pointer + 1));
    base = static_cast<std::uint16_t>(low | (high << 8));
  } else {
    base = fetchWord();
  }
  // SHY stores y_ and so indexes with x_; the others index with y_.
  const std::uint8_t index = Op == SHY ? x_ : y_;
  const auto sum = static_cast<std::uint16_t>(base + index);
  read(static_cast<std::uint16_t>((base & 0xFF00) | (sum & 0x00FF)));
  // A DMA that holds the CPU on the cycle before the write leaves the high byte off the
  // internal bus: the register value is stored unmasked.
  const bool held = lastReadHeld();
  std::uint8_t value;
  if constexpr (Op == SHA) {
    value = a_ & x_;
  } else if constexpr (Op == SHX) {
    value = x_;
  } else if constexpr (Op == SHY) {
    value = y_;
  } else {
    // The stack pointer takes the full AND of a_ and x_; the masking below affects only the stored
    // byte.
    sp_ = a_ & x_;
    value = sp_;
  }
  if (!held) value &= static_cast<std::uint8_t>((base >> 8) + 1);
  // For SHX with base 0x12F0, y_ 0x20 and x_ 0x05, the mask is 0x13, so the value is 0x01 and it
  // lands at 0x0110 instead of 0x1310. If the read was held, the value stays 0x05 and the address
  // becomes 0x0510.
  const std::uint16_t address = ((sum ^ base) & 0xFF00) == 0
                                    ? sum
                                    : static_cast<std::uint16_t>((value << 8) | (sum & 0x00FF));
  write(address, value);
}

// The order of the cases matters: modes with a fixed sequence and operations with their own stack
// or jump sequence are matched before the general store, modify and read cases.
template <class BusT>
template <cpu6502::Operation Op, cpu6502::AddressingMode Mode>
inline void BasicCpu6502<BusT>::execute() {
  using enum cpu6502::Operation;
  using enum cpu6502::AddressingMode;
  if constexpr (Mode == kNop1) {
    // the opcode fetch is the whole instruction
  } else if constexpr (Mode == kNop8) {
    fetch();
    fetch();
    // Five reads after the opcode and two operand bytes make eight cycles.
    for (int i = 0; i < 5; ++i) read(0xFFFF);
  } else if constexpr (Mode == kRelative) {
    const std::uint8_t p = p_;
    // Stays true for a relative operation with no condition below, which makes it an unconditional
    // branch.
    bool taken = true;
    if constexpr (Op == BPL) taken = (p & kFlagN) == 0;
    if constexpr (Op == BMI) taken = (p & kFlagN) != 0;
    if constexpr (Op == BVC) taken = (p & kFlagV) == 0;
    if constexpr (Op == BVS) taken = (p & kFlagV) != 0;
    if constexpr (Op == BCC) taken = (p & kFlagC) == 0;
    if constexpr (Op == BCS) taken = (p & kFlagC) != 0;
    if constexpr (Op == BNE) taken = (p & kFlagZ) == 0;
    if constexpr (Op == BEQ) taken = (p & kFlagZ) != 0;
    branch(taken);
  } else if constexpr (Op == BRK) {
    interruptSequence(true);
  } else if constexpr (Op == JAM) {
    halted_ = true;
    noteUnusual();
  } else if constexpr (Op == JMP && Mode == kAbsolute) {
    // The address of the JMP opcode, taken before fetchWord moves pc_. A JMP at 0x0400 that
    // targets 0x0400 is a jump to itself, and it also counts as a backward jump.
    const std::uint16_t at = static_cast<std::uint16_t>(pc_ - 1);
    pc_ = fetchWord();
    if (pc_ <= at) {
      if (pc_ == at && stepSelfJumps_) [[unlikely]]
        stepSelfJumps();
      noteBackwardJump();
    }
  } else if constexpr (Op == JMP && Mode == kIndirect) {
    const std::uint16_t pointer = fetchWord();
    std::uint16_t highAddress;
    // With pointer 0x12FF the 65C02 takes the high byte from 0x1300 and needs six cycles; NMOS
    // takes it from 0x1200 in five.
    if (cmos_) {
      read(static_cast<std::uint16_t>(pc_ - 1));
      highAddress = static_cast<std::uint16_t>(pointer + 1);
    } else {
      // The NMOS chip does not carry into the pointer's high byte.
      highAddress = static_cast<std::uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
    }
    const std::uint8_t low = read(pointer);
    const std::uint8_t high = read(highAddress);
    pc_ = static_cast<std::uint16_t>(low | (high << 8));
  } else if constexpr (Op == JMP && Mode == kAbsoluteIndexedIndirect) {
    const std::uint16_t base = fetchWord();
    read(static_cast<std::uint16_t>(pc_ - 1));
    // Index and pointer increment both carry through all 16 bits, with no page wrap as in the NMOS
    // indirect jump.
    const auto pointer = static_cast<std::uint16_t>(base + x_);
    const std::uint8_t low = read(pointer);
    const std::uint8_t high = read(static_cast<std::uint16_t>(pointer + 1));
    pc_ = static_cast<std::uint16_t>(low | (high << 8));
  } else if constexpr (Op == JSR) {
    const std::uint16_t after = pc_;
    const std::uint8_t low = fetch();
    read(static_cast<std::uint16_t>(0x100 | sp_));
    // pc_ is still on the high operand byte, so the pushed address is one short of the next
    // instruction. A JSR at 0x0600 pushes 0x06 and 0x02, and RTS adds one to resume at 0x0603.
    push(static_cast<std::uint8_t>(pc_ >> 8));
    push(static_cast<std::uint8_t>(pc_));
    // The high target byte is read only after the pushes, so a push that overwrites it changes the
    // destination.
    const std::uint8_t high = read(pc_);
    pc_ = static_cast<std::uint16_t>(low | (high << 8));
    if (callObserver_ != nullptr) {
      syncClock();
      ++effects_;
      // The caller is reported as the JSR opcode's address, one before the first operand byte, and
      // pc_ already holds the target.
      callObserver_->onCall(static_cast<std::uint16_t>(after - 1), pc_);
    }
  } else if constexpr (Op == RTS) {
    read(pc_);
    read(static_cast<std::uint16_t>(0x100 | sp_));
    const std::uint8_t low = pull();
    const std::uint8_t high = pull();
    pc_ = static_cast<std::uint16_t>(low | (high << 8));
    read(pc_);
    ++pc_;
    if (callObserver_ != nullptr) {
      syncClock();
      ++effects_;
      callObserver_->onReturn(contracts::hardware::kReturnRts);
    }
  } else if constexpr (Op == RTI) {
    read(pc_);
    read(static_cast<std::uint16_t>(0x100 | sp_));
    p_ = static_cast<std::uint8_t>(pull() & 0xCF);
    copyLines();
    const std::uint8_t low = pull();
    const std::uint8_t high = pull();
    // Used as pulled, without the increment RTS makes.
    pc_ = static_cast<std::uint16_t>(low | (high << 8));
    if (callObserver_ != nullptr) {
      syncClock();
      ++effects_;
      callObserver_->onReturn(contracts::hardware::kReturnRti);
    }
  } else if constexpr (Op == PHA || Op == PHX || Op == PHY || Op == PHP) {
    read(pc_);
    if constexpr (Op == PHA) push(a_);
    if constexpr (Op == PHX) push(x_);
    if constexpr (Op == PHY) push(y_);
    if constexpr (Op == PHP) push(static_cast<std::uint8_t>(p_ | kFlagU | kFlagB));
  } else if constexpr (Op == PLA || Op == PLX || Op == PLY || Op == PLP) {
    read(pc_);
    read(static_cast<std::uint16_t>(0x100 | sp_));
    const std::uint8_t value = pull();
    if constexpr (Op == PLA) setNZ(a_ = value);
    if constexpr (Op == PLX) setNZ(x_ = value);
    if constexpr (Op == PLY) setNZ(y_ = value);
    if constexpr (Op == PLP) {
      // The whole register comes from the stack, so N and Z are not derived from the value as they
      // are for the other pulls.
      p_ = static_cast<std::uint8_t>(value & 0xCF);
      copyLines();
    }
  } else if constexpr (Mode == kAccumulator) {
    read(pc_);
    a_ = modifyOperation<Op>(a_);
  } else if constexpr (Mode == kImplied) {
    read(pc_);
    impliedOperation<Op>();
  } else if constexpr (cpu6502::isUnstableStore(Op)) {
    unstableStore<Op, Mode>();
  } else if constexpr (cpu6502::isStoreOperation(Op)) {
    const std::uint16_t address = effectiveAddress<Mode>(Access::kStore);
    // STZ has no line below and stores this zero.
    std::uint8_t value = 0;
    if constexpr (Op == STA) value = a_;
    if constexpr (Op == STX) value = x_;
    if constexpr (Op == STY) value = y_;
    if constexpr (Op == SAX) value = a_ & x_;
    write(address, value);
  } else if constexpr (cpu6502::isModifyOperation(Op)) {
    // The 65C02 skips the early dummy read of abs,X shifts when the index does not carry.
    const bool readRule = Mode == kAbsoluteX && cpu6502::isShift(Op) && cmos_;
    // On the 65C02, ASL abs,X takes six cycles within a page and seven across one, while INC abs,X
    // takes seven either way.
    const std::uint16_t address =
        effectiveAddress<Mode>(readRule ? Access::kRead : Access::kModify);
    const std::uint8_t value = read(address);
    // NMOS writes the old value back while it computes; the 65C02 reads it again instead.
    if (cmos_) {
      read(address);
    } else {
      write(address, value);
    }
    // The argument is evaluated before the call, so flags and a_ are already updated when the
    // final write reaches the bus.
    write(address, modifyOperation<Op>(value));
  } else if constexpr (cpu6502::isReadOperation(Op)) {
    const std::uint16_t address = effectiveAddress<Mode>(Access::kRead);
    readOperation<Op>(read(address));
    if constexpr (Mode == kAbsolute && (Op == LDA || Op == LDX || Op == LDY || Op == BIT)) {
      // A read that reached outside the core may be a poll loop's (see runPolls).
      if (touched_ != 0 && !pollNoted_ && pc_ != notPollAt_) [[unlikely]]
        notePollLoop(address);
    }
    // Checked after the operation and only for these two, so an immediate ADC in decimal mode
    // takes three cycles on the 65C02. The extra access rereads the last operand byte.
    if constexpr (Op == ADC || Op == SBC) {
      // The 65C02 spends one more cycle on the decimal adjustment.
      if (cmos_ && decimalActive()) read(static_cast<std::uint16_t>(pc_ - 1));
    }
  } else {
    // NOP was already taken by the read case, so any operation that gets here stops the build.
    static_assert(Op == NOP, "opcode without a sequence");
  }
}

}  // namespace velbra::logic::hardware
