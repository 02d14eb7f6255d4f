#include "velbra/shell/infra/screen/host_window_surface.hpp"

#include <SDL.h>

#include "lumet/ui/host_window.hpp"

namespace velbra::win32::infra {

bool HostWindowSurface::makeCurrent() {
  return window_.makeGlCurrent();
}

void HostWindowSurface::requestComposite() {
  window_.requestComposite();
}

void HostWindowSurface::requestComposite(const ScreenRect& screen) {
  window_.requestComposite(lumet::ui::PixelRect{screen.x, screen.y, screen.width, screen.height});
}

ScreenRect HostWindowSurface::windowPosition() const {
  ScreenRect r;
  if (SDL_Window* w = SDL_GetWindowFromID(window_.id())) SDL_GetWindowPosition(w, &r.x, &r.y);
  return r;
}

}  // namespace velbra::win32::infra
