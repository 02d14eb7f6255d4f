#include "linux/window_moves.hpp"

#include <SDL.h>

#include <algorithm>

#include "lumet/ui/host_window.hpp"

namespace velbra::win32::platform {

namespace ui = lumet::ui;

SDL_Window* sdlWindow(ui::WindowId id) { return id != 0 ? SDL_GetWindowFromID(id) : nullptr; }

int clampInto(int v, int low, int span, int size) { return std::clamp(v, low, std::max(low, low + span - size)); }

namespace {

void apply(ui::WindowId window, const int* position, const int* size) {
  SDL_Window* w = sdlWindow(window);
  if (!w) return;
  int x0 = 0, y0 = 0, w0 = 0, h0 = 0;
  SDL_GetWindowPosition(w, &x0, &y0);
  SDL_GetWindowSize(w, &w0, &h0);
  if (size) SDL_SetWindowSize(w, size[0], size[1]);
  if (position) SDL_SetWindowPosition(w, position[0], position[1]);
  int x1 = 0, y1 = 0, w1 = 0, h1 = 0;
  SDL_GetWindowPosition(w, &x1, &y1);
  SDL_GetWindowSize(w, &w1, &h1);
  ui::WindowEvent e;
  e.window = window;
  e.time = SDL_GetTicks();
  if (w1 != w0 || h1 != h0) {
    e.kind = ui::WindowEventKind::Resized;
    e.x = w1, e.y = h1;
    ui::dispatchWindowEvent(e);
  }
  if (x1 != x0 || y1 != y0) {
    e.kind = ui::WindowEventKind::Moved;
    e.x = x1, e.y = y1;
    ui::dispatchWindowEvent(e);
  }
}

}  // namespace

void setWindowRect(ui::WindowId window, int x, int y, int width, int height) {
  const int position[] = {x, y}, size[] = {width, height};
  apply(window, position, size);
}

void setWindowPosition(ui::WindowId window, int x, int y) {
  const int position[] = {x, y};
  apply(window, position, nullptr);
}

void setWindowSize(ui::WindowId window, int width, int height) {
  const int size[] = {width, height};
  apply(window, nullptr, size);
}

}  // namespace velbra::win32::platform
