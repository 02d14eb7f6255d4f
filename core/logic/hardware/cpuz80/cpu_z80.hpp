#pragma once
// Zilog Z80, stepped one whole instruction at a time, counting T-states.
//
// cpu_z80.cpp            lifecycle, run loop and the unprefixed opcode table
// cpu_z80_prefixed.cpp   the CB, DD CB / FD CB and ED groups
// z80_alu.hpp            flag bits and the arithmetic/logic unit
//
// Every machine cycle is one call on the bus carrying its length (M1 fetch 4, memory read or
// write 3, internal cycles as idle). There is no I/O space and there are no interrupt inputs:
// IN reads 0, OUT writes nowhere.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "contracts/hardware/z80.hpp"

namespace velbra::logic::hardware {

class CpuZ80 final : public contracts::hardware::Z80Cpu {
 public:
  // Checked before every instruction; the run stops when it answers true.
  struct StopPredicate {
    bool (*test)(const void* context) = nullptr;
    const void* context = nullptr;
  };

  explicit CpuZ80(contracts::hardware::Z80Bus& bus);

  void reset() override;
  std::uint32_t run(std::uint32_t budget) override;
  contracts::hardware::Z80Registers registers() const override;
  void setRegisters(const contracts::hardware::Z80Registers& registers) override;

  void setStopPredicate(StopPredicate predicate) { stop_ = predicate; }
  void clearStopPredicate() { stop_ = {}; }

  // The internal WZ (MEMPTR) register, for the debugger and for tests.
  std::uint16_t wz() const { return wz_; }
  void setWz(std::uint16_t value) { wz_ = value; }
  std::uint64_t tstates() const { return tstates_; }
  bool halted() const { return halted_; }

 private:
  enum Prefix : std::uint8_t { kNoPrefix = 0, kPrefixIx = 0xDD, kPrefixIy = 0xFD };

  // Machine cycles.
  std::uint8_t fetchOpcode() {
    const std::uint8_t op = bus_.read(pc_++, 4);
    tstates_ += 4;
    r_ = static_cast<std::uint8_t>((r_ & 0x80) | ((r_ + 1) & 0x7F));
    return op;
  }
  std::uint8_t read(std::uint16_t address, std::uint32_t length = 3) {
    const std::uint8_t v = bus_.read(address, length);
    tstates_ += length;
    return v;
  }
  void write(std::uint16_t address, std::uint8_t value) {
    bus_.write(address, value, 3);
    tstates_ += 3;
  }
  void idle(std::uint32_t length) {
    bus_.idle(length);
    tstates_ += length;
  }
  std::uint8_t fetchByte() { return read(pc_++); }
  std::uint16_t fetchWord() {
    const std::uint8_t lo = fetchByte();
    return static_cast<std::uint16_t>(lo | (fetchByte() << 8));
  }
  std::uint16_t pop() {
    const std::uint8_t lo = read(sp_++);
    return static_cast<std::uint16_t>(lo | (read(sp_++) << 8));
  }
  void push(std::uint16_t value) {
    write(--sp_, static_cast<std::uint8_t>(value >> 8));
    write(--sp_, static_cast<std::uint8_t>(value));
  }

  // Register access by opcode field. The "indexed" forms follow the prefix (H, L, HL become
  // IXH, IXL, IX); the "plain" forms never do.
  std::uint16_t bc() const { return static_cast<std::uint16_t>(b_ << 8 | c_); }
  std::uint16_t de() const { return static_cast<std::uint16_t>(d_ << 8 | e_); }
  std::uint16_t hl() const { return static_cast<std::uint16_t>(h_ << 8 | l_); }
  void setBc(std::uint16_t v) {
    b_ = static_cast<std::uint8_t>(v >> 8), c_ = static_cast<std::uint8_t>(v);
  }
  void setDe(std::uint16_t v) {
    d_ = static_cast<std::uint8_t>(v >> 8), e_ = static_cast<std::uint8_t>(v);
  }
  void setHl(std::uint16_t v) {
    h_ = static_cast<std::uint8_t>(v >> 8), l_ = static_cast<std::uint8_t>(v);
  }
  std::uint16_t hlx() const {
    return prefix_ == kNoPrefix ? hl() : prefix_ == kPrefixIx ? ix_ : iy_;
  }
  void setHlx(std::uint16_t v) {
    if (prefix_ == kNoPrefix) {
      setHl(v);
    } else if (prefix_ == kPrefixIx) {
      ix_ = v;
    } else {
      iy_ = v;
    }
  }
  std::uint8_t reg8(unsigned code) const;  // code 6 is not a register
  void setReg8(unsigned code, std::uint8_t v);
  std::uint8_t plainReg8(unsigned code) const;
  void setPlainReg8(unsigned code, std::uint8_t v);
  // The register a 3-bit code names, H and L themselves whatever the prefix; A for 6 and 7.
  template <class Self>
  static auto& plainRef(Self& self, unsigned code);
  std::uint16_t reg16(unsigned code) const;  // BC DE HL SP, HL indexed
  void setReg16(unsigned code, std::uint16_t v);
  bool condition(unsigned code) const;

  // Address of the (HL) operand: HL, or IX/IY + d with the displacement read and 5 idle
  // T-states; sets WZ for the indexed form.
  std::uint16_t memoryOperand();

  using Handler = void (CpuZ80::*)();
  template <std::size_t... Ops>
  static constexpr std::array<Handler, 256> makeMainTable(std::index_sequence<Ops...>);
  static const std::array<Handler, 256> kMainTable;  // the unprefixed opcodes

  void step();
  template <unsigned Op>
  void executeOp();
  void executeCb();
  template <unsigned Op>
  void executeCbOp();
  template <std::size_t... Ops>
  static constexpr std::array<Handler, 256> makeCbTable(std::index_sequence<Ops...>);
  static const std::array<Handler, 256> kCbTable;
  void executeIndexedCb();
  void executeEd();
  void blockInstruction(unsigned op);

  contracts::hardware::Z80Bus& bus_;
  StopPredicate stop_{};

  std::uint16_t pc_ = 0, sp_ = 0xFFFF, ix_ = 0xFFFF, iy_ = 0xFFFF, wz_ = 0;
  std::uint8_t a_ = 0xFF, f_ = 0xFF, b_ = 0xFF, c_ = 0xFF, d_ = 0xFF, e_ = 0xFF, h_ = 0xFF,
               l_ = 0xFF;
  std::uint8_t a2_ = 0xFF, f2_ = 0xFF, b2_ = 0xFF, c2_ = 0xFF, d2_ = 0xFF, e2_ = 0xFF, h2_ = 0xFF,
               l2_ = 0xFF;
  std::uint8_t i_ = 0, r_ = 0;
  bool iff1_ = false, iff2_ = false;
  std::uint8_t im_ = 0;
  bool halted_ = false;
  std::uint64_t tstates_ = 0;
  Prefix prefix_ = kNoPrefix;
};

template <class Self>
inline auto& CpuZ80::plainRef(Self& self, unsigned code) {
  switch (code) {
    case 0:
      return self.b_;
    case 1:
      return self.c_;
    case 2:
      return self.d_;
    case 3:
      return self.e_;
    case 4:
      return self.h_;
    case 5:
      return self.l_;
    default:
      return self.a_;
  }
}

inline std::uint8_t CpuZ80::plainReg8(unsigned code) const {
  return plainRef(*this, code);
}
inline void CpuZ80::setPlainReg8(unsigned code, std::uint8_t v) {
  plainRef(*this, code) = v;
}

}  // namespace velbra::logic::hardware
