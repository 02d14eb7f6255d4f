#pragma once
// Wall-clock and monotonic time for the core's services and its error log.

#include <cstdint>

namespace velbra::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // 100-nanosecond ticks since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t now() const = 0;
  // Monotonic nanoseconds from an arbitrary origin.
  virtual std::int64_t steadyNow() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now() const override;
  std::int64_t steadyNow() const override;
};

}  // namespace velbra::platform
