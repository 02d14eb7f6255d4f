#pragma once
// A top-level window holding one Root: a borderless SDL window on X11 whose content is
// painted with cairo and composited with OpenGL. Layered overlays are drawn into a popup
// layer above the content inside the same window. UI thread only.
#include "lumet/ui/monitors.hpp"
#include "lumet/ui/root.hpp"
#include "lumet/ui/theme.hpp"
#include "lumet/ui/window_event.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumet::ui {

class EventLoop;

// A window can be made, but no OpenGL 3.3 core context for it: the machine cannot draw at all.
// Its text is "无法初始化画面渲染：创建不出 OpenGL 3.3 设备".
struct GraphicsUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where a point of a framed window lies (the frame's hit classes).
enum class FrameHit : std::int32_t {
  Client = 0,
  Caption = 1,
  Left = 10,
  Right,
  Top,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// The resize band of a borderless window, in pixels: b = max(2, round(6 x scale)).
int resizeBandWidth(double scale);
// The band and its corners (corner length 2b) inside a width x height window.
FrameHit classifyResizeBand(double x, double y, double width, double height, int band);

// Joins UTF-16 halves that arrive as separate characters into one code point.
class SurrogateJoiner {
 public:
  // The code point to dispatch, or nothing while a high surrogate waits for its partner.
  std::optional<std::uint32_t> feed(std::uint32_t unit);

 private:
  std::uint32_t pendingHigh_ = 0;
};

class HostWindow {
 public:
  struct Options {
    std::string title;
    double width = 0;  // client size in DIPs
    double height = 0;
    ThemeName theme = ThemeName::Dark;
    WindowId owner = 0;
    // Closing the main window ends the event loop; closing any other window does not.
    bool mainWindow = false;
  };

  // Throws GraphicsUnavailable when a window can be made but not its GL 3.3 set-up, and
  // std::runtime_error("创建窗口失败") when no window can be made at all.
  HostWindow(EventLoop& loop, const Options& options);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  Root& root();
  // The SDL window id; 0 once the window was destroyed.
  WindowId id() const;
  bool isMainWindow() const;
  // Sees every event first; returning true ends its handling.
  void setEventFilter(std::function<bool(const WindowEvent&)> filter);
  // Points (DIPs) where a left press drags the window; installing it makes the window
  // framed, with a resize band inside its edges.
  void setCaptionHitTest(std::function<bool(const Point&)> isCaption);
  // A disabled window gets no mouse, key or text events, not even through its filter, and
  // its caption and band do not drag; a press on it or its activation raises its newest
  // enabled owned window.
  void setEnabled(bool enabled);
  bool enabled() const;
  WindowId owner() const;
  // The window's last rectangle (screen pixels) while it was neither maximised, minimised nor
  // full screen, recorded from its moves and size changes; nothing before the first show.
  std::optional<PixelRect> normalRect() const;
  // The living host window with this id, or null.
  static HostWindow* find(WindowId id);
  void show();
  bool shown() const;
  // Paints and presents now (also what a redraw request leads to, once per batch).
  void paint();
  // Drawn at every composite between the content and the popup layer, with the window's GL
  // context current, into the bound framebuffer of the given pixel size (the main window's
  // emulated screen).
  void setScreenPass(std::function<void(int width, int height)> pass);
  // Composites the last painted content again around the screen pass, once per batch and
  // without repainting the toolkit's surfaces (a new emulator frame).
  void requestComposite();
  // The same for a change inside a rectangle of the window's pixels that the screen pass paints
  // opaquely; where presents can copy part of the window, only that rectangle is drawn and
  // shown. Requests of one batch are joined; a whole-window request takes them all in.
  void requestComposite(const PixelRect& changed);
  // Makes the window's GL context current; false when it has none.
  bool makeGlCurrent();
  // Called when the window's GL context was made again (a graphics reset, or the fresh context
  // of the first show): objects others made in the old one are gone.
  void setOnContextRebuilt(std::function<void()> fn);
  void handleEvent(const WindowEvent& event);
  // Destroys the system window; the main window's destruction ends the loop.
  void destroyWindow();
  // Another client destroyed the system window (its close follows): from now on nothing is
  // drawn into it or asked of the server about it, and its destruction waits for no answer.
  void nativeWindowLost();
  bool nativeWindowGone() const;
  void applyDpi();
  // Device pixels of the last presented frame: content then popup layer, premultiplied BGRA.
  int pixelWidth() const;
  int pixelHeight() const;
  int paintCount() const;
  // How often the GL context was made again after a graphics reset.
  int contextRebuilds() const;
  // The caret rectangle, in device pixels, that the input method last got for its
  // candidate window; nothing before the first.
  std::optional<Rect> textInputRect() const;
  FrameHit frameHit(int pixelX, int pixelY) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Raises the window and asks the window manager to give it the focus, as a task switcher would:
// a program's own request may be refused by focus-stealing prevention after the user clicked
// another window, as when a press on a disabled owner brings its modal dialog back.
void activateWindow(WindowId id);
// How many times one of the program's windows was told it gained the focus: a deferred
// activation compares it to see whether the focus moved meanwhile, the user's choice included.
std::uint64_t activationSerial();
// How many activateWindow calls found their window; tests read it.
std::uint64_t activationRequests();
// Hands an event to the host window it belongs to; events of unknown windows are dropped.
void dispatchWindowEvent(const WindowEvent& event);
// Routes the loop's events to the host windows and runs it until quit; returns the code.
int runMessageLoop(EventLoop& loop);
// The global UI scale, 0.5 to 4.0; others and the current value are ignored. Every host
// window takes the new scale and is resized by the ratio inside its display's work area.
void setUiScale(double scale);
double uiScale();
// The X screen's DPI (Xft.dpi), 96 when missing or not positive.
double screenDpi();

}  // namespace lumet::ui
