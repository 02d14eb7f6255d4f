#include "platform/sound/device_clock_watch.hpp"

#include <algorithm>

namespace velbra::platform {

DeviceClockWatch::DeviceClockWatch(std::uint32_t sampleRate) noexcept
    : rate_(static_cast<double>(sampleRate)),
      threshold_(static_cast<double>(sampleRate) * kHoleSeconds) {}

std::uint64_t DeviceClockWatch::onCall(std::int64_t nowNs, std::size_t count) noexcept {
  if (!started_) {
    // The clock is taken once a whole window of calls has come at the device's pace: a server
    // asks for a new stream's first buffer, may wait before it plays the stream (about 2 s seen
    // on a null sink), then asks for as much as it holds at its start (2 s) at once, and it
    // holds less from then on; none of that is a hole in its sound.
    if (!called_) {
      called_ = true;
      windowStartNs_ = nowNs;
      asked_ = 0.0;
    }
    const std::int64_t span = nowNs - windowStartNs_;
    if (span < kWindowNs) {
      asked_ += static_cast<double>(count);
      return 0;
    }
    const double due = static_cast<double>(span) * rate_ / 1e9;
    const bool steady = asked_ > 0.75 * due && asked_ < 1.25 * due;
    windowStartNs_ = nowNs;
    asked_ = static_cast<double>(count);
    if (!steady) return 0;
    started_ = true;
    haveBase_ = false;
    held_ = 0;
    startNs_ = windowStartNs_ = nowNs;
    asked_ = 0.0;
    windowMin_ = 0.0;
  }
  const double lag = static_cast<double>(nowNs - startNs_) * rate_ / 1e9 - asked_;
  asked_ += static_cast<double>(count);
  if (nowNs - windowStartNs_ < kWindowNs) {
    windowMin_ = std::min(windowMin_, lag);
    return 0;
  }
  // A window ends at this call, which opens the next.
  const double least = windowMin_;
  const std::int64_t windowStart = windowStartNs_;
  windowStartNs_ = nowNs;
  windowMin_ = lag;
  if (!haveBase_) {
    haveBase_ = true;
    base_ = least;
    return 0;
  }
  heldLeast_[held_] = least;
  heldStartNs_[held_] = windowStart;
  if (++held_ < kConfirmWindows) return 0;
  // The oldest window's level is what held from it on: a hole's rise stays for good, while a
  // server that answered late for a stretch, its buffer riding it out, asks for the backlog at
  // once when it catches up (seen for up to 300 ms on a busy computer), and a later window
  // brings the least back down.
  double kept = heldLeast_[0];
  for (int i = 1; i < kConfirmWindows; ++i) kept = std::min(kept, heldLeast_[i]);
  std::uint64_t hole = 0;
  if (kept >= base_ + threshold_) {
    hole = static_cast<std::uint64_t>(kept - base_);
    lastHoleAtNs_ = heldStartNs_[0];
  }
  // Drift and the calls' phase are followed, both ways.
  base_ = kept;
  for (int i = 1; i < kConfirmWindows; ++i) {
    heldLeast_[i - 1] = heldLeast_[i];
    heldStartNs_[i - 1] = heldStartNs_[i];
  }
  --held_;
  return hole;
}

}  // namespace velbra::platform
