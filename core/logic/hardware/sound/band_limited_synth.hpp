#pragma once
// Turns level steps at input-clock counts into 48 kHz-class output samples without aliasing:
// each step adds a band-limited impulse into a short ring, the ring is integrated into
// samples, and a 20 Hz high-pass removes the DC.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velbra::logic::hardware {

class BandLimitedSynth {
 public:
  static constexpr int kPhases = 256;
  static constexpr int kTaps = 32;
  static constexpr int kRingSize = 64;

  // Throws CoreError "core.invalidParams" unless 0 < outputRate < inputHz.
  void configure(double inputHz, double outputRate);
  void restart(std::uint64_t count);

  void addStep(std::uint64_t count, double delta) {
    const auto p = position(count);
    const float* k = kernel_ + (p & (kPhases - 1)) * kTaps;
    const auto start = static_cast<std::size_t>(((p >> 8) - 15) & (kRingSize - 1));
    // The taps land in at most two straight runs of the ring: loops the compiler vectorises,
    // each element summed as before.
    const std::size_t first = std::min<std::size_t>(kTaps, kRingSize - start);
    double* ring = ring_.data();
    for (std::size_t i = 0; i < first; ++i) ring[start + i] += k[i] * delta;
    for (std::size_t i = first; i < kTaps; ++i) ring[i - first] += k[i] * delta;
  }

  // Appends every sample no later step can change.
  void render(std::uint64_t count, std::vector<float>& out) {
    const std::int64_t last = firstUnrendered(count) - 1;
    while (nextIndex_ <= last) renderOne(out);
  }
  // The index of the first sample that `render(count)` leaves for later.
  std::int64_t firstUnrendered(std::uint64_t count) const {
    return position(count) / 256 -
           15;
  }

  double ratio() const { return ratio_; }
  double decay() const { return decay_; }
  std::int64_t nextIndex() const { return nextIndex_; }
  std::array<double, kRingSize>& ring() { return ring_; }
  const std::array<double, kRingSize>& ring() const { return ring_; }
  double integrator() const { return integrator_; }
  double previousSum() const { return previousSum_; }
  double highPass() const { return highPass_; }
  void setFilterState(std::int64_t nextIndex, double integrator, double previousSum,
                      double highPass) {
    nextIndex_ = nextIndex;
    integrator_ = integrator;
    previousSum_ = previousSum;
    highPass_ = highPass;
  }

  // The shared 256 x 32 table, built once per process.
  static const float* kernel();

 private:
  // The count in 1/256 output samples, rounded to nearest. The value is never negative, so the
  // truncating conversion is floor: no libm call on the per-cycle path.
  std::int64_t position(std::uint64_t count) const {
    return static_cast<std::int64_t>(static_cast<double>(count) * ratio_ + 0.5);
  }

  void renderOne(std::vector<float>& out) {
    const auto j = static_cast<std::size_t>(nextIndex_ & (kRingSize - 1));
    integrator_ += ring_[j];
    ring_[j] = 0;
    highPass_ = highPass_ * decay_ + (integrator_ - previousSum_);
    previousSum_ = integrator_;
    const double clamped = highPass_ > 1.0 ? 1.0 : (highPass_ < -1.0 ? -1.0 : highPass_);
    out.push_back(static_cast<float>(clamped));
    ++nextIndex_;
  }

  const float* kernel_ = kernel();
  double ratio_ = 0;
  double decay_ = 0;
  std::array<double, kRingSize> ring_{};
  std::int64_t nextIndex_ = 0;
  double integrator_ = 0;
  double previousSum_ = 0;
  double highPass_ = 0;
};

}  // namespace velbra::logic::hardware
