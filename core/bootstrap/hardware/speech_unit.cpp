#include "bootstrap/hardware/speech_unit.hpp"

#include <algorithm>

namespace velbra::bootstrap::hardware {

SpeechUnit::SpeechUnit(contracts::hardware::Scheduler& scheduler, double clockHz,
                       logic::hardware::SpeechLpc::Variant variant)
    : scheduler_(scheduler),
      chip_(std::make_unique<logic::hardware::SpeechLpc>(scheduler, clockHz, variant)) {
  queue_.reserve(kMaxQueued);
  chip_->setSampleSink([this](double level) { queue(level); });
}

void SpeechUnit::queue(double level) {
  if (queue_.size() == kMaxQueued) {
    // Unmixed for long: the older half goes, and the level it ended on is where the next mix
    // starts. Half at a time keeps the cost per change constant.
    const std::size_t dropped = kMaxQueued / 2;
    level_ = queue_[dropped - 1].level;
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(dropped));
  }
  queue_.push_back({static_cast<std::uint64_t>(scheduler_.now()), level});
}

void SpeechUnit::mixAudio(std::span<float> samples) {
  const auto now = static_cast<std::uint64_t>(scheduler_.now());
  // A clock set back (a restored machine) starts the spread afresh.
  const std::uint64_t previous = std::min(previousMix_, now);
  const std::uint64_t span = now - previous;
  const std::size_t n = samples.size();
  std::size_t consumed = 0;
  for (std::size_t d = 0; d < n; ++d) {
    const std::uint64_t until = previous + (d + 1) * span / n;
    while (consumed < queue_.size() && queue_[consumed].time <= until) {
      level_ = queue_[consumed].level;
      ++consumed;
    }
    samples[d] = static_cast<float>(std::clamp(level_ + samples[d], -1.0, 1.0));
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(consumed));
  previousMix_ = now;
}

void SpeechUnit::reset(bool hard) {
  if (hard) {
    queue_.clear();
    level_ = 0;
    previousMix_ = 0;
  }
  chip_->reset(hard);
}

}  // namespace velbra::bootstrap::hardware
