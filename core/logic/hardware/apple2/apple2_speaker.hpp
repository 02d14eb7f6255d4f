#pragma once
// The Apple's one-bit speaker: the boards stamp a toggle at the current master time for every
// touch of $C030-$C03F; render integrates the level over each sample period.

#include <cstdint>
#include <deque>
#include <vector>

namespace velbra::logic::hardware {

class Apple2Speaker {
 public:
  static constexpr float kFullLevel = 0.3f;

  Apple2Speaker(double masterClockHz, double sampleRate);

  void toggle(std::uint64_t time) { toggles_.push_back(time); }
  // Replaces the buffer's contents with the samples up to `until` (master clocks).
  void render(std::vector<float>& samples, std::uint64_t until);
  void reset();

  bool level() const { return level_; }
  std::size_t pendingToggles() const { return toggles_.size(); }

 private:
  double clocksPerSample_;
  std::deque<std::uint64_t> toggles_;
  double position_ = 0;
  bool level_ = false;
};

}  // namespace velbra::logic::hardware
