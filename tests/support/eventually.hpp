#pragma once
// Waiting on a condition another thread makes true: polled, with a deadline only a fault reaches,
// so a loaded machine makes a test slower, never failed.

#include <chrono>
#include <functional>
#include <thread>

namespace velbra::testsupport {

inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velbra::testsupport
