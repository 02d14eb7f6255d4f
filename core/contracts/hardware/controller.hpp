#pragma once
// Serial controllers on the FC controller ports.

#include <cstdint>

namespace velbra::contracts::hardware {

class ControllerDevice {
 public:
  virtual ~ControllerDevice() = default;
  virtual void setStrobe(bool level) = 0;
  virtual std::uint8_t readBit() = 0;
};

// Button bits: 1 A, 2 B, 4 Select, 8 Start, 16 Up, 32 Down, 64 Left, 128 Right.
class ButtonInput {
 public:
  virtual ~ButtonInput() = default;
  virtual void setButtons(std::uint8_t buttons) = 0;
};

class ControllerPort {
 public:
  virtual ~ControllerPort() = default;
  virtual void plug(ControllerDevice* device) = 0;
  virtual void setStrobe(bool level) = 0;
  virtual std::uint8_t readBit() = 0;
};

}  // namespace velbra::contracts::hardware
