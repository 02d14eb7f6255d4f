#pragma once
// The two helpers of the UM6576 sample paths: a windowed-sinc low-pass at 48 kHz and the queue
// that smooths PCM bytes arriving at irregular, CPU-driven moments.

#include <array>
#include <cstdint>

namespace velbra::logic::hardware {

// 255 taps, Blackman window, unity gain at DC.
class FirLowPass {
 public:
  static constexpr int kTaps = 255;

  explicit FirLowPass(double cutoffHz);
  float filter(float input);
  void clear();

 private:
  std::array<float, kTaps> taps_{};
  std::array<float, kTaps> history_{};
  int next_ = 0;
};

class PcmJitterQueue {
 public:
  static constexpr int kCapacity = 64;
  static constexpr int kSteadyIntervals = 64;

  // inputRate: cycles per second of the clock that stamps arrivals.
  explicit PcmJitterQueue(double inputRate);

  void push(std::uint64_t cycle, std::uint8_t byte);
  // The byte released at this cycle, or -1.
  int pop(std::uint64_t cycle);
  void clear();

  bool queued() const { return steady_; }
  bool playing() const { return playing_; }
  int size() const { return count_; }
  double averageInterval() const { return averageInterval_; }

 private:
  void restart();
  void append(std::uint8_t byte);

  double maxGap_;
  double averageInterval_ = 0;
  int steadyCount_ = 0;
  int intervalCount_ = 0;
  bool steady_ = false;
  bool playing_ = false;
  double nextPlay_ = 0;
  std::array<std::uint8_t, kCapacity> ring_{};
  int head_ = 0;
  int count_ = 0;
  std::uint8_t immediate_ = 0;
  bool hasImmediate_ = false;
  bool hasArrival_ = false;
  std::uint64_t lastArrival_ = 0;
};

}  // namespace velbra::logic::hardware
