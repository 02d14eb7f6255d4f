#include "sdl/sdl_video.hpp"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdlib>
#include <cstring>

namespace lumet::ui {

namespace {

XErrorHandler previousXErrorHandler = nullptr;
int trapDepth = 0;  // XErrorTrap objects alive (UI thread only)
int trappedErrors = 0;
int shmRequestCode = -1;  // MIT-SHM's major opcode on the windows' display
std::uint64_t refusedPutImages = 0;

int glxErrorBase = -1;  // GLX's first error code on the windows' display

constexpr int kShmPutImage = 3;  // MIT-SHM's minor opcode

// GLX's errors for a drawable or window that is gone (a swap or bind on a window destroyed
// from outside before the program heard of it).
bool isVanishedGlxDrawable(const XErrorEvent* error) {
  if (glxErrorBase < 0) return false;
  // The GLX protocol's BadDrawable, BadCurrentWindow, BadCurrentDrawable and BadWindow.
  const int code = error->error_code - glxErrorBase;
  return code == 2 || code == 5 || code == 11 || code == 12;
}

bool isPresentPut(const XErrorEvent* error) {
  return error->request_code == X_PutImage ||
         (shmRequestCode >= 0 && error->request_code == shmRequestCode &&
          error->minor_code == kShmPutImage);
}

// A request for a window that was destroyed meanwhile (a dialog closed while its activation or a
// drag message was on the way, the window manager's own frame gone, a dialog destroyed from
// outside before its last swap) fails asynchronously; Xlib's
// default handler would end the program for it. Such errors are dropped, and so are refused
// presents (counted); all others go on.
int dropVanishedWindowErrors(Display* display, XErrorEvent* error) {
  if (trapDepth > 0) {
    ++trappedErrors;
    return 0;
  }
  if (error->error_code == BadWindow || error->error_code == BadDrawable ||
      isVanishedGlxDrawable(error)) {
    return 0;
  }
  if (isPresentPut(error)) {
    ++refusedPutImages;
    return 0;
  }
  return previousXErrorHandler ? previousXErrorHandler(display, error) : 0;
}

void installXErrorHandler() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  const XErrorHandler previous = XSetErrorHandler(&dropVanishedWindowErrors);
  if (previous != &dropVanishedWindowErrors) previousXErrorHandler = previous;
}

}  // namespace

void sendWindowManagerRequest(void* display, unsigned long window, const char* type,
                              const long (&data)[5]) {
  auto* x = static_cast<Display*>(display);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(x, type, False);
  e.xclient.format = 32;
  for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(x);
}

void learnPresentRequests(void* display) {
  if (shmRequestCode >= 0 || !display) return;
  int major = 0, event = 0, error = 0;
  if (XQueryExtension(static_cast<Display*>(display), "GLX", &major, &event, &error))
    glxErrorBase = error;
  if (XQueryExtension(static_cast<Display*>(display), "MIT-SHM", &major, &event, &error))
    shmRequestCode = major;
}

std::uint64_t refusedPresents() {
  return refusedPutImages;
}

XErrorTrap::XErrorTrap(void* display) : display_(display), before_(trappedErrors) {
  if (display_) XSync(static_cast<Display*>(display_), False);
  before_ = trappedErrors;
  ++trapDepth;
}

XErrorTrap::~XErrorTrap() {
  if (display_) XSync(static_cast<Display*>(display_), False);
  --trapDepth;
}

bool XErrorTrap::caught() {
  if (display_) XSync(static_cast<Display*>(display_), False);
  return trappedErrors != before_;
}

bool ensureSdlVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // X11 unless the environment asks for another driver (tests use "dummy").
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || !*driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Input-method compositions longer than SDL's 32-byte event buffer arrive whole (as
  // SDL_TEXTEDITING_EXT) instead of in pieces that each look like the whole composition.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  // A click that brings a window to the front also reaches what it hit, as on Windows. SDL
  // drops a click read within 10 ms of the focus change by default, so a program that took
  // both from its queue together (busy for a moment) lost the click into a dialog's field.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  installXErrorHandler();
  return true;
}

}  // namespace lumet::ui
