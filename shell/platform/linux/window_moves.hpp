#pragma once
// Moving and sizing a window from the program. SDL reports no move or size event for a change
// the program asked for, so the events are dispatched here at once, through the window's filter,
// as the system reports a move to the window that made it.

#include "lumet/ui/window_event.hpp"

struct SDL_Window;

namespace velbra::win32::platform {

// The SDL window of a host window's id; null for 0 and for a window that is gone.
SDL_Window* sdlWindow(lumet::ui::WindowId id);
// A window's edge at v moved so that the window, `size` long, lies within the `span` from `low`
// (at `low` when it is longer).
int clampInto(int v, int low, int span, int size);

void setWindowRect(lumet::ui::WindowId window, int x, int y, int width, int height);
void setWindowPosition(lumet::ui::WindowId window, int x, int y);
void setWindowSize(lumet::ui::WindowId window, int width, int height);

}  // namespace velbra::win32::platform
