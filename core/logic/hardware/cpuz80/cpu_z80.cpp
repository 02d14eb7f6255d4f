#include "logic/hardware/cpuz80/cpu_z80.hpp"

#include <array>
#include <utility>

#include "logic/hardware/cpuz80/z80_alu.hpp"

namespace velbra::logic::hardware {

using namespace z80;
using contracts::hardware::Z80Registers;

CpuZ80::CpuZ80(contracts::hardware::Z80Bus& bus) : bus_(bus) {
  reset();
}

void CpuZ80::reset() {
  pc_ = 0;
  sp_ = ix_ = iy_ = 0xFFFF;
  wz_ = 0;
  a_ = f_ = b_ = c_ = d_ = e_ = h_ = l_ = 0xFF;
  a2_ = f2_ = b2_ = c2_ = d2_ = e2_ = h2_ = l2_ = 0xFF;
  i_ = r_ = 0;
  iff1_ = iff2_ = false;
  im_ = 0;
  halted_ = false;
  prefix_ = kNoPrefix;
}

Z80Registers CpuZ80::registers() const {
  Z80Registers s;
  s.pc = pc_;
  s.sp = sp_;
  s.a = a_, s.f = f_, s.b = b_, s.c = c_, s.d = d_, s.e = e_, s.h = h_, s.l = l_;
  s.a2 = a2_, s.f2 = f2_, s.b2 = b2_, s.c2 = c2_, s.d2 = d2_, s.e2 = e2_, s.h2 = h2_, s.l2 = l2_;
  s.ix = ix_;
  s.iy = iy_;
  s.i = i_, s.r = r_;
  s.iff1 = iff1_, s.iff2 = iff2_;
  s.im = im_;
  s.halted = halted_;
  s.tstates = tstates_;
  return s;
}

void CpuZ80::setRegisters(const Z80Registers& s) {
  pc_ = s.pc;
  sp_ = s.sp;
  a_ = s.a, f_ = s.f, b_ = s.b, c_ = s.c, d_ = s.d, e_ = s.e, h_ = s.h, l_ = s.l;
  a2_ = s.a2, f2_ = s.f2, b2_ = s.b2, c2_ = s.c2, d2_ = s.d2, e2_ = s.e2, h2_ = s.h2, l2_ = s.l2;
  ix_ = s.ix;
  iy_ = s.iy;
  i_ = s.i, r_ = s.r;
  iff1_ = s.iff1, iff2_ = s.iff2;
  im_ = s.im;
  halted_ = s.halted;
  prefix_ = kNoPrefix;
}

std::uint32_t CpuZ80::run(std::uint32_t budget) {
  // An owner that has taken the bus away gets no time spent, halted or not.
  if (stop_.test != nullptr && stop_.test(stop_.context)) return 0;
  if (halted_) {
    // A halted Z80 keeps fetching NOPs; nothing observable happens but time.
    if (budget > 0) idle(budget);
    return budget;
  }
  const std::uint64_t start = tstates_;
  // The owner's predicate has been asked once before each instruction, this first one included.
  for (;;) {
    step();
    const std::uint64_t spent = tstates_ - start;
    if (halted_) {
      if (spent < budget) idle(static_cast<std::uint32_t>(budget - spent));
      break;
    }
    if (spent >= budget) break;
    if (stop_.test != nullptr && stop_.test(stop_.context)) break;
  }
  return static_cast<std::uint32_t>(tstates_ - start);
}

// Under a DD or FD prefix, H and L name the halves of IX or IY.
std::uint8_t CpuZ80::reg8(unsigned code) const {
  if (code == 4) return static_cast<std::uint8_t>(hlx() >> 8);
  if (code == 5) return static_cast<std::uint8_t>(hlx());
  return plainReg8(code);
}

void CpuZ80::setReg8(unsigned code, std::uint8_t v) {
  if (code == 4) {
    setHlx(static_cast<std::uint16_t>((hlx() & 0x00FF) | (v << 8)));
  } else if (code == 5) {
    setHlx(static_cast<std::uint16_t>((hlx() & 0xFF00) | v));
  } else {
    setPlainReg8(code, v);
  }
}

std::uint16_t CpuZ80::reg16(unsigned code) const {
  switch (code) {
    case 0:
      return bc();
    case 1:
      return de();
    case 2:
      return hlx();
    default:
      return sp_;
  }
}

void CpuZ80::setReg16(unsigned code, std::uint16_t v) {
  switch (code) {
    case 0:
      setBc(v);
      break;
    case 1:
      setDe(v);
      break;
    case 2:
      setHlx(v);
      break;
    default:
      sp_ = v;
      break;
  }
}

bool CpuZ80::condition(unsigned code) const {
  switch (code) {
    case 0:
      return (f_ & kFlagZ) == 0;
    case 1:
      return (f_ & kFlagZ) != 0;
    case 2:
      return (f_ & kFlagC) == 0;
    case 3:
      return (f_ & kFlagC) != 0;
    case 4:
      return (f_ & kFlagPV) == 0;
    case 5:
      return (f_ & kFlagPV) != 0;
    case 6:
      return (f_ & kFlagS) == 0;
    default:
      return (f_ & kFlagS) != 0;
  }
}

std::uint16_t CpuZ80::memoryOperand() {
  if (prefix_ == kNoPrefix) return hl();
  const auto d = static_cast<std::int8_t>(fetchByte());
  idle(5);
  wz_ = static_cast<std::uint16_t>(hlx() + d);
  return wz_;
}

void CpuZ80::step() {
  prefix_ = kNoPrefix;
  std::uint8_t op = fetchOpcode();
  // A chain of index prefixes is legal; the last one counts.
  while (op == kPrefixIx || op == kPrefixIy) {
    prefix_ = static_cast<Prefix>(op);
    op = fetchOpcode();
  }
  (this->*kMainTable[op])();
}

// One function per opcode: with the opcode a constant, the field decoding below folds away.
template <unsigned Op>
void CpuZ80::executeOp() {
  constexpr unsigned op = Op;
  constexpr unsigned y = (op >> 3) & 7;
  constexpr unsigned z = op & 7;
  constexpr unsigned p = y >> 1;
  constexpr bool q = (y & 1) != 0;

  switch (op >> 6) {
    case 0:
      switch (z) {
        case 0:
          switch (y) {
            case 0:
              break;  // NOP
            case 1:
              std::swap(a_, a2_);
              std::swap(f_, f2_);
              break;
            case 2: {  // DJNZ
              idle(1);
              const auto d = static_cast<std::int8_t>(fetchByte());
              if (--b_ != 0) {
                idle(5);
                pc_ = wz_ = static_cast<std::uint16_t>(pc_ + d);
              }
              break;
            }
            default: {  // JR, JR cc
              const auto d = static_cast<std::int8_t>(fetchByte());
              if (y == 3 || condition(y - 4)) {
                idle(5);
                pc_ = wz_ = static_cast<std::uint16_t>(pc_ + d);
              }
              break;
            }
          }
          break;
        case 1:
          if (!q) {  // LD rr,nn
            wz_ = fetchWord();
            setReg16(p, wz_);
          } else {  // ADD HL,rr
            const std::uint16_t dest = hlx();
            idle(7);
            const Alu16 r = add16(dest, reg16(p), f_);
            wz_ = static_cast<std::uint16_t>(dest + 1);
            setHlx(r.value);
            f_ = r.flags;
          }
          break;
        case 2:
          switch (y) {
            case 0:
            case 2: {  // LD (BC),A / LD (DE),A
              const std::uint16_t address = y == 0 ? bc() : de();
              write(address, a_);
              wz_ = static_cast<std::uint16_t>(((a_ + 1) & 0xFF) << 8 | ((address + 1) & 0xFF));
              break;
            }
            case 1:
            case 3: {  // LD A,(BC) / LD A,(DE)
              const std::uint16_t address = y == 1 ? bc() : de();
              a_ = read(address);
              wz_ = static_cast<std::uint16_t>(address + 1);
              break;
            }
            case 4: {  // LD (nn),HL
              const std::uint16_t address = fetchWord();
              const std::uint16_t v = hlx();
              write(address, static_cast<std::uint8_t>(v));
              write(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(v >> 8));
              wz_ = static_cast<std::uint16_t>(address + 1);
              break;
            }
            case 5: {  // LD HL,(nn)
              const std::uint16_t address = fetchWord();
              const std::uint8_t lo = read(address);
              const std::uint8_t hi = read(static_cast<std::uint16_t>(address + 1));
              setHlx(static_cast<std::uint16_t>(hi << 8 | lo));
              wz_ = static_cast<std::uint16_t>(address + 1);
              break;
            }
            case 6: {  // LD (nn),A
              const std::uint16_t address = fetchWord();
              write(address, a_);
              wz_ = static_cast<std::uint16_t>(((a_ + 1) & 0xFF) << 8 | ((address + 1) & 0xFF));
              break;
            }
            default: {  // LD A,(nn)
              const std::uint16_t address = fetchWord();
              a_ = read(address);
              wz_ = static_cast<std::uint16_t>(address + 1);
              break;
            }
          }
          break;
        case 3:  // INC rr / DEC rr
          idle(2);
          setReg16(p, static_cast<std::uint16_t>(reg16(p) + (q ? -1 : 1)));
          break;
        case 4:
        case 5:
          if (y == 6) {  // INC (HL) / DEC (HL)
            const std::uint16_t address = memoryOperand();
            const std::uint8_t v = read(address);
            idle(1);
            const Alu8 r = z == 4 ? inc8(v, f_) : dec8(v, f_);
            write(address, r.value);
            f_ = r.flags;
          } else {
            const Alu8 r = z == 4 ? inc8(reg8(y), f_) : dec8(reg8(y), f_);
            setReg8(y, r.value);
            f_ = r.flags;
          }
          break;
        case 6:
          if (y == 6) {  // LD (HL),n
            std::uint16_t address;
            if (prefix_ == kNoPrefix) {
              address = hl();
            } else {
              // The displacement and the operand are read back to back; the address
              // is added up during the two idle T-states that follow.
              const auto d = static_cast<std::int8_t>(fetchByte());
              address = wz_ = static_cast<std::uint16_t>(hlx() + d);
            }
            const std::uint8_t n = fetchByte();
            if (prefix_ != kNoPrefix) idle(2);
            write(address, n);
          } else {
            setReg8(y, fetchByte());
          }
          break;
        default:
          switch (y) {
            case 0: {  // RLCA
              a_ = static_cast<std::uint8_t>(a_ << 1 | a_ >> 7);
              f_ = static_cast<std::uint8_t>((f_ & (kFlagS | kFlagZ | kFlagPV)) |
                                             (a_ & (kFlagsXY | kFlagC)));
              break;
            }
            case 1: {  // RRCA
              const unsigned c = a_ & 1;
              a_ = static_cast<std::uint8_t>(a_ >> 1 | c << 7);
              f_ = static_cast<std::uint8_t>((f_ & (kFlagS | kFlagZ | kFlagPV)) | (a_ & kFlagsXY) |
                                             c);
              break;
            }
            case 2: {  // RLA
              const unsigned c = a_ >> 7;
              a_ = static_cast<std::uint8_t>(a_ << 1 | (f_ & kFlagC));
              f_ = static_cast<std::uint8_t>((f_ & (kFlagS | kFlagZ | kFlagPV)) | (a_ & kFlagsXY) |
                                             c);
              break;
            }
            case 3: {  // RRA
              const unsigned c = a_ & 1;
              a_ = static_cast<std::uint8_t>(a_ >> 1 | (f_ & kFlagC) << 7);
              f_ = static_cast<std::uint8_t>((f_ & (kFlagS | kFlagZ | kFlagPV)) | (a_ & kFlagsXY) |
                                             c);
              break;
            }
            case 4: {
              const Alu8 r = daa(a_, f_);
              a_ = r.value;
              f_ = r.flags;
              break;
            }
            case 5:  // CPL
              a_ = static_cast<std::uint8_t>(~a_);
              f_ = static_cast<std::uint8_t>((f_ & (kFlagS | kFlagZ | kFlagPV | kFlagC)) | kFlagH |
                                             kFlagN | (a_ & kFlagsXY));
              break;
            case 6:  // SCF
              f_ = static_cast<std::uint8_t>((f_ & (kFlagS | kFlagZ | kFlagPV)) |
                                             ((f_ | a_) & kFlagsXY) | kFlagC);
              break;
            default:  // CCF
              f_ = static_cast<std::uint8_t>((f_ & (kFlagS | kFlagZ | kFlagPV)) |
                                             ((f_ & kFlagC) ? kFlagH : 0) | ((f_ | a_) & kFlagsXY) |
                                             ((f_ & kFlagC) ^ kFlagC));
              break;
          }
          break;
      }
      break;

    case 1:
      if (op == 0x76) {  // HALT: rests on its own opcode
        halted_ = true;
        --pc_;
      } else if (z == 6) {  // LD r,(HL): with an index, r is the plain register
        const std::uint16_t address = memoryOperand();
        const std::uint8_t v = read(address);
        if (prefix_ == kNoPrefix) {
          setReg8(y, v);
        } else {
          setPlainReg8(y, v);
        }
      } else if (y == 6) {  // LD (HL),r
        const std::uint16_t address = memoryOperand();
        write(address, prefix_ == kNoPrefix ? reg8(z) : plainReg8(z));
      } else {
        setReg8(y, reg8(z));
      }
      break;

    case 2: {
      std::uint8_t v;
      if (z == 6) {
        v = read(memoryOperand());
      } else {
        v = reg8(z);
      }
      const Alu8 r = alu8(y, a_, f_, v);
      a_ = r.value;
      f_ = r.flags;
      break;
    }

    default:
      switch (z) {
        case 0:  // RET cc
          idle(1);
          if (condition(y)) pc_ = wz_ = pop();
          break;
        case 1:
          if (!q) {  // POP
            const std::uint16_t v = pop();
            if (p == 3) {
              a_ = static_cast<std::uint8_t>(v >> 8);
              f_ = static_cast<std::uint8_t>(v);
            } else {
              setReg16(p, v);
            }
          } else {
            switch (p) {
              case 0:  // RET
                pc_ = wz_ = pop();
                break;
              case 1:  // EXX
                std::swap(b_, b2_), std::swap(c_, c2_);
                std::swap(d_, d2_), std::swap(e_, e2_);
                std::swap(h_, h2_), std::swap(l_, l2_);
                break;
              case 2:  // JP (HL)
                pc_ = hlx();
                break;
              default:  // LD SP,HL
                idle(2);
                sp_ = hlx();
                break;
            }
          }
          break;
        case 2:  // JP cc,nn
          wz_ = fetchWord();
          if (condition(y)) pc_ = wz_;
          break;
        case 3:
          switch (y) {
            case 0:  // JP nn
              pc_ = wz_ = fetchWord();
              break;
            case 1:
              if (prefix_ == kNoPrefix) {
                executeCb();
              } else {
                executeIndexedCb();
              }
              break;
            case 2: {  // OUT (n),A: no ports, only the bus cycles
              const std::uint8_t n = fetchByte();
              idle(4);
              wz_ = static_cast<std::uint16_t>(a_ << 8 | n);
              break;
            }
            case 3: {  // IN A,(n): nothing answers
              const std::uint8_t n = fetchByte();
              idle(4);
              a_ = 0;
              wz_ = static_cast<std::uint16_t>((n + 1) & 0xFF);
              break;
            }
            case 4: {  // EX (SP),HL
              const std::uint8_t lo = read(sp_);
              const std::uint8_t hi = read(static_cast<std::uint16_t>(sp_ + 1));
              idle(1);
              const std::uint16_t old = hlx();
              write(static_cast<std::uint16_t>(sp_ + 1), static_cast<std::uint8_t>(old >> 8));
              write(sp_, static_cast<std::uint8_t>(old));
              idle(2);
              wz_ = static_cast<std::uint16_t>(hi << 8 | lo);
              setHlx(wz_);
              break;
            }
            case 5: {  // EX DE,HL never takes the index register
              std::swap(d_, h_);
              std::swap(e_, l_);
              break;
            }
            case 6:  // DI
              iff1_ = iff2_ = false;
              break;
            default:  // EI
              iff1_ = iff2_ = true;
              break;
          }
          break;
        case 4:  // CALL cc,nn
          wz_ = fetchWord();
          if (condition(y)) {
            idle(1);
            push(pc_);
            pc_ = wz_;
          }
          break;
        case 5:
          if (!q) {  // PUSH
            idle(1);
            push(p == 3 ? static_cast<std::uint16_t>(a_ << 8 | f_) : reg16(p));
          } else if (p == 0) {  // CALL nn
            wz_ = fetchWord();
            idle(1);
            push(pc_);
            pc_ = wz_;
          } else {
            // p 1 and 3 (DD, FD) never reach here; p 2 is ED.
            executeEd();
          }
          break;
        case 6: {  // ALU A,n
          const Alu8 r = alu8(y, a_, f_, fetchByte());
          a_ = r.value;
          f_ = r.flags;
          break;
        }
        default:  // RST
          idle(1);
          push(pc_);
          pc_ = wz_ = static_cast<std::uint16_t>(y * 8);
          break;
      }
      break;
  }
}

template <std::size_t... Ops>
constexpr std::array<CpuZ80::Handler, 256> CpuZ80::makeMainTable(std::index_sequence<Ops...>) {
  return {&CpuZ80::executeOp<Ops>...};
}

const std::array<CpuZ80::Handler, 256> CpuZ80::kMainTable =
    CpuZ80::makeMainTable(std::make_index_sequence<256>{});

}  // namespace velbra::logic::hardware
