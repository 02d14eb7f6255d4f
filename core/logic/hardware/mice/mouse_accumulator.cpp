#include "logic/hardware/mice/mouse_accumulator.hpp"

#include <cmath>

namespace velbra::logic::hardware {

namespace {

// The nudge keeps 0.6 + 0.4 (which adds up to 0.99999...) from losing its count.
std::int32_t wholePart(double f) {
  const double t = std::trunc(f + std::copysign(1e-9, f));
  if (!(t > -2147483648.0 && t < 2147483647.0)) return 0;
  return static_cast<std::int32_t>(t);
}

}  // namespace

std::optional<MouseCounts> MouseAccumulator::apply(const contracts::hardware::MouseInput& input) {
  using Kind = contracts::hardware::MouseInput::Kind;
  if (input.kind == Kind::kWheel) return std::nullopt;
  if (input.kind == Kind::kLeave) {
    fx_ = fy_ = 0;
    return MouseCounts{};
  }
  if (std::isfinite(input.dx)) fx_ += input.dx;
  if (std::isfinite(input.dy)) fy_ += input.dy;
  MouseCounts counts;
  counts.dx = wholePart(fx_);
  counts.dy = wholePart(fy_);
  fx_ -= counts.dx;
  fy_ -= counts.dy;
  // A remainder that no longer fits is dropped rather than kept forever.
  if (std::abs(fx_) >= 1) fx_ = 0;
  if (std::abs(fy_) >= 1) fy_ = 0;
  counts.buttons = static_cast<std::uint8_t>(input.buttons & 7);
  return counts;
}

}  // namespace velbra::logic::hardware
