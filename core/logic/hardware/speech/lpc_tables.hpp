#pragma once
// Parameter tables of the LPC speech chip, in the synthesiser's scaling: energies x 256,
// pitches x 16 and reflection coefficients x 64 of the chip's own units. The narrow coding
// uses the TMS5220 tables; the wide coding is the older chip's longer fields.

#include <array>
#include <cstdint>
#include <span>

namespace velbra::logic::hardware::lpc {

// One coding: the width in bits of each field and the table behind it.
struct Coding {
  std::uint8_t energyBits;
  std::uint8_t pitchBits;
  std::array<std::uint8_t, 10> kBits;
  std::span<const std::int16_t> energy;
  std::span<const std::int16_t> pitch;
  std::array<std::span<const std::int16_t>, 10> k;
};

const Coding& wideCoding();
const Coding& narrowCoding();

// The excitation pulse of the lattice model, 160 entries.
const std::array<std::int16_t, 160>& pulseTable();
// The TMS5220 chirp ROM, 52 entries.
const std::array<std::int8_t, 52>& chirpTable();

}  // namespace velbra::logic::hardware::lpc
