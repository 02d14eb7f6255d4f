#pragma once
// The door of the input requests: host events forwarded to the running machine, controller
// ports set directly, text typed, the Family BASIC keyboard switched. What it pressed it can
// release again with releaseAll. Called from request workers, several at a time.

#include <cstdint>
#include <string>

#include "contracts/hardware/input.hpp"

namespace velbra::contracts::input {

class InputService {
 public:
  virtual ~InputService() = default;
  virtual void key(const std::string& code, bool down) = 0;
  virtual void mouse(const hardware::MouseInput& event) = 0;
  virtual void gamepad(const hardware::GamepadInput& event) = 0;
  // CoreError "input.invalidPort" for a port the machine lacks (or without a machine).
  virtual void pad(std::uint32_t port, std::uint8_t buttons) = 0;
  virtual void releaseAll() = 0;
  // True while typing is under way afterwards; CoreError "input.noKeyboard" when the machine
  // is off or its keyboard is not the machine's.
  virtual bool typeText(const std::string& text) = 0;
  virtual bool getFamilyKeyboard() = 0;
  // Returns the value now in effect.
  virtual bool setFamilyKeyboard(bool connected) = 0;
};

}  // namespace velbra::contracts::input
