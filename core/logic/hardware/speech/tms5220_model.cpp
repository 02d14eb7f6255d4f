/*
 * Computes speech samples with integer arithmetic that wraps at fixed bit widths. loadFrame sets
 * the targets and decides whether the parameters may glide towards them; nextSample then moves the
 * current values every 25 samples, forms the excitation and runs the lattice. A frame is 200
 * samples, and the flags of the old frame are updated on the last of them, so the next loadFrame
 * belongs after that sample.
 */
#include "logic/hardware/speech/tms5220_model.hpp"

#include <algorithm>

#include "logic/hardware/speech/lpc_tables.hpp"

namespace velbra::logic::hardware {
namespace {

constexpr std::array<int, 8> kInterpolationShift = {0, 3, 3, 3, 2, 2, 1, 1};
constexpr std::uint32_t kSamplesPerFrame = 200;
constexpr std::uint32_t kSamplesPerPeriod = 25;

// Keeps the low bits and extends their sign: wrap(600, 10) gives 600 - 1024 = -424.
constexpr std::int32_t wrap(std::int32_t value, int bits) {
  const std::uint32_t mask = (1u << bits) - 1;
  const std::uint32_t sign = 1u << (bits - 1);
  const std::uint32_t v = static_cast<std::uint32_t>(value) & mask;
  return static_cast<std::int32_t>(v ^ sign) - static_cast<std::int32_t>(sign);
}

// The operands are not interchangeable: the first is cut to 10 bits, the second to 15.
constexpr std::int32_t mul(std::int32_t a, std::int32_t b) {
  return (wrap(a, 10) * wrap(b, 15)) >> 9;
}

}  // namespace

void Tms5220Model::reset() {
  target_.fill(0);
  newSilent_ = newUnvoiced_ = oldSilent_ = oldUnvoiced_ = inhibit_ = unvoiced_ = true;
  current_.fill(0);
  previousEnergy_ = 0;
  pitchCount_ = 0;
  sampleCount_ = 0;
  u_.fill(0);
  x_.fill(0);
  rng_ = 0x1FFF;
}

void Tms5220Model::loadFrame(const LpcParameters& frame) {
  target_[0] = frame[0] / 256;
  target_[1] = frame[1] / 16;
  for (std::size_t i = 2; i < 12; ++i) target_[i] = frame[i] / 64;
  newSilent_ = target_[0] == 0;
  newUnvoiced_ = target_[1] == 0;
  // Gliding is inhibited when voicing changes, when sound follows silence, and when an unvoiced
  // frame falls silent.
  inhibit_ = (oldUnvoiced_ != newUnvoiced_) || (oldSilent_ && target_[0] != 0) ||
             (oldUnvoiced_ && target_[0] == 0);
  sampleCount_ = 0;
}

std::int16_t Tms5220Model::nextSample() {
  if (sampleCount_ % kSamplesPerPeriod == 0) {
    // Samples 0 to 24 are period 1 and samples 175 to 199 are period 0. The shift there is 0, so
    // the values land exactly on the target; an inhibited frame changes only then, in one jump.
    const std::uint32_t period = (sampleCount_ / kSamplesPerPeriod + 1) & 7;
    if (!(inhibit_ && period != 0)) {
      const int shift = kInterpolationShift[period];
      for (std::size_t i = 0; i < 12; ++i) current_[i] += (target_[i] - current_[i]) >> shift;
    }
    if (newUnvoiced_) std::fill(current_.begin() + 6, current_.end(), 0);
    // The excitation changes kind in the same period in which an inhibited frame takes its new
    // values.
    unvoiced_ = period != 0 ? oldUnvoiced_ : newUnvoiced_;
  }

  std::int32_t excitation;
  if (unvoiced_) {
    excitation = (rng_ & 1) ? -64 : 64;
  } else {
    // Beyond entry 51 the last table value is held until the pitch period restarts.
    excitation = lpc::chirpTable()[std::min<std::uint32_t>(pitchCount_, 51)];
  }

  for (int step = 0; step < 20; ++step) {
    const std::uint32_t bit = ((rng_ >> 12) ^ (rng_ >> 3) ^ (rng_ >> 2) ^ rng_) & 1;
    rng_ = ((rng_ << 1) | bit) & 0x1FFF;
  }

  // The energy used is that of the sample before; previousEnergy_ is updated only after the
  // lattice.
  u_[10] = mul(previousEnergy_, excitation * 64);
  // K(n) is current_[1 + n].
  for (int i = 9; i >= 0; --i) u_[i] = u_[i + 1] - mul(current_[2 + i], x_[i]);
  // Needs all the new u_ values but the old x_[i - 1], hence the separate loop and the downward
  // order.
  for (int i = 9; i >= 1; --i) x_[i] = x_[i - 1] + mul(current_[1 + i], u_[i - 1]);
  x_[0] = u_[0];
  previousEnergy_ = current_[0];

  // The clipped 12-bit value times 16 spans -32768 to 32752, which fits the return type.
  const std::int32_t output = std::clamp(wrap(u_[0], 15), -2048, 2047) * 16;

  const bool restart = pitchCount_ + 1 >= static_cast<std::uint32_t>(std::max(current_[1], 0)) ||
                       (inhibit_ && (sampleCount_ == 175 || sampleCount_ == 176));
  pitchCount_ = restart ? 0 : (pitchCount_ + 1) & 0x1FF;

  if (++sampleCount_ == kSamplesPerFrame) {
    oldSilent_ = newSilent_;
    oldUnvoiced_ = newUnvoiced_;
  }
  return static_cast<std::int16_t>(output);
}

}  // namespace velbra::logic::hardware
