#include "velbra/shell/infra/screen/raw_input_capture.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <utility>

namespace velbra::win32::infra {

namespace {

int failingRegistrations = 0;  // UI thread only

bool registrationFails() {
  if (failingRegistrations <= 0) return false;
  --failingRegistrations;
  return true;
}

std::uint32_t buttonBit(std::uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return platform::kRawButtonLeft;
    case SDL_BUTTON_RIGHT:
      return platform::kRawButtonRight;
    case SDL_BUTTON_MIDDLE:
      return platform::kRawButtonMiddle;
    default:
      return 0;  // buttons 4 and 5 are ignored
  }
}

}  // namespace

// Reads the captured mouse straight from SDL's event queue: the toolkit's events carry no
// relative motion. The watch runs on the thread that pumps or pushes events (the UI thread).
struct RawInputCapture::Watch {
  RawInputCapture* owner = nullptr;
  std::uint32_t held = 0;
  // The last X button event, which SDL passes on just before its own event for it: its server
  // time. Matched by button and direction, since a wheel notch makes no button event.
  bool serverButtonSeen = false;
  bool serverButtonDown = false;
  unsigned int serverButton = 0;
  std::uint32_t serverButtonTime = 0;

  static int onEvent(void* data, SDL_Event* ev) {
    auto* self = static_cast<Watch*>(data);
    self->handle(*ev);
    return 0;
  }

  void noteServerButton(const SDL_Event& ev) {
    if (!ev.syswm.msg || ev.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = ev.syswm.msg->msg.x11.event;
    if (x.type != ButtonPress && x.type != ButtonRelease) return;
    serverButtonSeen = true;
    serverButtonDown = x.type == ButtonPress;
    serverButton = x.xbutton.button;
    serverButtonTime = static_cast<std::uint32_t>(x.xbutton.time);
  }

  void handle(const SDL_Event& ev) {
    if (ev.type == SDL_SYSWMEVENT) {
      noteServerButton(ev);
      return;
    }
    RawInputCapture& o = *owner;
    if (!o.mouseCaptured_ || !o.onMouse_) return;
    platform::RawMouseEvent m;
    switch (ev.type) {
      case SDL_MOUSEMOTION:
        if (ev.motion.windowID != o.window_ || ev.motion.which == SDL_TOUCH_MOUSEID) return;
        m.dx = ev.motion.xrel;
        m.dy = ev.motion.yrel;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (ev.button.windowID != o.window_) return;
        const std::uint32_t bit = buttonBit(ev.button.button);
        if (!bit) return;
        // X and SDL number the first three buttons alike.
        m.serverTime = std::exchange(serverButtonSeen, false) && serverButton == ev.button.button &&
                       serverButtonDown == (ev.type == SDL_MOUSEBUTTONDOWN);
        m.time = m.serverTime ? serverButtonTime : ev.button.timestamp;
        if (ev.type == SDL_MOUSEBUTTONDOWN) {
          held |= bit;
          m.pressedButtons = bit;
        } else {
          held &= ~bit;
          m.releasedButtons = bit;
        }
        break;
      }
      case SDL_MOUSEWHEEL:
        if (ev.wheel.windowID != o.window_ || ev.wheel.preciseY == 0) return;
        m.wheel =
            ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.preciseY : ev.wheel.preciseY;
        break;
      default:
        return;
    }
    m.heldButtons = held;
    o.lastTakenTime_ = ev.common.timestamp;
    o.tookAny_ = true;
    o.onMouse_(m);
  }
};

void RawInputCapture::failNextRegistrationForTesting(int count) {
  failingRegistrations = count;
}

RawInputCapture::RawInputCapture(lumet::ui::WindowId window, KeyHandler onKey, MouseHandler onMouse)
    : window_(window),
      onKey_(std::move(onKey)),
      onMouse_(std::move(onMouse)),
      watch_(std::make_unique<Watch>()) {
  watch_->owner = this;
  SDL_AddEventWatch(&Watch::onEvent, watch_.get());
}

RawInputCapture::~RawInputCapture() {
  SDL_DelEventWatch(&Watch::onEvent, watch_.get());
  if (mouseCaptured_) setMouse(false, pinX_, pinY_);
}

bool RawInputCapture::setKeyboard(bool on, bool exclusive) {
  const bool exclusiveNow = on && exclusive;
  if (on == keyboardRegistered_ && exclusiveNow == keyboardExclusive_) return keyboardRegistered_;
  if (registrationFails()) return keyboardRegistered_;
  keyboardRegistered_ = on;
  keyboardExclusive_ = exclusiveNow;
  return keyboardRegistered_;
}

bool RawInputCapture::setMouse(bool on, int x, int y) {
  if (on == mouseCaptured_) return mouseCaptured_;
  if (registrationFails()) return mouseCaptured_;
  SDL_Window* window = SDL_GetWindowFromID(window_);
  if (on) {
    if (window) SDL_WarpMouseInWindow(window, x, y);
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) return mouseCaptured_;
    pinX_ = x, pinY_ = y;
  } else {
    SDL_SetRelativeMouseMode(SDL_FALSE);
    if (window) SDL_WarpMouseInWindow(window, pinX_, pinY_);
  }
  mouseCaptured_ = on;
  watch_->held = 0;
  return mouseCaptured_;
}

bool RawInputCapture::handleEvent(const lumet::ui::WindowEvent& event) {
  using lumet::ui::WindowEventKind;
  if (event.window != window_) return false;
  switch (event.kind) {
    case WindowEventKind::KeyDown:
    case WindowEventKind::KeyUp:
      if (!keyboardRegistered_) return false;
      if (event.scan != 0 && event.scan != 0xFF && onKey_) {
        onKey_({static_cast<std::uint16_t>(event.scan), event.extended, event.e1,
                event.kind == WindowEventKind::KeyUp, event.vk});
      }
      return keyboardExclusive_;
    case WindowEventKind::Char:
    case WindowEventKind::ImeComposition:
    case WindowEventKind::ImeCommit:
    case WindowEventKind::ImeEnd:
      return keyboardExclusive_;
    case WindowEventKind::MouseDown:
    case WindowEventKind::MouseUp:
    case WindowEventKind::MouseMove:
    case WindowEventKind::Wheel:
      // Already reported from SDL's own event; so was the press that ended the capture (a right
      // double-click), which must not reach the widget and capture the mouse again.
      return mouseCaptured_ ||
             (tookAny_ && static_cast<std::int32_t>(event.time - lastTakenTime_) <= 0);
    default:
      return false;
  }
}

bool RawInputCapture::keyboardRegistered() const {
  return keyboardRegistered_;
}
bool RawInputCapture::keyboardExclusive() const {
  return keyboardExclusive_;
}
bool RawInputCapture::mouseCaptured() const {
  return mouseCaptured_;
}

}  // namespace velbra::win32::infra
