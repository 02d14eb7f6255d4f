// The CB, DD CB / FD CB and ED instruction groups.

#include "logic/hardware/cpuz80/cpu_z80.hpp"
#include "logic/hardware/cpuz80/z80_alu.hpp"

namespace velbra::logic::hardware {

using namespace z80;

// CB without an index prefix: one function per operation, as for the main table.
void CpuZ80::executeCb() {
  (this->*kCbTable[fetchOpcode()])();
}

template <unsigned Op>
void CpuZ80::executeCbOp() {
  constexpr unsigned y = (Op >> 3) & 7;
  constexpr unsigned z = Op & 7;
  constexpr unsigned group = Op >> 6;

  if constexpr (z != 6) {
    const std::uint8_t v = plainReg8(z);
    switch (group) {
      case 0: {
        const Alu8 r = rotate8(y, v, f_);
        setPlainReg8(z, r.value);
        f_ = r.flags;
        break;
      }
      case 1:
        f_ = bitFlags(y, v, f_, v);
        break;
      case 2:
        setPlainReg8(z, static_cast<std::uint8_t>(v & ~(1u << y)));
        break;
      default:
        setPlainReg8(z, static_cast<std::uint8_t>(v | (1u << y)));
        break;
    }
    return;
  }

  const std::uint16_t address = hl();
  const std::uint8_t v = read(address);
  idle(1);
  switch (group) {
    case 0: {
      const Alu8 r = rotate8(y, v, f_);
      write(address, r.value);
      f_ = r.flags;
      break;
    }
    // BIT n,(HL) shows bits 3 and 5 of the internal WZ register.
    case 1:
      f_ = bitFlags(y, v, f_, static_cast<std::uint8_t>(wz_ >> 8));
      break;
    case 2:
      write(address, static_cast<std::uint8_t>(v & ~(1u << y)));
      break;
    default:
      write(address, static_cast<std::uint8_t>(v | (1u << y)));
      break;
  }
}

template <std::size_t... Ops>
constexpr std::array<CpuZ80::Handler, 256> CpuZ80::makeCbTable(std::index_sequence<Ops...>) {
  return {&CpuZ80::executeCbOp<Ops>...};
}

const std::array<CpuZ80::Handler, 256> CpuZ80::kCbTable =
    CpuZ80::makeCbTable(std::make_index_sequence<256>{});

void CpuZ80::executeIndexedCb() {
  // DD CB d op: the displacement comes before the operation, which is read without a
  // refresh cycle (R does not count it).
  const auto d = static_cast<std::int8_t>(fetchByte());
  const auto address = static_cast<std::uint16_t>(hlx() + d);
  wz_ = address;
  const std::uint8_t op = read(pc_++, 4);
  idle(2);
  const unsigned y = (op >> 3) & 7;
  const unsigned z = op & 7;
  const unsigned group = op >> 6;

  const std::uint8_t v = read(address);
  std::uint8_t result;
  switch (group) {
    case 0: {
      const Alu8 r = rotate8(y, v, f_);
      result = r.value;
      f_ = r.flags;
      break;
    }
    case 1:
      f_ = bitFlags(y, v, f_, static_cast<std::uint8_t>(address >> 8));
      return;
    case 2:
      result = static_cast<std::uint8_t>(v & ~(1u << y));
      break;
    default:
      result = static_cast<std::uint8_t>(v | (1u << y));
      break;
  }
  write(address, result);
  // The undocumented register copies go to the plain registers, never IXH/IXL.
  if (z != 6) setPlainReg8(z, result);
}

void CpuZ80::executeEd() {
  const std::uint8_t op = fetchOpcode();
  prefix_ = kNoPrefix;  // ED ignores a preceding index prefix
  const unsigned y = (op >> 3) & 7;
  const unsigned z = op & 7;
  const unsigned p = y >> 1;
  const bool q = (y & 1) != 0;

  if (op >= 0xA0 && op <= 0xBB && z <= 3 && y >= 4) {
    blockInstruction(op);
    return;
  }
  if (op < 0x40 || op > 0x7F) return;  // 8-T-state no-op

  switch (z) {
    case 0:  // IN r,(C): no device answers, the value is 0
      idle(4);
      wz_ = static_cast<std::uint16_t>(bc() + 1);  // the port address, before the load
      if (y != 6) setReg8(y, 0);
      f_ = static_cast<std::uint8_t>((f_ & kFlagC) | szxyp(0));
      break;
    case 1:  // OUT (C),r: no ports
      idle(4);
      wz_ = static_cast<std::uint16_t>(bc() + 1);
      break;
    case 2: {  // SBC HL,rr / ADC HL,rr
      const std::uint16_t dest = hl();
      idle(7);
      const Alu16 r = q ? adc16(dest, reg16(p), f_) : sbc16(dest, reg16(p), f_);
      wz_ = static_cast<std::uint16_t>(dest + 1);
      setHl(r.value);
      f_ = r.flags;
      break;
    }
    case 3: {  // LD (nn),rr / LD rr,(nn)
      const std::uint16_t address = fetchWord();
      if (!q) {
        const std::uint16_t v = reg16(p);
        write(address, static_cast<std::uint8_t>(v));
        write(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(v >> 8));
      } else {
        const std::uint8_t lo = read(address);
        const std::uint8_t hi = read(static_cast<std::uint16_t>(address + 1));
        setReg16(p, static_cast<std::uint16_t>(hi << 8 | lo));
      }
      wz_ = static_cast<std::uint16_t>(address + 1);
      break;
    }
    case 4: {  // NEG and its mirrors
      const Alu8 r = sub8(0, a_, 0);
      a_ = r.value;
      f_ = r.flags;
      break;
    }
    case 5:  // RETN / RETI and mirrors; only ED 45 and ED 4D restore IFF1
      pc_ = wz_ = pop();
      if (op == 0x45 || op == 0x4D) iff1_ = iff2_;
      break;
    case 6: {  // IM: 46 4E 66 6E -> 0, 56 76 -> 1, 5E 7E -> 2
      static constexpr std::uint8_t kModes[4] = {0, 0, 1, 2};
      im_ = kModes[y & 3];
      break;
    }
    default:
      switch (y) {
        case 0:  // LD I,A
          idle(1);
          i_ = a_;
          break;
        case 1:  // LD R,A
          idle(1);
          r_ = a_;
          break;
        case 2:
        case 3:  // LD A,I / LD A,R
          idle(1);
          a_ = y == 2 ? i_ : r_;
          f_ = static_cast<std::uint8_t>((f_ & kFlagC) | szxy(a_) | (iff2_ ? kFlagPV : 0));
          break;
        case 4:
        case 5: {  // RRD / RLD
          const std::uint16_t address = hl();
          const std::uint8_t v = read(address);
          idle(4);
          std::uint8_t nv;
          if (y == 4) {
            nv = static_cast<std::uint8_t>(a_ << 4 | v >> 4);
            a_ = static_cast<std::uint8_t>((a_ & 0xF0) | (v & 0x0F));
          } else {
            nv = static_cast<std::uint8_t>(v << 4 | (a_ & 0x0F));
            a_ = static_cast<std::uint8_t>((a_ & 0xF0) | v >> 4);
          }
          write(address, nv);
          wz_ = static_cast<std::uint16_t>(address + 1);
          f_ = static_cast<std::uint8_t>((f_ & kFlagC) | szxyp(a_));
          break;
        }
        default:  // ED 77, ED 7F
          break;
      }
      break;
  }
}

void CpuZ80::blockInstruction(unsigned op) {
  const bool decrement = (op & 0x08) != 0;
  const bool repeat = (op & 0x10) != 0;
  const int step = decrement ? -1 : 1;
  bool again = false;

  switch (op & 3) {
    case 0: {  // LDI LDD LDIR LDDR
      const std::uint8_t v = read(hl());
      write(de(), v);
      idle(2);
      setHl(static_cast<std::uint16_t>(hl() + step));
      setDe(static_cast<std::uint16_t>(de() + step));
      const auto count = static_cast<std::uint16_t>(bc() - 1);
      setBc(count);
      const auto n = static_cast<std::uint8_t>(v + a_);
      f_ = static_cast<std::uint8_t>((f_ & (kFlagS | kFlagZ | kFlagC)) | (count ? kFlagPV : 0) |
                                     (n & kFlagX) | ((n << 4) & kFlagY));
      wz_ = static_cast<std::uint16_t>(count + step);
      again = count != 0;
      break;
    }
    case 1: {  // CPI CPD CPIR CPDR
      const std::uint8_t v = read(hl());
      idle(5);
      setHl(static_cast<std::uint16_t>(hl() + step));
      const auto count = static_cast<std::uint16_t>(bc() - 1);
      setBc(count);
      const auto r = static_cast<std::uint8_t>(a_ - v);
      const std::uint8_t h = (a_ ^ v ^ r) & kFlagH;
      const auto n = static_cast<std::uint8_t>(r - (h ? 1 : 0));
      f_ = static_cast<std::uint8_t>((f_ & kFlagC) | kFlagN | (szxy(r) & (kFlagS | kFlagZ)) | h |
                                     (count ? kFlagPV : 0) | (n & kFlagX) | ((n << 4) & kFlagY));
      wz_ = static_cast<std::uint16_t>(wz_ + step);
      again = count != 0 && r != 0;
      break;
    }
    case 2: {  // INI IND INIR INDR: nothing answers, 0 is stored
      idle(1);
      idle(4);
      wz_ = static_cast<std::uint16_t>(bc() + step);
      write(hl(), 0);
      --b_;
      setHl(static_cast<std::uint16_t>(hl() + step));
      f_ = static_cast<std::uint8_t>((b_ & 0xAA) | kFlagN | (b_ == 0 ? kFlagZ : 0));
      again = b_ != 0;
      break;
    }
    default: {  // OUTI OUTD OTIR OTDR: the byte goes nowhere
      idle(1);
      read(hl());
      idle(4);
      --b_;
      wz_ = static_cast<std::uint16_t>(bc() + step);
      setHl(static_cast<std::uint16_t>(hl() + step));
      f_ = static_cast<std::uint8_t>((b_ & 0xAA) | kFlagN | (b_ == 0 ? kFlagZ : 0));
      again = b_ != 0;
      break;
    }
  }

  if (repeat && again) {
    idle(5);
    pc_ = static_cast<std::uint16_t>(pc_ - 2);
    wz_ = static_cast<std::uint16_t>(pc_ + 1);
  }
}

}  // namespace velbra::logic::hardware
