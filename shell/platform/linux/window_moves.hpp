#pragma once
// Moving and sizing a window from the program. SDL reports no move or size event for a change
// the program asked for, so the events are dispatched here at once, through the window's filter,
// as the system reports a move to the window that made it.

#include <optional>
#include <utility>

#include "lumet/ui/window_event.hpp"

struct SDL_Window;
struct _XDisplay;  // Xlib's Display

namespace velbra::win32::platform {

// The SDL window of a host window's id; null for 0 and for a window that is gone.
SDL_Window* sdlWindow(lumet::ui::WindowId id);
// The X display and window behind a host window's id; nullopt off X11 and for a window that is
// gone.
struct XWindowOf {
  _XDisplay* display = nullptr;
  unsigned long window = 0;  // an X Window id
};
std::optional<XWindowOf> xWindowOf(lumet::ui::WindowId id);
// A window's edge at v moved so that the window, `size` long, lies within the `span` from `low`
// (at `low` when it is longer).
int clampInto(int v, int low, int span, int size);

void setWindowRect(lumet::ui::WindowId window, int x, int y, int width, int height);
void setWindowPosition(lumet::ui::WindowId window, int x, int y);
void setWindowSize(lumet::ui::WindowId window, int width, int height);

// Tells the window manager the smallest size the user may give the window (0 x 0: none), and
// makes the window that large where it is smaller now. SDL_SetWindowMinimumSize also sizes and
// moves the window to what SDL last heard of it: a size or place the window manager gave it that
// SDL's events had not brought yet was undone.
void setMinimumWindowSize(lumet::ui::WindowId window, int width, int height);
// The minimum last set: 0 x 0 when none.
std::pair<int, int> minimumWindowSize(lumet::ui::WindowId window);

}  // namespace velbra::win32::platform
