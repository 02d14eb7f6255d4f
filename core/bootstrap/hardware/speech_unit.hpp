#pragma once
// One speech chip with its output: the chip's level changes are queued with their master-clock
// time and spread over each frame's 48 kHz samples when the machine mixes its sound. The queue
// holds at most kMaxQueued changes (0.4 s of speech at 10000 samples a second, many frames'
// worth): when nothing mixes, the oldest are dropped, so only the latest output is kept.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "contracts/hardware/scheduler.hpp"
#include "logic/hardware/speech/speech_lpc.hpp"

namespace velbra::bootstrap::hardware {

class SpeechUnit {
 public:
  struct LevelChange {
    std::uint64_t time = 0;
    double level = 0;
  };

  static constexpr std::size_t kMaxQueued = 4096;

  SpeechUnit(contracts::hardware::Scheduler& scheduler, double clockHz,
             logic::hardware::SpeechLpc::Variant variant);
  SpeechUnit(const SpeechUnit&) = delete;
  SpeechUnit& operator=(const SpeechUnit&) = delete;

  logic::hardware::SpeechLpc& chip() { return *chip_; }
  // Adds the output since the previous mix to the samples, clamped to [-1, 1].
  void mixAudio(std::span<float> samples);
  void reset(bool hard);

  std::size_t queuedChanges() const { return queue_.size(); }

 private:
  void queue(double level);

  contracts::hardware::Scheduler& scheduler_;
  std::vector<LevelChange> queue_;
  double level_ = 0;
  std::uint64_t previousMix_ = 0;
  // Built after the queue: its reset at construction may already report a level.
  std::unique_ptr<logic::hardware::SpeechLpc> chip_;
};

}  // namespace velbra::bootstrap::hardware
