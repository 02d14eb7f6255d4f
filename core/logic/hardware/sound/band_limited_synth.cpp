#include "logic/hardware/sound/band_limited_synth.hpp"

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
        const double w = 0.42 - 0.5 * std::cos(2 * pi * (x + 16) / 32) +
                         0.08 * std::cos(4 * pi * (x + 16) / 32);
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

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
bool BandLimitedSynth::wideTapsAvailable() {
  static const bool available = __builtin_cpu_supports("avx");
  return available;
}
#else
bool BandLimitedSynth::wideTapsAvailable() { return false; }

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
  lowAt_ = 0;
  nextIndex_ = 0;
  integrator_ = previousSum_ = highPass_ = 0;
}

void BandLimitedSynth::restart(std::uint64_t count) {
  std::fill(std::begin(cells_), std::end(cells_), 0.0);
  lowAt_ = 0;
  nextIndex_ = count != 0 ? firstUnrendered(count) : 0;
  integrator_ = previousSum_ = highPass_ = 0;
}

}  // namespace velbra::logic::hardware
