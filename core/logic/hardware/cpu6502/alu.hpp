#pragma once
// Arithmetic of the 6502 core: binary and decimal ADC/SBC of both families, compares, ARR.
// Pure functions on the accumulator and the status byte, so they can be checked in isolation.

#include <cstdint>

namespace velbra::logic::hardware::cpu6502 {

inline constexpr std::uint8_t kC = 0x01;
inline constexpr std::uint8_t kZ = 0x02;
inline constexpr std::uint8_t kI = 0x04;
inline constexpr std::uint8_t kD = 0x08;
inline constexpr std::uint8_t kV = 0x40;
inline constexpr std::uint8_t kN = 0x80;

constexpr std::uint8_t withFlag(std::uint8_t p, std::uint8_t flag, bool on) {
  return static_cast<std::uint8_t>(on ? (p | flag) : (p & ~flag));
}

constexpr std::uint8_t withNZ(std::uint8_t p, std::uint8_t value) {
  return static_cast<std::uint8_t>((p & ~(kN | kZ)) | (value & kN) | (value == 0 ? kZ : 0));
}

struct AluResult {
  std::uint8_t a;
  std::uint8_t p;
};

constexpr AluResult adcBinary(std::uint8_t a, std::uint8_t p, std::uint8_t m) {
  const unsigned sum = a + m + (p & kC);
  const auto result = static_cast<std::uint8_t>(sum);
  p = withFlag(p, kC, sum > 0xFF);
  p = withFlag(p, kV, ((a ^ sum) & (m ^ sum) & 0x80) != 0);
  return {result, withNZ(p, result)};
}

// NMOS: N and V come from the half-adjusted high nibble, Z from the binary sum.
constexpr AluResult adcDecimalNmos(std::uint8_t a, std::uint8_t p, std::uint8_t m) {
  const int carry = p & kC;
  int lo = (a & 0x0F) + (m & 0x0F) + carry;
  if (lo > 9) lo += 6;
  int hi = (a >> 4) + (m >> 4) + (lo > 15 ? 1 : 0);
  p = withFlag(p, kZ, ((a + m + carry) & 0xFF) == 0);
  p = withFlag(p, kN, (hi & 0x08) != 0);
  p = withFlag(p, kV, (~(a ^ m) & (a ^ (hi << 4)) & 0x80) != 0);
  if (hi > 9) hi += 6;
  p = withFlag(p, kC, hi > 15);
  return {static_cast<std::uint8_t>((hi << 4) | (lo & 0x0F)), p};
}

// 65C02: a valid BCD result with N and Z from it.
constexpr AluResult adcDecimalCmos(std::uint8_t a, std::uint8_t p, std::uint8_t m) {
  int lo = (p & kC) + (a & 0x0F) + (m & 0x0F);
  if (lo > 9) lo = ((lo + 6) & 0x0F) | 0x10;
  const int signedSum =
      lo + static_cast<std::int8_t>(a & 0xF0) + static_cast<std::int8_t>(m & 0xF0);
  int sum = lo + (a & 0xF0) + (m & 0xF0);
  if (sum >= 0xA0) sum += 0x60;
  const auto result = static_cast<std::uint8_t>(sum);
  p = withFlag(p, kC, sum > 0xFF);
  p = withFlag(p, kV, signedSum < -128 || signedSum > 127);
  return {result, withNZ(p, result)};
}

constexpr AluResult sbcBinary(std::uint8_t a, std::uint8_t p, std::uint8_t m) {
  return adcBinary(a, p, static_cast<std::uint8_t>(~m));
}

// NMOS: every flag as in binary; only A is adjusted.
constexpr AluResult sbcDecimalNmos(std::uint8_t a, std::uint8_t p, std::uint8_t m) {
  const int borrow = 1 - (p & kC);
  int lo = (a & 0x0F) - (m & 0x0F) - borrow;
  int hi = (a >> 4) - (m >> 4);
  const AluResult binary = sbcBinary(a, p, m);
  if (lo < 0) {
    hi -= 1;
    lo -= 6;
  }
  if (hi < 0) hi -= 6;
  return {static_cast<std::uint8_t>((hi << 4) | (lo & 0x0F)), binary.p};
}

// 65C02: carry and V from the binary difference, N and Z from the adjusted result.
constexpr AluResult sbcDecimalCmos(std::uint8_t a, std::uint8_t p, std::uint8_t m) {
  const int borrow = 1 - (p & kC);
  int lo = (a & 0x0F) - (m & 0x0F) - borrow;
  const int hi = (a >> 4) - (m >> 4);
  const AluResult binary = sbcBinary(a, p, m);
  if (lo < 0) lo = ((lo - 6) & 0x0F) - 16;
  int t = lo + 16 * hi;
  if (t < 0) t -= 0x60;
  const auto result = static_cast<std::uint8_t>(t);
  return {result, withNZ(binary.p, result)};
}

constexpr std::uint8_t compareFlags(std::uint8_t p, std::uint8_t reg, std::uint8_t m) {
  p = withFlag(p, kC, reg >= m);
  return withNZ(p, static_cast<std::uint8_t>(reg - m));
}

// ARR: AND then ROR, with the flags of the adder's half-done state; decimal fixes the nibbles.
constexpr AluResult arr(std::uint8_t a, std::uint8_t p, std::uint8_t m, bool decimal) {
  const std::uint8_t t = a & m;
  const bool oldCarry = (p & kC) != 0;
  std::uint8_t result = static_cast<std::uint8_t>((oldCarry ? 0x80 : 0) | (t >> 1));
  p = withFlag(p, kN, oldCarry);
  p = withFlag(p, kZ, result == 0);
  p = withFlag(p, kC, (result & 0x40) != 0);
  p = withFlag(p, kV, ((result ^ (t & 0xFE)) & 0x40) != 0);
  if (decimal) {
    if ((t & 0x0F) + (t & 0x01) > 5) {
      result = static_cast<std::uint8_t>((result & 0xF0) | ((result + 6) & 0x0F));
    }
    if (t + (t & 0x10) >= 0x50) {
      result = static_cast<std::uint8_t>(result + 0x60);
      p = withFlag(p, kC, true);
    } else {
      p = withFlag(p, kC, false);
    }
  }
  return {result, p};
}

}  // namespace velbra::logic::hardware::cpu6502
