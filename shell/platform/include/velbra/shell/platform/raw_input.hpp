#pragma once
// Raw keyboard and mouse events of the captured screen.

#include <cstdint>

namespace velbra::win32::platform {

struct RawKeyEvent {
  std::uint16_t makeCode = 0;  // PC/AT set-1 scan code
  bool e0 = false;
  bool e1 = false;
  bool keyUp = false;
  std::int32_t virtualKey = 0;
};

// Button bits of RawMouseEvent.
inline constexpr std::uint32_t kRawButtonLeft = 1;
inline constexpr std::uint32_t kRawButtonRight = 2;
inline constexpr std::uint32_t kRawButtonMiddle = 4;

struct RawMouseEvent {
  std::int32_t dx = 0;  // relative motion in mouse units
  std::int32_t dy = 0;
  std::uint32_t heldButtons = 0;
  std::uint32_t pressedButtons = 0;   // went down in this event
  std::uint32_t releasedButtons = 0;  // went up in this event
  double wheel = 0;                   // notches, positive away from the user
  // When a press or release happened, in ms: the X server's own time of it when known (a busy
  // program reads two quick presses far apart), else when the program read it.
  std::uint32_t time = 0;
  bool serverTime = false;
};

}  // namespace velbra::win32::platform
