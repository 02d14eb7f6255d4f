#pragma once
// Window-system test helpers (under xvfb-run): stepping the loop until a condition holds,
// driving the X server with xdotool, screenshots read back with XGetImage and golden
// comparison (VELBRA_UPDATE_GOLDEN=1 rewrites the goldens).
#include "support.hpp"

#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/host_window.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace velbra::uitest {

// A hang guard, not a pace: on two fully loaded cores one xdotool call ran past 20 s.
inline constexpr std::chrono::seconds kGuiPatience{120};

bool pumpUntil(lumet::ui::EventLoop& loop, const std::function<bool()>& done,
               std::chrono::milliseconds patience = kGuiPatience);
// Runs xdotool with the arguments while the loop keeps serving the windows.
bool xdotool(lumet::ui::EventLoop& loop, std::vector<std::string> args);
// xdotool's arguments (with or without the leading "xdotool") without the --sync of a
// `mousemove` to where the pointer already is: under a window manager xdotool waits 15 s for a
// move that never comes (its 500 tries of 30 ms) before it goes on.
std::vector<std::string> withoutIdleMoveSync(std::vector<std::string> args);
// The X window id of a host window, as xdotool wants it.
std::string xWindowName(lumet::ui::WindowId id);
bool viewable(lumet::ui::WindowId id);
// What the X server shows of the window, opaque premultiplied BGRA.
Image screenshot(lumet::ui::WindowId id);
// What the X server shows of an X window (opaque, BGRA; TrueColor of any layout), read with
// XGetImage over the given connection (Xlib's Display); empty when the server refuses it.
Image xWindowImage(::_XDisplay* display, unsigned long window);
void expectMatchesGolden(const Image& shot, const std::string& name);
// Whether the picture is the golden within expectMatchesGolden's tolerance, without a failure;
// true whenever goldens are being rewritten (VELBRA_UPDATE_GOLDEN=1). For waiting on a window
// that reaches its picture in its own time.
bool matchesGolden(const Image& shot, const std::string& name);
// The picture as a PNG file (kept when a test fails, to look at).
bool writePng(const Image& img, const std::string& file);
// Moves the pointer to a DIP position of the window (and clicks button 1 when asked).
bool pointAt(lumet::ui::EventLoop& loop, lumet::ui::HostWindow& w, lumet::ui::Point p, bool click);
// Moves the pointer out of every window.
bool parkPointer(lumet::ui::EventLoop& loop);
// Whether no client holds the pointer: a grab of our own is granted. A window manager holds it
// through a drag it runs until it has read the release; a press the server sees before then is
// the manager's, not the window's, and a stopped manager reads it late.
bool pointerFree();
// Whether some client holds the pointer (a grab of our own is refused as already held).
bool pointerGrabbed();
// Runs the loop until a closure posted now, and posted again behind each later batch of tasks
// (eight levels), has run: every event read so far, and what those posted in turn, some levels
// deep, has been handled. What a check that nothing happened looks at is then final.
bool handledSoFar(lumet::ui::EventLoop& loop);
// Repaints the window and waits for the paint: the picture is still from then on.
bool repainted(lumet::ui::EventLoop& loop, lumet::ui::HostWindow& w);

// A window manager that maps the windows it is asked to map at once and holds every size or
// place request until release(), as a paused one does: the program then believes a size the
// server has not given its window. Asked to, it carries out a window's held requests when it
// maps the window instead (one that was paused until the program showed the window). Only where
// no other window manager runs.
class HeldWindowManager {
 public:
  explicit HeldWindowManager(bool letThroughAtMap = false);
  ~HeldWindowManager();
  HeldWindowManager(const HeldWindowManager&) = delete;
  HeldWindowManager& operator=(const HeldWindowManager&) = delete;
  // It has the role (no other client had it).
  bool ok() const;
  int heldRequests() const;
  // Carries out the held requests and holds no more.
  void release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velbra::uitest
