#pragma once
// Types a text into the machine's keyboard as a person would: one key event every few frames,
// Shift held around the characters that need it. Runs on the simulation thread only; the
// router steps it once per frame and cancels it when the machine changes.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "contracts/hardware/machine.hpp"
#include "logic/input/key_strokes.hpp"

namespace velbra::logic::input {

// Key codes held on the host; lookups by string_view need no allocation.
using HeldKeys = std::set<std::string, std::less<>>;

struct TypingReport {
  std::uint64_t typed = 0;    // strokes completed
  std::uint64_t skipped = 0;  // characters without a key
  bool aborted = false;       // ended before its last stroke was done
  bool operator==(const TypingReport&) const = default;
};

class TextTypist {
 public:
  using FinishCallback = std::function<void(const TypingReport&)>;

  explicit TextTypist(FinishCallback onFinished);

  // Only while not active. A plan without strokes reports at once.
  void start(KeyStrokeList plan);
  // One frame's worth. No new stroke begins while the host holds Ctrl, Alt or Shift.
  void step(contracts::hardware::Machine& machine, const HeldKeys& heldHostKeys);
  // Ends now and lets go of what it holds on the machine.
  void stop(contracts::hardware::Machine& machine);
  // Ends without touching the machine (which is new, reset or restored).
  void cancel();
  bool isActive() const noexcept { return active_; }

 private:
  void finish(bool aborted);

  FinishCallback onFinished_;
  bool active_ = false;
  std::vector<KeyStroke> strokes_;
  std::uint64_t skipped_ = 0;
  std::uint64_t strokeIndex_ = 0;
  std::uint64_t phase_ = 0;
  std::uint64_t typed_ = 0;
  std::int32_t delay_ = 0;
  std::string heldKey_;
  bool shiftHeld_ = false;
};

}  // namespace velbra::logic::input
