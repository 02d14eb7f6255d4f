#include "infra/devices/capture_tape_source.hpp"

#include <algorithm>
#include <cmath>

namespace velbra::infra::devices {

std::int16_t floatToTapeSample(float value) noexcept {
  if (!std::isfinite(value)) return 0;
  const double scaled = std::clamp(static_cast<double>(value) * 32767.0, -32768.0, 32767.0);
  return static_cast<std::int16_t>(std::lround(scaled));
}

CaptureTapeSource::CaptureTapeSource(std::unique_ptr<platform::AudioCapture> capture)
    : capture_(std::move(capture)),
      stereo_(capture_->channels() > 1),
      lastOverruns_(capture_->overruns()) {}

std::size_t CaptureTapeSource::read(std::int16_t* frames, std::size_t maxFrames) {
  if (maxFrames == 0) return 0;

  // After an overrun the ring holds a gap; start again from the newest data.
  const std::uint64_t overruns = capture_->overruns();
  if (overruns != lastOverruns_) {
    lastOverruns_ = overruns;
    capture_->discard(static_cast<std::size_t>(capture_->framesAvailable()));
  }

  std::uint64_t available = capture_->framesAvailable();
  if (available > kCutAbove) {
    capture_->discard(static_cast<std::size_t>(available - kCutTo));
    available = capture_->framesAvailable();
  }

  if (available == 0) {
    const std::size_t n = std::min(maxFrames, kHoldFramesAtMost);
    for (std::size_t i = 0; i < n; ++i) {
      frames[2 * i] = lastLeft_;
      frames[2 * i + 1] = lastRight_;
    }
    return n;
  }

  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(maxFrames, available));
  if (scratch_.size() < want * 2) scratch_.resize(want * 2);
  const std::size_t got = capture_->read({scratch_.data(), want * 2});
  const bool skim = available > kSkimAbove;

  std::size_t delivered = 0;
  for (std::size_t i = 0; i < got; ++i) {
    if (skim && ++dropCounter_ == kSkimEvery) {
      dropCounter_ = 0;
      // Never return nothing for a batch that had frames.
      if (!(i + 1 == got && delivered == 0)) continue;
    }
    const float* f = &scratch_[2 * i];
    if (stereo_) {
      lastLeft_ = floatToTapeSample(f[0]);
      lastRight_ = floatToTapeSample(f[1]);
    } else {
      lastLeft_ = 0;
      lastRight_ = floatToTapeSample(f[0]);
    }
    frames[2 * delivered] = lastLeft_;
    frames[2 * delivered + 1] = lastRight_;
    ++delivered;
  }
  if (got == 0) {
    frames[0] = lastLeft_;
    frames[1] = lastRight_;
    delivered = 1;
  }
  return delivered;
}

}  // namespace velbra::infra::devices
