#pragma once
// Z80 flag bits and the arithmetic/logic unit as pure functions over A and F.
// X and Y are the undocumented copies of result bits 3 and 5.

#include <array>
#include <cstdint>

namespace velbra::logic::hardware::z80 {

inline constexpr std::uint8_t kFlagC = 0x01;
inline constexpr std::uint8_t kFlagN = 0x02;
inline constexpr std::uint8_t kFlagPV = 0x04;
inline constexpr std::uint8_t kFlagX = 0x08;
inline constexpr std::uint8_t kFlagH = 0x10;
inline constexpr std::uint8_t kFlagY = 0x20;
inline constexpr std::uint8_t kFlagZ = 0x40;
inline constexpr std::uint8_t kFlagS = 0x80;
inline constexpr std::uint8_t kFlagsXY = kFlagX | kFlagY;

struct FlagTables {
  std::array<std::uint8_t, 256> szxy{};   // S, Z, X, Y of a result
  std::array<std::uint8_t, 256> szxyp{};  // the same plus even parity
};

inline constexpr FlagTables makeFlagTables() {
  FlagTables t;
  for (int v = 0; v < 256; ++v) {
    std::uint8_t f = static_cast<std::uint8_t>(v & (kFlagS | kFlagsXY));
    if (v == 0) f |= kFlagZ;
    t.szxy[v] = f;
    int bits = 0;
    for (int b = 0; b < 8; ++b) bits += (v >> b) & 1;
    t.szxyp[v] = static_cast<std::uint8_t>(f | ((bits & 1) == 0 ? kFlagPV : 0));
  }
  return t;
}

inline constexpr FlagTables kFlags = makeFlagTables();

inline std::uint8_t szxy(std::uint8_t v) {
  return kFlags.szxy[v];
}
inline std::uint8_t szxyp(std::uint8_t v) {
  return kFlags.szxyp[v];
}

// 8-bit ALU result: the new A (or the compared value's result) and the new F.
struct Alu8 {
  std::uint8_t value;
  std::uint8_t flags;
};

inline Alu8 add8(std::uint8_t a, std::uint8_t v, unsigned carry) {
  const unsigned r = a + v + carry;
  const auto res = static_cast<std::uint8_t>(r);
  std::uint8_t f = szxy(res);
  f |= (a ^ v ^ r) & kFlagH;
  f |= ((a ^ ~v) & (a ^ r) & 0x80) >> 5;
  f |= (r >> 8) & kFlagC;
  return {res, f};
}

inline Alu8 sub8(std::uint8_t a, std::uint8_t v, unsigned carry) {
  const unsigned r = a - v - carry;
  const auto res = static_cast<std::uint8_t>(r);
  std::uint8_t f = static_cast<std::uint8_t>(szxy(res) | kFlagN);
  f |= (a ^ v ^ r) & kFlagH;
  f |= ((a ^ v) & (a ^ r) & 0x80) >> 5;
  f |= (r >> 8) & kFlagC;
  return {res, f};
}

// The eight accumulator operations in opcode order: ADD ADC SUB SBC AND XOR OR CP.
inline Alu8 alu8(unsigned op, std::uint8_t a, std::uint8_t f, std::uint8_t v) {
  switch (op & 7) {
    case 0:
      return add8(a, v, 0);
    case 1:
      return add8(a, v, f & kFlagC);
    case 2:
      return sub8(a, v, 0);
    case 3:
      return sub8(a, v, f & kFlagC);
    case 4: {
      const auto r = static_cast<std::uint8_t>(a & v);
      return {r, static_cast<std::uint8_t>(szxyp(r) | kFlagH)};
    }
    case 5: {
      const auto r = static_cast<std::uint8_t>(a ^ v);
      return {r, szxyp(r)};
    }
    case 6: {
      const auto r = static_cast<std::uint8_t>(a | v);
      return {r, szxyp(r)};
    }
    default: {
      // CP leaves A alone and takes X and Y from the operand.
      Alu8 s = sub8(a, v, 0);
      s.flags = static_cast<std::uint8_t>((s.flags & ~kFlagsXY) | (v & kFlagsXY));
      s.value = a;
      return s;
    }
  }
}

inline Alu8 inc8(std::uint8_t v, std::uint8_t f) {
  const auto r = static_cast<std::uint8_t>(v + 1);
  std::uint8_t nf = static_cast<std::uint8_t>((f & kFlagC) | szxy(r));
  if ((r & 0x0F) == 0) nf |= kFlagH;
  if (r == 0x80) nf |= kFlagPV;
  return {r, nf};
}

inline Alu8 dec8(std::uint8_t v, std::uint8_t f) {
  const auto r = static_cast<std::uint8_t>(v - 1);
  std::uint8_t nf = static_cast<std::uint8_t>((f & kFlagC) | szxy(r) | kFlagN);
  if ((v & 0x0F) == 0) nf |= kFlagH;
  if (v == 0x80) nf |= kFlagPV;
  return {r, nf};
}

// CB-group rotates and shifts in opcode order: RLC RRC RL RR SLA SRA SLL SRL.
inline Alu8 rotate8(unsigned op, std::uint8_t v, std::uint8_t f) {
  unsigned r = 0;
  unsigned c = 0;
  switch (op & 7) {
    case 0:
      c = v >> 7;
      r = (v << 1) | c;
      break;
    case 1:
      c = v & 1;
      r = (v >> 1) | (c << 7);
      break;
    case 2:
      c = v >> 7;
      r = (v << 1) | (f & kFlagC);
      break;
    case 3:
      c = v & 1;
      r = (v >> 1) | ((f & kFlagC) << 7);
      break;
    case 4:
      c = v >> 7;
      r = v << 1;
      break;
    case 5:
      c = v & 1;
      r = (v >> 1) | (v & 0x80);
      break;
    case 6:
      c = v >> 7;
      r = (v << 1) | 1;
      break;
    default:
      c = v & 1;
      r = v >> 1;
      break;
  }
  const auto res = static_cast<std::uint8_t>(r);
  return {res, static_cast<std::uint8_t>(szxyp(res) | c)};
}

// BIT b: X and Y come from `xySource` (the register, or the high byte of WZ for memory).
inline std::uint8_t bitFlags(unsigned bit, std::uint8_t v, std::uint8_t f, std::uint8_t xySource) {
  const unsigned tested = v & (1u << bit);
  std::uint8_t nf = static_cast<std::uint8_t>((f & kFlagC) | kFlagH | (xySource & kFlagsXY));
  if (tested == 0) nf |= kFlagZ | kFlagPV;
  if (tested & 0x80) nf |= kFlagS;
  return nf;
}

inline Alu8 daa(std::uint8_t a, std::uint8_t f) {
  unsigned correction = 0;
  std::uint8_t carry = f & kFlagC;
  if ((f & kFlagH) || (a & 0x0F) > 9) correction |= 0x06;
  if (carry || a > 0x99) {
    correction |= 0x60;
    carry = kFlagC;
  }
  const bool subtract = (f & kFlagN) != 0;
  const auto r = static_cast<std::uint8_t>(subtract ? a - correction : a + correction);
  std::uint8_t nf = static_cast<std::uint8_t>(szxyp(r) | (f & kFlagN) | carry);
  nf |= (a ^ r) & kFlagH;
  return {r, nf};
}

// 16-bit add/subtract; flags S, Z and P/V only for the ADC/SBC forms.
struct Alu16 {
  std::uint16_t value;
  std::uint8_t flags;
};

inline Alu16 add16(std::uint16_t a, std::uint16_t v, std::uint8_t f) {
  const std::uint32_t r = std::uint32_t{a} + v;
  std::uint8_t nf = static_cast<std::uint8_t>(f & (kFlagS | kFlagZ | kFlagPV));
  nf |= (r >> 8) & kFlagsXY;
  nf |= ((a ^ v ^ r) >> 8) & kFlagH;
  nf |= (r >> 16) & kFlagC;
  return {static_cast<std::uint16_t>(r), nf};
}

inline Alu16 adc16(std::uint16_t a, std::uint16_t v, std::uint8_t f) {
  const std::uint32_t r = std::uint32_t{a} + v + (f & kFlagC);
  const auto res = static_cast<std::uint16_t>(r);
  std::uint8_t nf = static_cast<std::uint8_t>((res >> 8) & (kFlagS | kFlagsXY));
  if (res == 0) nf |= kFlagZ;
  nf |= ((a ^ v ^ r) >> 8) & kFlagH;
  nf |= ((a ^ ~v) & (a ^ r) & 0x8000) >> 13;
  nf |= (r >> 16) & kFlagC;
  return {res, nf};
}

inline Alu16 sbc16(std::uint16_t a, std::uint16_t v, std::uint8_t f) {
  const std::uint32_t r = std::uint32_t{a} - v - (f & kFlagC);
  const auto res = static_cast<std::uint16_t>(r);
  std::uint8_t nf = static_cast<std::uint8_t>(((res >> 8) & (kFlagS | kFlagsXY)) | kFlagN);
  if (res == 0) nf |= kFlagZ;
  nf |= ((a ^ v ^ r) >> 8) & kFlagH;
  nf |= ((a ^ v) & (a ^ r) & 0x8000) >> 13;
  nf |= (r >> 16) & kFlagC;
  return {res, nf};
}

}  // namespace velbra::logic::hardware::z80
