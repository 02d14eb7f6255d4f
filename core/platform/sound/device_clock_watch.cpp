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
    pending_ = 0;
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
  windowStartNs_ = nowNs;
  windowMin_ = lag;
  if (!haveBase_) {
    haveBase_ = true;
    base_ = least;
    return 0;
  }
  std::uint64_t hole = 0;
  if (least >= base_ + threshold_) {
    // Held for kConfirmWindows windows running: a hole's rise stays for good, while a server
    // that answered late for a stretch, its buffer riding it out, asks for the backlog at once
    // when it catches up (seen for up to 300 ms on a busy computer).
    pendingMin_ = pending_ == 0 ? least : std::min(least, pendingMin_);
    if (++pending_ >= kConfirmWindows) {
      hole = static_cast<std::uint64_t>(pendingMin_ - base_);
      pending_ = 0;
      base_ = least;
    }
  } else {
    // Drift and the calls' phase are followed, both ways.
    pending_ = 0;
    base_ = least;
  }
  return hole;
}

}  // namespace velbra::platform
