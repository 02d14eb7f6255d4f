#pragma once
// Which host keys and gamepad controls press which controller button of each player. Slot 1
// feeds controller port 0, slot 2 port 1. The list in effect is shared and never changes; a
// change installs a new list.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velbra::contracts::input {

// Button names: "a", "b", "select", "start", "up", "down", "left", "right", "turboA", "turboB".
struct PadKeyBinding {
  std::string button;
  std::string code;  // KeyboardEvent.code of the host key
  bool operator==(const PadKeyBinding&) const = default;
};

struct PadGamepadBinding {
  std::string button;
  std::string kind;  // "button" or "axis"
  std::int64_t index = 0;
  std::optional<std::string> direction;  // "negative" or "positive", for an axis
  bool operator==(const PadGamepadBinding&) const = default;
};

struct PadGamepadAssignment {
  std::string id;               // the host gamepad's device identifier
  std::int64_t occurrence = 0;  // among connected gamepads of that id, by ascending index
  std::vector<PadGamepadBinding> bindings;
  bool operator==(const PadGamepadAssignment&) const = default;
};

struct PadSlot {
  std::vector<PadKeyBinding> keys;
  std::optional<PadGamepadAssignment> gamepad;
  bool operator==(const PadSlot&) const = default;
};

using PadSlots = std::vector<PadSlot>;
using SharedPadSlots = std::shared_ptr<const PadSlots>;

class InputBindingService {
 public:
  virtual ~InputBindingService() = default;
  // Every operation returns the list in effect afterwards.
  virtual SharedPadSlots getBindings() = 0;
  // CoreError "input.invalidBindings" with the validation message; nothing changes then.
  virtual SharedPadSlots setBindings(PadSlots slots) = 0;
  virtual SharedPadSlots resetBindings() = 0;
};

}  // namespace velbra::contracts::input
