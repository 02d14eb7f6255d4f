#include "logic/hardware/um6576/sample_paths.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velbra::logic::hardware {

FirLowPass::FirLowPass(double cutoffHz) {
  const double a = 2.0 * cutoffHz / 48000.0;
  std::array<double, kTaps> taps{};
  double sum = 0;
  for (int i = 0; i < kTaps; ++i) {
    const double x = (i - 127) * a * std::numbers::pi;
    const double s = i == 127 ? 1.0 : std::sin(x) / x;
    const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * i / 254.0) +
                     0.08 * std::cos(4 * std::numbers::pi * i / 254.0);
    taps[i] = w * s * a;
    sum += taps[i];
  }
  for (int i = 0; i < kTaps; ++i) taps_[i] = static_cast<float>(taps[i] / sum);
}

float FirLowPass::filter(float input) {
  history_[next_] = input;
  next_ = (next_ + 1) % kTaps;
  // history_[next_] is now the oldest input; tap 0 meets it.
  float sum = 0;
  int h = next_;
  for (int i = 0; i < kTaps; ++i) {
    sum += taps_[i] * history_[h];
    if (++h == kTaps) h = 0;
  }
  return sum;
}

void FirLowPass::clear() {
  history_.fill(0);
  next_ = 0;
}

PcmJitterQueue::PcmJitterQueue(double inputRate) : maxGap_(inputRate * 0.0006) {}

void PcmJitterQueue::restart() {
  averageInterval_ = 0;
  steadyCount_ = intervalCount_ = 0;
  steady_ = playing_ = false;
  nextPlay_ = 0;
  head_ = count_ = 0;
}

void PcmJitterQueue::clear() {
  restart();
  hasImmediate_ = false;
  hasArrival_ = false;
  lastArrival_ = 0;
}

void PcmJitterQueue::append(std::uint8_t byte) {
  if (count_ == kCapacity) {  // a full queue drops its oldest byte
    head_ = (head_ + 1) % kCapacity;
    --count_;
  }
  ring_[(head_ + count_) % kCapacity] = byte;
  ++count_;
}

void PcmJitterQueue::push(std::uint64_t cycle, std::uint8_t byte) {
  const bool continues =
      hasArrival_ && cycle >= lastArrival_ && static_cast<double>(cycle - lastArrival_) <= maxGap_;
  if (!continues) {
    restart();
    immediate_ = byte;
    hasImmediate_ = true;
  } else {
    const double e = static_cast<double>(cycle - lastArrival_);
    if (intervalCount_ == 0) {
      averageInterval_ = std::max(1.0, e);
      intervalCount_ = 1;
      immediate_ = byte;
      hasImmediate_ = true;
    } else if (!steady_) {
      ++intervalCount_;
      averageInterval_ += (e - averageInterval_) / (intervalCount_ > 64 ? 128.0 : 16.0);
      if (e >= 0.8 * averageInterval_ && e <= 1.25 * averageInterval_) ++steadyCount_;
      if (steadyCount_ >= kSteadyIntervals) {
        steady_ = true;
        append(byte);
      } else {
        immediate_ = byte;
        hasImmediate_ = true;
      }
    } else {
      ++intervalCount_;
      averageInterval_ += (e - averageInterval_) / (intervalCount_ > 64 ? 128.0 : 16.0);
      append(byte);
    }
    if (steady_ && !playing_ && count_ > 11) {
      playing_ = true;
      nextPlay_ = static_cast<double>(cycle);
    }
  }
  lastArrival_ = cycle;
  hasArrival_ = true;
}

int PcmJitterQueue::pop(std::uint64_t cycle) {
  if (hasImmediate_) {
    hasImmediate_ = false;
    return immediate_;
  }
  if (!playing_ || static_cast<double>(cycle) < nextPlay_) return -1;
  if (count_ == 0) {
    playing_ = false;
    return -1;
  }
  const std::uint8_t byte = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  // A fuller queue plays up to 5 % faster, an emptier one up to 5 % slower.
  const double fill = std::clamp((count_ - 12) / 12.0, -1.0, 1.0);
  nextPlay_ += (1.0 - 0.05 * fill) * averageInterval_;
  return byte;
}

}  // namespace velbra::logic::hardware
