#pragma once
// The keyboard and the mouse as raw input while the emulated machine has them captured. Keys
// come from the window's key events (their set-1 make codes); in the exclusive keyboard mode the
// toolkit gets no key or text events at all. A captured mouse is in SDL's relative mode (hidden,
// confined, unaccelerated motion), and its motion, buttons and wheel are read from SDL's event
// stream and kept from the toolkit. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "lumet/ui/window_event.hpp"
#include "velbra/shell/platform/raw_input.hpp"

namespace velbra::win32::infra {

class RawInputCapture {
 public:
  using KeyHandler = std::function<void(const platform::RawKeyEvent&)>;
  using MouseHandler = std::function<void(const platform::RawMouseEvent&)>;

  // Captures nothing yet.
  RawInputCapture(lumet::ui::WindowId window, KeyHandler onKey, MouseHandler onMouse);
  // Ends a mouse capture (relative mode off, the pointer shown again).
  ~RawInputCapture();
  RawInputCapture(const RawInputCapture&) = delete;
  RawInputCapture& operator=(const RawInputCapture&) = delete;

  // Whether the keyboard is captured afterwards.
  bool setKeyboard(bool on, bool exclusive);
  // Whether the mouse is captured afterwards; (x, y) is where in the window the pointer is put
  // while captured and again when the capture ends.
  bool setMouse(bool on, int x, int y);

  // The host window's event filter: true when the event was the capture's alone (keys and text
  // in the exclusive mode, every mouse event while the mouse is captured).
  bool handleEvent(const lumet::ui::WindowEvent& event);

  bool keyboardRegistered() const;
  bool keyboardExclusive() const;
  bool mouseCaptured() const;

  // Fault hook for tests: the next mode changes fail as a refused registration would.
  static void failNextRegistrationForTesting(int count);

  struct Watch;

 private:
  lumet::ui::WindowId window_;
  KeyHandler onKey_;
  MouseHandler onMouse_;
  bool keyboardRegistered_ = false;
  bool keyboardExclusive_ = false;
  bool mouseCaptured_ = false;
  // SDL time of the last mouse event the capture took: the window's copy of it (delivered after
  // SDL queued it) belongs to the capture too, even when that event ended the capture.
  std::uint32_t lastTakenTime_ = 0;
  bool tookAny_ = false;
  int pinX_ = 0, pinY_ = 0;
  std::unique_ptr<Watch> watch_;
};

}  // namespace velbra::win32::infra
