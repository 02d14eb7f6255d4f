#pragma once
// Holes the sound server makes on its own side of a pull device. Such a device asks for
// samples at the pace of its clock: the samples asked for fall behind that clock while the
// device thread is served late and catch up when it is served again. When the server found
// the stream empty it played silence in their place and never asks for those samples, so the
// least lag over a stretch of calls rises by the hole's length and stays there. The program's
// queue running dry changes nothing here (the device goes on asking); the stream counts that.
//
// Device thread only. Times are a steady clock's nanoseconds.

#include <cstddef>
#include <cstdint>

namespace velbra::platform {

class DeviceClockWatch {
 public:
  // The least lag is taken over windows of this length: many device calls, so each window's
  // least is a call the server answered at once.
  static constexpr std::int64_t kWindowNs = 100'000'000;
  // A rise below this is the device clock's drift or the calls' phase, or a busy stretch in
  // which no call found the server full, not a hole: a server's hole is one block of its sink
  // or more (3.75 ms at the shortest latency asked for, 6.25 ms at the default's).
  static constexpr double kHoleSeconds = 0.003;
  // Windows running in which the rise must hold before it counts as a hole. Each window is
  // judged on its own once that many have followed it, so two holes in different windows count
  // as two however close they fall.
  static constexpr int kConfirmWindows = 5;

  explicit DeviceClockWatch(std::uint32_t sampleRate) noexcept;

  // At each device call, before its samples are made: the call's time and how many it asks
  // for. Returns the length in samples of a hole found at this call, else 0.
  std::uint64_t onCall(std::int64_t nowNs, std::size_t count) noexcept;
  // The start of the window in which the last hole found was first seen: when it began, to a
  // window's length.
  std::int64_t lastHoleAtNs() const noexcept { return lastHoleAtNs_; }
  // A new device (or a pause of the calls): the clock is taken afresh from the next call.
  void restart() noexcept { started_ = called_ = false; }

 private:
  const double rate_;
  const double threshold_;
  bool started_ = false;
  bool called_ = false;
  bool haveBase_ = false;
  // The last windows' least lags and start times, oldest first; judged when full.
  int held_ = 0;
  double heldLeast_[kConfirmWindows] = {};
  std::int64_t heldStartNs_[kConfirmWindows] = {};
  std::int64_t lastHoleAtNs_ = 0;
  std::int64_t startNs_ = 0;
  std::int64_t windowStartNs_ = 0;
  double asked_ = 0.0;
  double windowMin_ = 0.0;
  double base_ = 0.0;
};

}  // namespace velbra::platform
