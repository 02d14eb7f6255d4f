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

// Reads every attached physical pad now, on the calling (UI) thread; empty when there is none.
class GamepadReader {
 public:
  virtual ~GamepadReader() = default;

  virtual std::vector<GamepadState> read() = 0;
};

}  // namespace velbra::win32::contracts
