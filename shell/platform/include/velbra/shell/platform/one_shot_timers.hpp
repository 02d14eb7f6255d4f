#pragma once
// What a debounced writer needs of the UI thread: one-shot timers whose closures run there. The
// UI-thread dispatcher provides them; tests drive a manual clock.

#include <cstdint>
#include <functional>

namespace velbra::win32::platform {

class OneShotTimers {
 public:
  virtual ~OneShotTimers() = default;
  // UI thread only; ids are never 0.
  virtual std::uint32_t startTimer(std::uint32_t delayMs, std::function<void()> task) = 0;
  // Forgets a timer that has not fired yet; unknown ids are ignored.
  virtual void cancelTimer(std::uint32_t id) = 0;
};

}  // namespace velbra::win32::platform
