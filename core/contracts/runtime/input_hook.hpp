#pragma once
// Host input routing that sits in front of the machine (gamepads to pads, key bindings,
// scheduled input). Runs only on the simulation thread and must not call RuntimeService.

#include "contracts/hardware/input.hpp"
#include "contracts/hardware/machine.hpp"

namespace velbra::contracts::runtime {

class InputHook {
 public:
  virtual ~InputHook() = default;
  // Offered every input message first; true means consumed.
  virtual bool filter(const hardware::InputEvent& event, hardware::Machine& machine) = 0;
  // After every frame, to apply routed host input.
  virtual void onFrame(hardware::Machine& machine) = 0;
  // Forget routing state: machine built, removed, powered on or off, keyboard attached.
  virtual void reset() = 0;
  // After a state load: reset, then re-apply the current pad state.
  virtual void restore(hardware::Machine& machine) = 0;
};

}  // namespace velbra::contracts::runtime
