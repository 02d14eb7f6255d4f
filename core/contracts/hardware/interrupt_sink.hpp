#pragma once
// Where a peripheral chip sends its interrupt requests; the board or device behind it
// decides what a request means (a processor interrupt, a device event, or nothing).

#include <cstdint>

namespace velbra::contracts::hardware {

class InterruptSink {
 public:
  virtual ~InterruptSink() = default;
  virtual void raise(std::uint8_t request) = 0;
};

}  // namespace velbra::contracts::hardware
