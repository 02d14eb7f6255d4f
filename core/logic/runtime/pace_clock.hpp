#pragma once
// Monotonic time and the interruptible wait of the simulation thread's pacing. The runtime
// uses the steady clock; tests give a clock whose waits advance simulated time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace velbra::logic::runtime {

class PaceClock {
 public:
  virtual ~PaceClock() = default;
  // Nanoseconds from an arbitrary origin.
  virtual std::int64_t now() const = 0;
  // Called with `lock` held on `wake`'s mutex: waits until `deadline` or until `ready` holds.
  // May return early; the caller checks again.
  virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         std::int64_t deadline, const std::function<bool()>& ready) = 0;
};

class SteadyPaceClock final : public PaceClock {
 public:
  std::int64_t now() const override;
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 std::int64_t deadline, const std::function<bool()>& ready) override;
};

// The deadline arithmetic of frame pacing: each frame moves the deadline one step on; more
// than five steps behind, the lost time is dropped instead of caught up in a burst.
class FramePacer {
 public:
  static constexpr std::int64_t kMaxLagSteps = 5;

  // The step at a speed: the frame period times 100 over the percentage.
  static std::int64_t stepFor(std::int64_t framePeriodNs, std::int64_t speedPercent);

  void restart(std::int64_t now) { deadline_ = now; }
  // After a frame: true when the thread should wait for deadline(); false when it was too far
  // behind (the deadline is then now).
  bool advance(std::int64_t step, std::int64_t now);
  std::int64_t deadline() const { return deadline_; }

 private:
  std::int64_t deadline_ = 0;
};

}  // namespace velbra::logic::runtime
