#pragma once
// One host gamepad's report as the input routing keeps it, and the conversions from and to the
// runtime's gamepad record.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "contracts/hardware/input.hpp"

namespace velbra::logic::input {

struct GamepadSnapshot {
  bool connected = false;
  std::string id;
  std::vector<bool> buttons;  // standard gamepad order
  std::vector<double> axes;   // -1 .. 1
  bool operator==(const GamepadSnapshot&) const = default;
};

inline GamepadSnapshot snapshotOf(const contracts::hardware::GamepadInput& report) {
  return {report.connected, report.id, report.buttons, report.axes};
}

inline contracts::hardware::GamepadInput makeGamepadInput(std::uint8_t index, bool connected,
                                                          std::vector<bool> buttons,
                                                          std::vector<double> axes,
                                                          std::string id) {
  return {index, connected, std::move(buttons), std::move(axes), std::move(id)};
}

}  // namespace velbra::logic::input
