#pragma once
// Turns level steps at input-clock counts into 48 kHz-class output samples without aliasing:
// each step adds a band-limited impulse into a short ring, the ring is integrated into
// samples, and a 20 Hz high-pass removes the DC.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace velbra::logic::hardware {

class BandLimitedSynth {
 public:
  static constexpr int kPhases = 256;
  static constexpr int kTaps = 32;
  static constexpr int kRingSize = 64;

  // Throws CoreError "core.invalidParams" unless 0 < outputRate < inputHz.
  void configure(double inputHz, double outputRate);
  void restart(std::uint64_t count);

  void addStep(std::uint64_t count, double delta) { addStepAt(position(count), delta); }

  // addStep (count, delta), first rendering what the ring needs room for, the count converted
  // once. A step's taps reach 16 samples past its own, so the 64 cells hold every unrendered
  // sample while the step's is less than 48 past the next to render: the samples come out in
  // batches, the same as render (count) before each step would give them.
  void renderThenAddStep(std::uint64_t count, double delta, std::vector<float>& out) {
    const std::int64_t p = position(count);
    if ((p >> 8) - nextIndex_ >= kRingSize - 16) [[unlikely]] {
      const std::int64_t last = (p >> 8) - 16;
      while (nextIndex_ <= last) renderOne(out);
    }
    addStepAt(p, delta);
  }

  // Appends every sample no later step can change.
  void render(std::uint64_t count, std::vector<float>& out) {
    const std::int64_t last = firstUnrendered(count) - 1;
    while (nextIndex_ <= last) renderOne(out);
  }
  // The index of the first sample that `render(count)` leaves for later.
  std::int64_t firstUnrendered(std::uint64_t count) const {
    return (position(count) >> 8) - 15;
  }

  double ratio() const { return ratio_; }
  double decay() const { return decay_; }
  std::int64_t nextIndex() const { return nextIndex_; }
  // The ring's cells in the order of the output sample numbers they belong to (& 63).
  std::array<double, kRingSize> ring() const {
    std::array<double, kRingSize> out;
    for (int j = 0; j < kRingSize; ++j) out[static_cast<std::size_t>(j)] = cell(j);
    return out;
  }
  void setRing(const std::array<double, kRingSize>& values) {
    lowAt_ = 0;
    for (int j = 0; j < kRingSize; ++j) cells_[j] = values[static_cast<std::size_t>(j)];
  }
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
  // The same taps widened to double once, so that a step does not convert them: a float's
  // widening is exact, so the products are the same.
  static const double* kernelAsDoubles();

  // The taps' sums four at a time, where the processor has 256-bit vectors: the same
  // products and sums as one at a time (no fused multiply-add), so the same bits.
  static bool wideTapsAvailable();
#if defined(__x86_64__) || defined(__i386__)
  // Here, so that a caller built for 256-bit vectors takes it in line.
  [[gnu::target("avx")]] static void addTapsWide(double* cells, const double* taps, double delta) {
    const __m256d d = _mm256_set1_pd(delta);
#pragma GCC unroll 8
    for (int i = 0; i < kTaps; i += 4) {
      const __m256d k = _mm256_loadu_pd(taps + i);
      _mm256_storeu_pd(cells + i, _mm256_add_pd(_mm256_loadu_pd(cells + i), _mm256_mul_pd(k, d)));
    }
  }
#else
  static void addTapsWide(double* cells, const double* taps, double delta);
#endif
  // The wide taps are in use: a caller may pick its build for 256-bit vectors.
  bool wide() const { return wide_; }

 private:
  // The count in 1/256 output samples, rounded to nearest. The value is never negative, so the
  // truncating conversion is floor: no libm call on the per-cycle path. A count stays far below
  // 2^63, where the signed conversion (one instruction) gives the unsigned one's double.
  std::int64_t position(std::uint64_t count) const {
    return static_cast<std::int64_t>(static_cast<double>(static_cast<std::int64_t>(count)) * ratio_ + 0.5);
  }

  void addStepAt(std::int64_t p, double delta) {
    const double* k = kernel_ + (p & (kPhases - 1)) * kTaps;
    const auto start = static_cast<std::size_t>(((p >> 8) - 15) & (kRingSize - 1));
    // The taps land on ring cells start..start+31, past the end onto the low half: the low half
    // moves to whichever copy keeps them one straight run (a loop the compiler vectorises; each
    // cell is summed as before).
    if (start > kRingSize - kTaps) {
      if (lowAt_ == 0) moveLowHalf(kRingSize);
    } else if (start < kRingSize - kTaps && lowAt_ != 0) {
      moveLowHalf(0);
    }
    double* cells = cells_ + start;
    if (wide_) {
      addTapsWide(cells, k, delta);
    } else {
      for (std::size_t i = 0; i < kTaps; ++i) cells[i] += k[i] * delta;
    }
  }

  // Cells 0..31 live at lowAt_, the others in place.
  double& cell(std::int64_t j) { return cells_[j < kTaps ? j + lowAt_ : j]; }
  double cell(std::int64_t j) const { return cells_[j < kTaps ? j + lowAt_ : j]; }
  void moveLowHalf(int to) {
    std::copy_n(cells_ + lowAt_, kTaps, cells_ + to);
    lowAt_ = to;
  }

  void renderOne(std::vector<float>& out) {
    double& c = cell(nextIndex_ & (kRingSize - 1));
    integrator_ += c;
    c = 0;
    highPass_ = highPass_ * decay_ + (integrator_ - previousSum_);
    previousSum_ = integrator_;
    const double clamped = highPass_ > 1.0 ? 1.0 : (highPass_ < -1.0 ? -1.0 : highPass_);
    out.push_back(static_cast<float>(clamped));
    ++nextIndex_;
  }

  const double* kernel_ = kernelAsDoubles();
  bool wide_ = wideTapsAvailable();
  double ratio_ = 0;
  double decay_ = 0;
  // The ring of pending impulse energy, indexed by output sample number & 63, with a second
  // place for its low half just past the end.
  alignas(16) double cells_[kRingSize + kTaps]{};
  int lowAt_ = 0;
  std::int64_t nextIndex_ = 0;
  double integrator_ = 0;
  double previousSum_ = 0;
  double highPass_ = 0;
};

}  // namespace velbra::logic::hardware
