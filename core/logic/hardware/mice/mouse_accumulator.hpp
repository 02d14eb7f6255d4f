#pragma once
// Turns host mouse events (fractional pixels) into whole counts, keeping the remainders.

#include <cstdint>
#include <optional>

#include "contracts/hardware/input.hpp"

namespace velbra::logic::hardware {

struct MouseCounts {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  // Host bits: 1 left, 2 right, 4 middle.
  std::uint8_t buttons = 0;
  bool operator==(const MouseCounts&) const = default;
};

class MouseAccumulator {
 public:
  // No report for a wheel event; a leave event reports no motion and no buttons.
  std::optional<MouseCounts> apply(const contracts::hardware::MouseInput& input);
  void reset() { fx_ = fy_ = 0; }

 private:
  double fx_ = 0;
  double fy_ = 0;
};

}  // namespace velbra::logic::hardware
