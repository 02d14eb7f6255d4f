#pragma once
// Moving the pointer as a device would (XTest), which SDL's global pointer state and the windows'
// motion events follow; xdotool's mousemove warps it, which SDL sees only at the next input event.

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace velbra::uitest {

// False when the X server or the XTest library cannot be reached.
inline bool movePointer(int x, int y) {
  using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
  static void* library = ::dlopen("libXtst.so.6", RTLD_NOW);
  if (library == nullptr) return false;
  const auto fakeMotion = reinterpret_cast<FakeMotion>(::dlsym(library, "XTestFakeMotionEvent"));
  Display* display = fakeMotion ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) return false;
  fakeMotion(display, -1, x, y, 0);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace velbra::uitest
