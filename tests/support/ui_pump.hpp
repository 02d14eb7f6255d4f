#pragma once
// Runs a toolkit event loop on the calling (UI) thread until a condition holds, with a generous
// deadline, so tests wait for what they assert instead of for a fixed time.

#include <chrono>
#include <functional>

#include "lumet/ui/event_loop.hpp"

namespace velbra::testsupport {

// True when `done` held before the deadline.
inline bool pumpUntil(lumet::ui::EventLoop& loop, const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(180)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    loop.step(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs whatever is due now, a few times over, so work that nothing should produce would show.
inline void pumpIdle(lumet::ui::EventLoop& loop, int rounds = 5) {
  for (int i = 0; i < rounds; ++i) loop.step(std::chrono::milliseconds(1));
}

}  // namespace velbra::testsupport
