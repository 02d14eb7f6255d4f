#pragma once
// Moving and sizing a window from the program. SDL reports no move or size event for a change
// the program asked for, so the events are dispatched here at once, through the window's filter,
// as the system reports a move to the window that made it.

#include "lumet/ui/window_event.hpp"

namespace velbra::win32::platform {

void setWindowRect(lumet::ui::WindowId window, int x, int y, int width, int height);
void setWindowPosition(lumet::ui::WindowId window, int x, int y);
void setWindowSize(lumet::ui::WindowId window, int width, int height);

}  // namespace velbra::win32::platform
