#include "logic/runtime/pace_clock.hpp"

#include <chrono>

namespace velbra::logic::runtime {

std::int64_t SteadyPaceClock::now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyPaceClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                std::int64_t deadline, const std::function<bool()>& ready) {
  const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline)};
  wake.wait_until(lock, until, ready);
}

std::int64_t FramePacer::stepFor(std::int64_t framePeriodNs, std::int64_t speedPercent) {
  if (framePeriodNs <= 0 || speedPercent <= 0) return 0;
  // Periods come from a frame rate; a rate near zero must not overflow the step arithmetic.
  constexpr std::int64_t kLimit = 1'000'000'000'000'000;  // about eleven days
  if (framePeriodNs > kLimit) framePeriodNs = kLimit;
  return framePeriodNs * 100 / speedPercent;
}

bool FramePacer::advance(std::int64_t step, std::int64_t now) {
  deadline_ += step;
  if (now - deadline_ > kMaxLagSteps * step) {
    deadline_ = now;
    return false;
  }
  return true;
}

}  // namespace velbra::logic::runtime
