#include "velbra/shell/platform/dialog_window.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "linux/modal_owner.hpp"
#include "linux/window_moves.hpp"
#include "lumet/ui/dialog_frame.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/host_window.hpp"
#include "lumet/ui/monitors.hpp"
#include "lumet/ui/tooltip.hpp"
#include "velbra/shell/platform/drag_drop.hpp"
#include "velbra/shell/platform/key_codes.hpp"
#include "velbra/shell/platform/window_frame.hpp"

namespace velbra::win32::platform {

namespace ui = lumet::ui;

namespace {

// A fixed 400 ms, not the desktop's double-click time.
constexpr std::uint32_t kRightDoubleClickMs = 400;

int nearest(double v) {
  return static_cast<int>(std::lround(v));
}
int ceilPixels(double v) {
  return static_cast<int>(std::ceil(v - 1e-6));
}

ui::PixelRect windowRect(SDL_Window* w) {
  ui::PixelRect r;
  SDL_GetWindowPosition(w, &r.x, &r.y);
  SDL_GetWindowSize(w, &r.width, &r.height);
  return r;
}

// The work area of the monitor nearest to the rectangle; the rectangle itself without monitors.
ui::PixelRect workAreaNear(const ui::PixelRect& rect) {
  const auto monitors = ui::listMonitors();
  if (monitors.empty()) return rect;
  return monitors[ui::nearestMonitor(monitors, rect)].workArea;
}

}  // namespace

DialogWindow::DialogWindow(ui::EventLoop& loop, DialogWindowOptions options,
                           std::unique_ptr<ui::DialogFrame> frame)
    : loop_(loop), options_(std::move(options)) {
  ui::HostWindow::Options host;
  host.title = options_.title;
  host.width = options_.width > 0 ? options_.width : 200;
  host.height = options_.height > 0 ? options_.height : 200;
  host.theme = options_.theme;
  host.owner = options_.independent ? 0 : options_.owner;
  host_ = std::make_unique<ui::HostWindow>(loop, host);

  frame_ = frame.get();
  frame_->setWindowStyle(true);
  frame_->setMaximizable(options_.maximizable);
  frame_->setMinimizable(options_.minimizable);
  frame_->setOnClose([this](ui::DialogCloseReason) {
    if (options_.onClose) options_.onClose();
  });
  frame_->setOnMinimize([this] { minimizeForUser(); });
  frame_->setOnToggleMaximize([this] {
    if (SDL_Window* w = sdlWindow(hwnd())) {
      if (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED)
        SDL_RestoreWindow(w);
      else
        SDL_MaximizeWindow(w);
    }
  });
  host_->root().setContent(std::move(frame));
  tooltip_ = std::make_unique<ui::Tooltip>(host_->root());

  WindowFrameOptions frameOptions;
  frameOptions.minWidth = options_.minWidth;
  frameOptions.minHeight = options_.minHeight;
  frameOptions.scale = [this] { return scale(); };
  frameOptions.customFrame = options_.customFrame;
  if (options_.minWidthFromContent || options_.minHeightFromContent)
    frameOptions.minimumSize = [this] { return minimumSize(); };
  frameOptions.maximizable = options_.maximizable;
  WindowFrameCallbacks callbacks;
  callbacks.hitTest = [this](double x, double y) {
    return frame_->hitTestCaption({x, y}) ? FrameHit::Caption : FrameHit::Client;
  };
  callbacks.maximizedChanged = [this](bool on) { frame_->setMaximized(on); };
  callbacks.activeChanged = [this](bool active) {
    frame_->setActive(active);
    if (!active) host_->root().dismissOverlays();
  };
  callbacks.nonClientPointerDown = [this] { host_->root().dismissOverlays(); };
  windowFrame_ =
      std::make_unique<WindowFrame>(*host_, std::move(frameOptions), std::move(callbacks));
  host_->setEventFilter([this](const ui::WindowEvent& e) { return handleMessage(e); });
  windowFrame_->attach();
  windowFrame_->setBorderColor(ui::accentColor(host_->root().theme()));
  // Content that changes after the window shows (a list the core sends later) can need more
  // room than it had: no window event follows such a change, so each layout it asks for counts.
  if (options_.minWidthFromContent || options_.minHeightFromContent)
    host_->root().setLayoutHook([this] { minimumMayHaveChanged(); });
  placeInitially();
}

// Once the batch's layouts are done, not inside one of them.
void DialogWindow::minimumMayHaveChanged() {
  if (minimumCheck_ != 0) return;
  minimumCheck_ = loop_.startTimer(std::chrono::milliseconds(0), [this] {
    minimumCheck_ = 0;
    windowFrame_->updateMinimumSize();
  });
}

void DialogWindow::releaseOwner() {
  if (!ownerDisabled_) return;
  ownerDisabled_ = false;
  SDL_Window* focused = SDL_GetKeyboardFocus();
  const bool hadFocus = focused != nullptr && SDL_GetWindowID(focused) == hwnd();
  releaseWindowDisabled(options_.owner);
  // An owner still held by another dialog hands the activation on to that one.
  if (hadFocus && ui::HostWindow::find(options_.owner)) ui::activateWindow(options_.owner);
}

DialogWindow::~DialogWindow() {
  releaseOwner();
  host_->setEventFilter({});
  host_->root().setLayoutHook({});
  if (minimumCheck_ != 0) loop_.cancelTimer(minimumCheck_);
  windowFrame_.reset();
  messageHook_ = nullptr;
  widthRequestHandler_ = nullptr;
  options_.onClose = nullptr;
  options_.onKey = nullptr;
  options_.onKeyCode = nullptr;
  options_.onMouseGesture = nullptr;
  tooltip_.reset();
  host_.reset();
}

double DialogWindow::scale() const {
  const double s = host_->root().scale();
  return s > 0 ? s : 1.0;
}

ui::WindowId DialogWindow::hwnd() const {
  return host_->id();
}

std::pair<double, double> DialogWindow::minimumSize() const {
  double w = options_.minWidth, h = options_.minHeight;
  if (options_.minWidthFromContent || options_.minHeightFromContent) {
    const ui::Size content = frame_->minimumWindowSize();
    if (options_.minWidthFromContent) w = std::max(w, content.width);
    if (options_.minHeightFromContent) h = std::max(h, content.height);
  }
  return {w, h};
}

void DialogWindow::placeInitially() {
  SDL_Window* w = sdlWindow(hwnd());
  if (!w) return;
  ui::PixelRect reference;
  SDL_Window* owner = sdlWindow(options_.owner);
  if (owner) {
    reference = windowRect(owner);
  } else {
    SDL_Rect primary{};
    if (SDL_GetDisplayBounds(0, &primary) == 0) reference = {0, 0, primary.w, primary.h};
  }
  const double s = scale();
  const ui::PixelRect work = workAreaNear(reference);
  const auto [minW, minH] = minimumSize();
  double width = std::max(minW, options_.width);
  if (width <= 0) width = 200;  // neither a width nor a minimum: the host window's default
  const int cx = options_.minWidthFromContent ? ceilPixels(s * width) : nearest(s * width);
  int cy = 0;
  if (options_.minHeightFromContent) {
    cy = std::max(ceilPixels(minH * s), nearest(s * options_.height));
  } else {
    const double h =
        options_.height > 0 ? options_.height : frame_->measureHeight(width, 0.7 * work.height / s);
    cy = nearest(s * std::max(minH, h));
  }
  cy = std::max(cy, 1);
  int x = (reference.x + (reference.x + reference.width)) / 2 - cx / 2;
  int y = (reference.y + (reference.y + reference.height)) / 2 - cy / 2;
  x = clampInto(x, work.x, work.width, cx);
  y = clampInto(y, work.y, work.height, cy);
  SDL_SetWindowSize(w, std::max(cx, 1), cy);
  SDL_SetWindowPosition(w, x, y);
  host_->root().setSize({std::max(cx, 1) / s, cy / s});
}

void DialogWindow::show() {
  if (options_.owner != 0 && !options_.independent)
    if (ui::HostWindow* owner = ui::HostWindow::find(options_.owner)) {
      holdWindowDisabled(*owner);
      ownerDisabled_ = true;
    }
  SDL_Window* w = sdlWindow(hwnd());
  int x = 0, y = 0;
  if (w) SDL_GetWindowPosition(w, &x, &y);  // where it was placed (or docked) meanwhile
  host_->show();
  if (w) {
    // Window managers may place a new window themselves: the position is set again once mapped.
    SDL_SetWindowPosition(w, x, y);
    ui::activateWindow(hwnd());
  }
  host_->root().setFocus(frame_, 0);
}

void DialogWindow::focus() {
  SDL_Window* w = sdlWindow(hwnd());
  if (!w) return;
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
  ui::activateWindow(hwnd());
}

void DialogWindow::minimizeForUser() {
  const ui::WindowId target = options_.independent ? hwnd() : options_.owner;
  if (SDL_Window* w = sdlWindow(target)) SDL_MinimizeWindow(w);
}

ui::Point DialogWindow::screenToDips(int x, int y) const {
  int wx = 0, wy = 0;
  if (SDL_Window* w = sdlWindow(hwnd())) SDL_GetWindowPosition(w, &wx, &wy);
  return {(x - wx) / scale(), (y - wy) / scale()};
}

double DialogWindow::restoredWidth() const {
  if (auto normal = host_->normalRect()) return normal->width / scale();
  return 0;
}

bool DialogWindow::resizeWidthBy(double deltaDips) {
  SDL_Window* w = sdlWindow(hwnd());
  if (!w || (SDL_GetWindowFlags(w) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) return false;
  const double s = scale();
  const ui::PixelRect now = windowRect(w);
  const ui::PixelRect work = workAreaNear(now);
  const int low = std::min(ceilPixels(s * minimumSize().first), work.width);
  const int width = std::clamp(now.width + nearest(deltaDips * s), low, work.width);
  if (widthRequestHandler_ && widthRequestHandler_(width)) return true;
  const int x = clampInto(now.x, work.x, work.width, width);
  setWindowRect(hwnd(), x, now.y, width, now.height);
  return true;
}

void DialogWindow::setTheme(ui::ThemeName theme) {
  host_->root().setTheme(theme);
  windowFrame_->setBorderColor(ui::accentColor(theme));
}

void DialogWindow::setMessageHook(std::function<bool(const ui::WindowEvent&)> hook) {
  messageHook_ = std::move(hook);
}

void DialogWindow::setWidthRequestHandler(std::function<bool(int)> handler) {
  widthRequestHandler_ = std::move(handler);
}

bool DialogWindow::handleGesture(const ui::WindowEvent& e) {
  using K = ui::WindowEventKind;
  if (!options_.onMouseGesture) return false;
  if (e.kind == K::MouseDown && e.button == 2) {
    const bool doubled = rightDownPending_ && e.time - lastRightDownTime_ <= kRightDoubleClickMs;
    rightDownPending_ = !doubled;
    lastRightDownTime_ = e.time;
    if (doubled && options_.onMouseGesture("RightDoubleClick")) {
      suppressRightUp_ = true;
      return true;
    }
  } else if (e.kind == K::MouseUp && e.button == 2 && suppressRightUp_) {
    suppressRightUp_ = false;
    return true;
  } else if (e.kind == K::MouseDown && e.button == 3) {
    if (options_.onMouseGesture("MiddleClick")) {
      suppressMiddleUp_ = true;
      return true;
    }
  } else if (e.kind == K::MouseUp && e.button == 3 && suppressMiddleUp_) {
    suppressMiddleUp_ = false;
    return true;
  }
  return false;
}

bool DialogWindow::handleKey(const ui::WindowEvent& e) {
  using K = ui::WindowEventKind;
  if (!options_.onKeyCode && !options_.onKey && heldKeys_.empty()) return false;
  const int scan = (e.scan & 0xFF) + (e.extended ? 0x100 : 0);
  switch (e.kind) {
    case K::KeyDown: {
      if (!e.repeat) {
        bool claimed = false;
        const auto code = keyCodeFromScanCode(e.scan & 0xFF, e.extended, e.e1);
        if (code && options_.onKeyCode)
          claimed = options_.onKeyCode(std::string(*code));
        else if (options_.onKey)
          claimed = options_.onKey(static_cast<unsigned>(e.vk), static_cast<unsigned>(e.modifiers));
        if (claimed)
          heldKeys_.insert(scan);
        else
          heldKeys_.erase(scan);
      }
      return heldKeys_.count(scan) != 0;
    }
    case K::KeyUp:
      return heldKeys_.erase(scan) != 0;
    // Characters carry no scan code here: while a claimed key is down they belong to it.
    case K::Char:
      return !heldKeys_.empty();
    default:
      return false;
  }
}

bool DialogWindow::handleMessage(const ui::WindowEvent& e) {
  if (messageHook_ && messageHook_(e)) return true;
  if (e.kind == ui::WindowEventKind::CloseRequested) {
    // Destroyed by another client, the dialog is gone for its user already: keys typed into the
    // owner from now on are taken, not dropped until the close has run on a later turn.
    if (host_->nativeWindowGone()) releaseOwner();
    if (options_.onClose) options_.onClose();
    return true;
  }
  // Files from other programs go to the window's drop target (the media library has one).
  if (routeFileDrop(e)) return true;
  if (handleGesture(e)) return true;
  if (handleKey(e)) return true;
  // Keys need a focused widget; when the focused control went away (a page rebuilt under it),
  // the frame takes the focus back as after the window was shown, so Escape still closes.
  if (e.kind == ui::WindowEventKind::KeyDown && host_->root().focusedWidget() == nullptr)
    host_->root().setFocus(frame_, 0);
  return windowFrame_->handleMessage(e);
}

}  // namespace velbra::win32::platform
