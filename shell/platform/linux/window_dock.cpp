#include "velbra/shell/platform/window_dock.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "linux/window_moves.hpp"
#include "lumet/ui/host_window.hpp"

namespace velbra::win32::platform {

namespace ui = lumet::ui;

namespace {

// How often the end of a window-manager drag is looked for: the manager keeps the button.
constexpr std::chrono::milliseconds kDragPoll{50};
// How long after the release the window manager's moves still count as the drag's: on a loaded
// machine its last move can reach us after we saw the button come up. A time bound, as no
// condition marks the end: a last move need not come at all (none when the pointer rested before
// the release), and nothing the program can ask is answered after the manager has handled the
// release (openbox leaves _NET_REQUEST_FRAME_EXTENTS of a managed window unanswered; the reply
// to a configure request is a ConfigureNotify like the drag's own).
constexpr std::chrono::milliseconds kDragTail{2000};
constexpr double kSnapDips = 16;

bool leftButtonHeld() {
  int x = 0, y = 0;
  return (SDL_GetGlobalMouseState(&x, &y) & SDL_BUTTON_LMASK) != 0;
}

ui::PixelRect rectOf(ui::WindowId id) {
  ui::PixelRect r;
  if (SDL_Window* w = sdlWindow(id)) {
    SDL_GetWindowPosition(w, &r.x, &r.y);
    SDL_GetWindowSize(w, &r.width, &r.height);
  }
  return r;
}

bool iconic(ui::WindowId id) {
  SDL_Window* w = sdlWindow(id);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0;
}

bool zoomed(ui::WindowId id) {
  SDL_Window* w = sdlWindow(id);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED) != 0;
}

bool topmost(ui::WindowId id) {
  SDL_Window* w = sdlWindow(id);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
}

bool sameRect(const ui::PixelRect& a, const ui::PixelRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

int minTrackHeight(ui::WindowId id) {
  return minimumWindowSize(id).second;
}

// Restacks a window to the top without activating it (raising through SDL also hands it the
// focus, which would make the two windows take it from each other).
void restackToTop(ui::WindowId id) {
  const auto x = xWindowOf(id);
  if (!x) return;
  XRaiseWindow(x->display, x->window);
  XFlush(x->display);
}

}  // namespace

void restackWithoutFocus(ui::WindowId id) {
  SDL_Window* w = sdlWindow(id);
  if (!w) return;
  const Uint32 flags = SDL_GetWindowFlags(w);
  if ((flags & SDL_WINDOW_SHOWN) == 0 || (flags & SDL_WINDOW_MINIMIZED) != 0) return;
  restackToTop(id);
}

WindowDock::WindowDock(ui::EventLoop& loop, ui::WindowId owner, ui::WindowId window,
                       std::function<double()> scale)
    : loop_(loop), owner_(owner), window_(window), scale_(std::move(scale)) {
  ownerRect_ = rectOf(owner_);
  ownerWasIconic_ = iconic(owner_);
  dockedHeight_ = rectOf(window_).height;
}

WindowDock::~WindowDock() {
  if (dragPoll_) loop_.cancelTimer(dragPoll_);
  if (dragTail_) loop_.cancelTimer(dragTail_);
}

bool WindowDock::ownerFillsMonitor() const {
  if (zoomed(owner_)) return true;
  const auto monitors = ui::listMonitors();
  if (monitors.empty()) return false;
  const ui::PixelRect owner = rectOf(owner_);
  const ui::PixelRect& m = monitors[ui::nearestMonitor(monitors, owner)].bounds;
  return owner.x <= m.x && owner.y <= m.y && owner.x + owner.width >= m.x + m.width &&
         owner.y + owner.height >= m.y + m.height;
}

int WindowDock::snapDistance() const {
  const double s = scale_ ? scale_() : 1.0;
  return std::max(1, static_cast<int>(std::lround(s * kSnapDips)));
}

bool WindowDock::attach(bool matchHeight) {
  attached_ = false;
  if (iconic(owner_) || ownerFillsMonitor()) return false;
  ownerRect_ = rectOf(owner_);
  ownerWasIconic_ = false;
  const ui::PixelRect dialog = rectOf(window_);
  const int height =
      matchHeight ? std::max(ownerRect_.height, minTrackHeight(window_)) : dialog.height;
  int x = ownerRect_.x - dialog.width;
  bool fits = true;
  const auto monitors = ui::listMonitors();
  if (!monitors.empty()) {
    const ui::PixelRect& work = monitors[ui::nearestMonitor(monitors, ownerRect_)].workArea;
    if (x < work.x) {
      x = work.x;
      fits = false;
    }
  }
  moving_ = true;
  setWindowRect(window_, x, ownerRect_.y, dialog.width, height);
  moving_ = false;
  dockedHeight_ = height;
  attached_ = fits;
  syncTopmost();
  return attached_;
}

void WindowDock::snap() {
  const ui::PixelRect owner = rectOf(owner_);
  const ui::PixelRect dialog = rectOf(window_);
  const int x = owner.x - dialog.width;
  const int height = std::max(owner.height, minTrackHeight(window_));
  if (dialog.x == x && dialog.y == owner.y && dialog.height == height) return;
  moving_ = true;
  setWindowRect(window_, x, owner.y, dialog.width, height);
  moving_ = false;
}

void WindowDock::syncTopmost() {
  const bool ownerTop = topmost(owner_);
  if (ownerTop == topmost(window_)) return;
  const bool was = moving_;
  moving_ = true;
  if (SDL_Window* w = sdlWindow(window_))
    SDL_SetWindowAlwaysOnTop(w, ownerTop ? SDL_TRUE : SDL_FALSE);
  moving_ = was;
}

bool WindowDock::handleMessage(const ui::WindowEvent& e) {
  using K = ui::WindowEventKind;
  switch (e.kind) {
    case K::Activated:
      if (e.active && !iconic(owner_) && !iconic(window_)) {
        moving_ = true;
        restackToTop(owner_);
        restackToTop(window_);
        moving_ = false;
      }
      return false;
    case K::Moved:
    case K::Resized:
    case K::Minimized:
    case K::Maximized:
    case K::Restored:
      if (dragging_ && e.kind == K::Moved) movedInDrag_ = true;
      // A move while the button is held belongs to a new drag whose press has not reached us
      // yet, not to the last drag's tail.
      if (dragTail_ && e.kind == K::Moved && !moving_ && !leftButtonHeld()) snapReleased();
      dialogMoved();
      return false;
    case K::NonClientPress: {
      // A drag begins at a press on the caption (a press on the band sizes the window).
      int gx = 0, gy = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      const ui::PixelRect dialog = rectOf(window_);
      const ui::HostWindow* host = ui::HostWindow::find(window_);
      if (!host || host->frameHit(gx - dialog.x, gy - dialog.y) != ui::FrameHit::Caption)
        return false;
      dragging_ = true;
      movedInDrag_ = false;
      if (dragTail_) loop_.cancelTimer(dragTail_);
      dragTail_ = 0;
      if (dragPoll_) loop_.cancelTimer(dragPoll_);
      dragPoll_ = loop_.startTimer(kDragPoll, [this] { pollDrag(); });
      return false;
    }
    default:
      return false;
  }
}

void WindowDock::pollDrag() {
  dragPoll_ = 0;
  if (leftButtonHeld()) {
    dragPoll_ = loop_.startTimer(kDragPoll, [this] { pollDrag(); });
    return;
  }
  endDrag();
}

void WindowDock::snapReleased() {
  // The snap rule of a live drag, applied to where the window manager left the dialog.
  if (iconic(owner_) || ownerFillsMonitor()) return;
  const ui::PixelRect owner = rectOf(owner_);
  ui::PixelRect r = rectOf(window_);
  const int d = snapDistance();
  const int gap = owner.x - (r.x + r.width);
  if (gap >= 0 && gap <= d && r.y < owner.y + owner.height && r.y + r.height > owner.y) {
    const int y = std::abs(r.y - owner.y) <= d ? owner.y : r.y;
    if (gap == 0 && y == r.y) return;
    moving_ = true;
    setWindowRect(window_, r.x + gap, y, r.width, r.height);
    moving_ = false;
  }
}

void WindowDock::endDrag() {
  if (movedInDrag_) snapReleased();
  // A move the window manager makes after this is still this drag's end, also when none came
  // before the release was seen: on a loaded machine all of a short drag's moves can come later.
  if (dragTail_) loop_.cancelTimer(dragTail_);
  dragTail_ = loop_.startTimer(kDragTail, [this] { dragTail_ = 0; });
  dragging_ = false;
  if (movedInDrag_) dialogMoved();  // attached or not: judged where the drag ended
  detachedByOwnerFill_ = false;
  if (movedInDrag_ && attached_ && !iconic(owner_) && !ownerFillsMonitor()) snap();
  movedInDrag_ = false;
}

void WindowDock::dialogMoved() {
  const bool isIconic = iconic(window_);
  const bool justRestored = windowWasIconic_ && !isIconic;
  const bool changed = windowWasIconic_ != isIconic;
  windowWasIconic_ = isIconic;
  if (changed && !moving_) {
    moving_ = true;
    if (isIconic) {
      if (!iconic(owner_))
        if (SDL_Window* o = sdlWindow(owner_)) SDL_MinimizeWindow(o);
    } else if (iconic(owner_)) {
      if (SDL_Window* o = sdlWindow(owner_)) SDL_RestoreWindow(o);
    }
    moving_ = false;
  }
  if (isIconic) return;
  const ui::PixelRect dialog = rectOf(window_);
  const int previousHeight = dockedHeight_;
  dockedHeight_ = dialog.height;
  if (moving_ || dragging_) return;  // a drag is judged when it ends
  const bool ownerBlocked = iconic(owner_) || ownerFillsMonitor();
  if (justRestored && attached_ && !ownerBlocked) {
    snap();
    return;
  }
  if (iconic(owner_)) return;
  const ui::PixelRect owner = rectOf(owner_);
  if (!ownerBlocked && dialog.x + dialog.width == owner.x && dialog.y < owner.y + owner.height &&
      dialog.y + dialog.height > owner.y) {
    attached_ = true;
    if (dialog.height != previousHeight) {
      const int height = std::max(dialog.height, minTrackHeight(owner_));
      if (owner.height != height) {
        moving_ = true;
        setWindowSize(owner_, owner.width, height);
        moving_ = false;
      }
    }
    return;
  }
  attached_ = false;
}

void WindowDock::ownerMoved() {
  const ui::PixelRect owner = rectOf(owner_);
  const bool ownerIconic = iconic(owner_);
  const bool changed = !sameRect(owner, ownerRect_) || ownerIconic != ownerWasIconic_;
  const bool iconicChanged = ownerIconic != ownerWasIconic_;
  ownerRect_ = owner;
  ownerWasIconic_ = ownerIconic;
  if (moving_) return;
  syncTopmost();
  if (!changed) return;
  if (iconicChanged) {
    moving_ = true;
    SDL_Window* w = sdlWindow(window_);
    if (ownerIconic && w && !iconic(window_)) SDL_MinimizeWindow(w);
    if (!ownerIconic && w && iconic(window_)) SDL_RestoreWindow(w);
    moving_ = false;
  }
  if (ownerIconic) return;
  if (detachedByOwnerFill_ && !ownerFillsMonitor()) {
    detachedByOwnerFill_ = false;
    attached_ = true;
  }
  if (!attached_) return;
  if (ownerFillsMonitor()) {
    attached_ = false;
    detachedByOwnerFill_ = true;
  } else if (!iconic(window_)) {
    snap();
  }
}

void WindowDock::raise() {
  if (iconic(owner_) || iconic(window_)) return;
  moving_ = true;
  restackToTop(window_);
  restackToTop(owner_);
  moving_ = false;
  if (afterRestack_) afterRestack_();
}

bool WindowDock::requestWidth(int width) {
  if (!attached_ || iconic(owner_) || ownerFillsMonitor() || iconic(window_)) return false;
  const ui::PixelRect owner = rectOf(owner_);
  const ui::PixelRect dialog = rectOf(window_);
  const int total = owner.width + width;
  int x = (dialog.x + owner.x + owner.width) / 2 - total / 2;
  const auto monitors = ui::listMonitors();
  if (!monitors.empty()) {
    const ui::PixelRect& work = monitors[ui::nearestMonitor(monitors, owner)].workArea;
    x = std::clamp(x, work.x, std::max(work.x, work.x + work.width - total));
  }
  moving_ = true;
  setWindowRect(window_, x, dialog.y, width, dialog.height);
  setWindowPosition(owner_, x + width, owner.y);
  moving_ = false;
  return true;
}

}  // namespace velbra::win32::platform
