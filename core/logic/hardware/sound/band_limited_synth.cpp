#include "logic/hardware/sound/band_limited_synth.hpp"

#include <algorithm>
#include <numbers>

#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

namespace {

struct KernelTable {
  std::array<float, BandLimitedSynth::kPhases * BandLimitedSynth::kTaps> taps{};

  KernelTable() {
    constexpr double pi = std::numbers::pi;
    for (int phase = 0; phase < BandLimitedSynth::kPhases; ++phase) {
      const double f = phase / 256.0;
      double h[BandLimitedSynth::kTaps];
      double sum = 0;
      for (int k = 0; k < BandLimitedSynth::kTaps; ++k) {
        const double x = (k - 15) - f;
        const double s = std::abs(x) < 1e-12 ? 0.85 : std::sin(0.85 * pi * x) / (pi * x);
        const double w =
            0.42 - 0.5 * std::cos(2 * pi * (x + 16) / 32) + 0.08 * std::cos(4 * pi * (x + 16) / 32);
        h[k] = s * w;
        sum += h[k];
      }
      for (int k = 0; k < BandLimitedSynth::kTaps; ++k) {
        taps[static_cast<std::size_t>(phase * BandLimitedSynth::kTaps + k)] =
            static_cast<float>(h[k] / sum);
      }
    }
  }
};

struct WideKernelTable {
  alignas(32) std::array<double, BandLimitedSynth::kPhases * BandLimitedSynth::kTaps> taps{};

  WideKernelTable() {
    const float* narrow = BandLimitedSynth::kernel();
    for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = static_cast<double>(narrow[i]);
  }
};

// x > 1 ? 1 : (x < -1 ? -1 : x), a NaN passing through: on x86 one minimum and one maximum,
// whose operand order gives the same answer for every input, without a branch.
inline double clampToOne(double x) {
#if defined(__x86_64__)
  const __m128d high = _mm_min_sd(_mm_set_sd(1.0), _mm_set_sd(x));  // 1 < x ? 1 : x
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(-1.0), high));         // -1 > high ? -1 : high
#else
  return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x);
#endif
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
bool BandLimitedSynth::wideTapsAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
#else
bool BandLimitedSynth::wideTapsAvailable() {
  return false;
}

void BandLimitedSynth::addTapsWide(double* cells, const double* taps, double delta) {
  for (int i = 0; i < kTaps; ++i) cells[i] += taps[i] * delta;
}
#endif

const float* BandLimitedSynth::kernel() {
  static const KernelTable table;  // thread-safe one-time construction
  return table.taps.data();
}

const double* BandLimitedSynth::kernelAsDoubles() {
  static const WideKernelTable table;
  return table.taps.data();
}

void BandLimitedSynth::configure(double inputHz, double outputRate) {
  if (!(inputHz > 0) || !(outputRate > 0) || !(outputRate < inputHz)) {
    throw shared::CoreError("core.invalidParams",
                            "采样率必须大于 0，且输出采样率必须小于输入时钟频率");
  }
  ratio_ = outputRate / inputHz * 256.0;
  decay_ = std::exp(-2.0 * std::numbers::pi * 20.0 / outputRate);
  std::fill(std::begin(cells_), std::end(cells_), 0.0);
  base_ = 0;
  nextIndex_ = 0;
  integrator_ = previousSum_ = highPass_ = 0;
}

void BandLimitedSynth::addWrapped(std::int64_t p, double delta) {
  const double* k = kernel_ + (p & (kPhases - 1)) * kTaps;
  const std::int64_t first = (p >> 8) - 15;
  for (int i = 0; i < kTaps; ++i) cells_[slot(first + i)] += k[i] * delta;
}

// The filter's state stays in locals and the samples go straight into room made first, so that
// nothing is stored back but the output until the end.
void BandLimitedSynth::renderThrough(std::int64_t last, std::vector<float>& out) {
  if (nextIndex_ > last) return;
  const auto count = static_cast<std::size_t>(last - nextIndex_ + 1);
  const std::size_t first = out.size();
  out.resize(first + count);
  float* to = out.data() + first;
  double integrator = integrator_;
  double previous = previousSum_;
  double highPass = highPass_;
  const double decay = decay_;
  std::int64_t base = base_;
  // In runs up to the 64th cell, where the cells move back: one count per run, not two.
  for (std::size_t i = 0; i < count;) {
    const std::size_t run = std::min(count - i, static_cast<std::size_t>(kRingSize - base));
    const double* cells = cells_ + base;
    float* into = to + i;
    for (std::size_t k = 0; k < run; ++k) {
      // A rendered cell is left as it is: it is outside the 64, and the move back overwrites it.
      integrator += cells[k];
      highPass = highPass * decay + (integrator - previous);
      previous = integrator;
      into[k] = static_cast<float>(clampToOne(highPass));
    }
    i += run;
    base += static_cast<std::int64_t>(run);
    if (base == kRingSize) {
      compact();
      base = 0;
    }
  }
  base_ = base;
  nextIndex_ += static_cast<std::int64_t>(count);
  integrator_ = integrator;
  previousSum_ = previous;
  highPass_ = highPass;
}

void BandLimitedSynth::compact() {
  std::copy_n(cells_ + kRingSize, kRingSize, cells_);
  std::fill_n(cells_ + kRingSize, kRingSize, 0.0);
  base_ = 0;
}

void BandLimitedSynth::restart(std::uint64_t count) {
  std::fill(std::begin(cells_), std::end(cells_), 0.0);
  base_ = 0;
  nextIndex_ = count != 0 ? firstUnrendered(count) : 0;
  integrator_ = previousSum_ = highPass_ = 0;
}

}  // namespace velbra::logic::hardware
