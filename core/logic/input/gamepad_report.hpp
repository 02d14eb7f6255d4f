#pragma once
// One host gamepad's report as the input routing keeps it, and the conversions from and to the
// runtime's gamepad record. The record may carry the buttons as a list or as a bit mask and
// may lack the device identifier; the conversions take whatever the record holds.

#include <concepts>
#include <cstddef>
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

template <class Report = contracts::hardware::GamepadInput>
GamepadSnapshot snapshotOf(const Report& report) {
  GamepadSnapshot snapshot;
  snapshot.connected = report.connected;
  if constexpr (requires { report.id; }) snapshot.id = report.id;
  if constexpr (std::integral<decltype(report.buttons)>) {
    for (std::size_t i = 0; i < sizeof(report.buttons) * 8; ++i) {
      snapshot.buttons.push_back(((report.buttons >> i) & 1) != 0);
    }
  } else {
    snapshot.buttons.assign(report.buttons.begin(), report.buttons.end());
  }
  snapshot.axes.assign(report.axes.begin(), report.axes.end());
  return snapshot;
}

template <class Report = contracts::hardware::GamepadInput>
Report makeGamepadInput(std::uint8_t index, bool connected, const std::vector<bool>& buttons,
                        std::vector<double> axes, const std::string& id) {
  Report report{};
  report.index = static_cast<decltype(report.index)>(index);
  report.connected = connected;
  if constexpr (requires { report.id; }) report.id = id;
  if constexpr (std::integral<decltype(report.buttons)>) {
    using Mask = decltype(report.buttons);
    report.buttons = 0;
    for (std::size_t i = 0; i < buttons.size() && i < sizeof(Mask) * 8; ++i) {
      if (buttons[i]) report.buttons = static_cast<Mask>(report.buttons | (Mask{1} << i));
    }
  } else {
    report.buttons.assign(buttons.begin(), buttons.end());
  }
  report.axes = std::move(axes);
  return report;
}

}  // namespace velbra::logic::input
