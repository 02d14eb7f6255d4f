#pragma once
// The TMS5220's own synthesis, for the speech chip variant built on it: native parameter
// units, the eight-step interpolation schedule, the chirp excitation, the 13-bit noise
// generator and the wrapping fixed-point lattice with its output clipping. One call makes one
// sample of the 8000-per-second output.

#include <array>
#include <cstdint>

namespace velbra::logic::hardware {

// {energy, pitch, K1 ... K10} in the synthesiser's scaling (x 256, x 16, x 64).
using LpcParameters = std::array<std::int16_t, 12>;

class Tms5220Model {
 public:
  Tms5220Model() { reset(); }

  void reset();
  void loadFrame(const LpcParameters& frame);
  std::int16_t nextSample();

  // For inspection.
  const std::array<std::int32_t, 12>& current() const { return current_; }
  bool inhibited() const { return inhibit_; }

 private:
  std::array<std::int32_t, 12> target_{};
  bool newSilent_ = true;
  bool newUnvoiced_ = true;
  bool oldSilent_ = true;
  bool oldUnvoiced_ = true;
  bool inhibit_ = true;
  bool unvoiced_ = true;
  std::array<std::int32_t, 12> current_{};
  std::int32_t previousEnergy_ = 0;
  std::uint32_t pitchCount_ = 0;
  std::uint32_t sampleCount_ = 0;
  std::array<std::int32_t, 11> u_{};
  std::array<std::int32_t, 10> x_{};
  std::uint32_t rng_ = 0x1FFF;
};

}  // namespace velbra::logic::hardware
