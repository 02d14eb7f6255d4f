#pragma once
// Toolkit-internal: the SDL video subsystem on X11, started on first need.
#include <cstdint>

namespace lumet::ui {

// True when SDL's video (and events) subsystem is running.
bool ensureSdlVideo();

// The toolkit window whose X11 window this is; 0 for none (or another client's window).
std::uint32_t windowOfX11(unsigned long xWindow);

// Asks the window manager about `window` (a client message of `type` to the root window, as
// the window-manager hints have it) and flushes it.
void sendWindowManagerRequest(void* display, unsigned long window, const char* type,
                              const long (&data)[5]);

// The software rasteriser presents by putting images into the window (MIT-SHM's ShmPutImage, or
// the core PutImage). A put the server refuses (a rectangle outside the image after a size
// changed under it) is dropped by the program's error handler instead of ending the program, and
// counted here, so that the compositor presents the frame again whole. learnPresentRequests
// finds MIT-SHM's request code on the display the windows use; UI thread only.
void learnPresentRequests(void* display);
std::uint64_t refusedPresents();

// While one lives, X errors are kept instead of ending the program: a GL context the server
// refuses (no usable GLX) fails with an error that arrives only later, asynchronously. The
// destructor waits for the server's answers first.
class XErrorTrap {
 public:
  explicit XErrorTrap(void* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Waits for the server and tells whether an error arrived since the trap was set.
  bool caught();

 private:
  void* display_;
  int before_;
};

}  // namespace lumet::ui
