// Recording, the audio mix and the live output: everything the deck produces.

#include <algorithm>
#include <cmath>

#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace velbra::logic::hardware {

namespace {

constexpr std::int16_t kHigh = 20000;
constexpr std::size_t kRecordFlush = 16384;
constexpr std::size_t kLiveOutputFlush = 2048;  // more than 4095 bytes waiting

// Samples of the output-line signal between two counts: silent until the line first went
// high, then +/-20000 by level.
void appendLineSamples(std::vector<std::int16_t>& out, std::uint64_t count, bool started,
                       bool high) {
  const std::int16_t value = !started ? 0 : (high ? kHigh : static_cast<std::int16_t>(-kHigh));
  out.insert(out.end(), static_cast<std::size_t>(count), value);
}

std::uint64_t samplesAt(hw::MasterTime t, double startClock, double clockHz) {
  const double elapsed = static_cast<double>(t) - startClock;
  if (elapsed <= 0) return 0;
  return static_cast<std::uint64_t>(std::floor(elapsed * hw::kTapeRecordRate / clockHz));
}

}  // namespace

void TapeDeck::catchUpRecording(hw::MasterTime t) {
  const std::uint64_t n = samplesAt(t, recordStartClock_, clockHz_);
  if (n <= recordedCount_) return;
  appendLineSamples(recordBuffer_, n - recordedCount_, recordStarted_ != 0, recordLevel_ != 0);
  recordedCount_ = n;
}

void TapeDeck::catchUpLiveOutput(hw::MasterTime t) {
  const std::uint64_t n = samplesAt(t, liveOutputStartClock_, clockHz_);
  if (n <= liveOutputCount_) return;
  appendLineSamples(liveOutputBuffer_, n - liveOutputCount_, liveOutputStarted_ != 0,
                    liveOutputLevel_ != 0);
  liveOutputCount_ = n;
}

void TapeDeck::flushLiveOutput() {
  if (liveOutput_ == nullptr || liveOutputBuffer_.empty()) return;
  liveOutput_->write(liveOutputBuffer_.data(), liveOutputBuffer_.size());
  liveOutputBuffer_.clear();
}

void TapeDeck::writeLevel(bool level) {
  const hw::MasterTime t = now();
  const std::uint8_t v = level ? 1 : 0;
  if (mode_ == hw::kTapeRecording) {
    catchUpRecording(t);
    recordLevel_ = v;
    if (v != 0) recordStarted_ = 1;
  }
  if (liveOutput_ != nullptr) {
    catchUpLiveOutput(t);
    liveOutputLevel_ = v;
    if (v != 0) liveOutputStarted_ = 1;
    if (liveOutputBuffer_.size() >= kLiveOutputFlush) flushLiveOutput();
  }
  outputLevel_ = v;
}

void TapeDeck::mixAudio(std::vector<float>& frame) {
  const hw::MasterTime t = now();
  catchUp(t);
  if (liveInputActive_) audible_.clear();

  const std::size_t heard = std::min(frame.size(), audible_.size());
  for (std::size_t i = 0; i < heard; ++i) frame[i] += audible_[i];
  audible_.erase(audible_.begin(), audible_.begin() + static_cast<std::ptrdiff_t>(heard));

  if (mode_ == hw::kTapeRecording) {
    catchUpRecording(t);
    // Spread the machine's sound of this frame evenly over the samples recorded since.
    const std::size_t n = frame.size();
    const std::size_t first = static_cast<std::size_t>(mixedCount_);
    const std::size_t m = recordBuffer_.size() - std::min(first, recordBuffer_.size());
    for (std::size_t i = 0; i < m && n > 0; ++i) {
      const std::size_t from = i * n / m;
      const std::size_t to = std::max((i + 1) * n / m, from + 1);
      double total = 0;
      for (std::size_t j = from; j < to; ++j) total += frame[j];
      const double average = total / static_cast<double>(to - from);
      auto& sample = recordBuffer_[first + i];
      sample = static_cast<std::int16_t>(
          std::clamp(std::lround(sample + average * 32767.0), -32768L, 32767L));
    }
    mixedCount_ = recordBuffer_.size();
    if (recordBuffer_.size() >= kRecordFlush) {
      sink_->write(recordBuffer_.data(), recordBuffer_.size());
      recordBuffer_.clear();
      mixedCount_ = 0;
    }
  }

  if (liveOutput_ != nullptr) {
    catchUpLiveOutput(t);
    flushLiveOutput();
  }
}

void TapeDeck::startLiveOutput() {
  if (!liveOutputFactory_ || liveOutput_ != nullptr || scheduler_ == nullptr) return;
  liveOutput_ = liveOutputFactory_();
  if (liveOutput_ == nullptr) return;
  liveOutputStartClock_ = static_cast<double>(now());
  liveOutputCount_ = 0;
  liveOutputLevel_ = liveOutputStarted_ = outputLevel_;
  liveOutputBuffer_.clear();
}

void TapeDeck::stopLiveOutput() {
  if (liveOutput_ == nullptr) return;
  catchUpLiveOutput(now());
  auto sink = std::move(liveOutput_);
  try {
    if (!liveOutputBuffer_.empty()) sink->write(liveOutputBuffer_.data(), liveOutputBuffer_.size());
    sink->finish();
  } catch (...) {
    // A playback device that fails while closing changes nothing for the machine.
  }
  liveOutputBuffer_.clear();
}

void TapeDeck::setLiveOutput(hw::TapeSinkFactory factory) {
  liveOutputFactory_ = std::move(factory);
  if (scheduler_ == nullptr) return;
  stopLiveOutput();
  startLiveOutput();
}

}  // namespace velbra::logic::hardware
