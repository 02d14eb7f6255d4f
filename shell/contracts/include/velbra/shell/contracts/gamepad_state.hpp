#pragma once
// One physical game controller as the browser Gamepad API's standard mapping shows it.

#include <cstdint>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

struct GamepadState {
  std::int32_t index = 0;
  std::string id;
  bool connected = false;
  std::vector<bool> buttons;
  std::vector<double> axes;  // -1 to 1
  bool operator==(const GamepadState&) const = default;
};

}  // namespace velbra::win32::contracts
