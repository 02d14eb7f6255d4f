/*
 * Opens borderless SDL windows on X11, draws a widget Root into each one through cairo, and shows
 * the result with OpenGL. A window event enters at dispatchWindowEvent, which finds the living
 * window with the matching id; handleEvent then updates the window's own state, offers the event
 * to the filter, and passes what is left to Root. Redraws go the other way: Root's hook posts one
 * paint to the event loop, paint fills the cairo surfaces and the compositor presents them, while
 * a composite shows the last frame again without repainting widgets. A process-wide registry holds
 * the windows and the UI scale, and everything here relies on running on the UI thread.
 */
#include "lumet/ui/host_window.hpp"

#include "cairo/cairo_canvas.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/graphics_resources.hpp"
#include "lumet/ui/text.hpp"
#include "sdl/gl_compositor.hpp"
#include "sdl/sdl_video.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace lumet::ui {

namespace {

// Module state the Parts ask for: every living host window, in creation order, and the
// global UI scale. UI thread only.
struct WindowRegistry {
  std::vector<HostWindow*> windows;
  double uiScale = 1.0;
  std::uint64_t activations = 0;         // focus gains the windows were told of
  std::uint64_t activationRequests = 0;  // activateWindow calls that reached a window
};

// Built on first use, so a call during static initialisation still finds a constructed registry.
WindowRegistry& registry() {
  static WindowRegistry r;
  return r;
}

// Owns one cairo image surface. Width and height are zero exactly when there is no surface, and
// data and stride may be called only after ensure has returned true.
struct CairoSurface {
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0;

  ~CairoSurface() { reset(); }
  void reset() {
    if (surface) cairo_surface_destroy(surface);
    surface = nullptr;
    width = height = 0;
  }
  // Keeps the surface while the size is unchanged, so repeated paints do not allocate. Another
  // size replaces it and loses the old pixels. On failure cairo returns an error surface, not
  // null, so the status is checked and the object goes back to empty.
  bool ensure(int w, int h) {
    if (surface && w == width && h == height) return true;
    reset();
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      reset();
      return false;
    }
    width = w, height = h;
    return true;
  }
  const std::uint8_t* data() const { return cairo_image_surface_get_data(surface); }
  int stride() const { return cairo_image_surface_get_stride(surface); }
};

// Paints into a cairo surface through the toolkit canvas, clearing first.
template <typename F>
void paintInto(CairoSurface& target, double scale, Color clear, F&& paint) {
  // The target must have passed ensure first, because its surface is used without a check.
  cairo_t* cr = cairo_create(target.surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  // Cairo copies the options into the context, so they can go at once.
  cairo_font_options_destroy(options);
  {
    // The inner scope ends the canvas before the cairo context it draws on is destroyed.
    CairoCanvas canvas(cr, scale, GraphicsResources::instance());
    canvas.clear(clear);
    paint(canvas);
  }
  cairo_destroy(cr);
  // The compositor reads the pixels straight from memory, so drawing that cairo still holds back
  // has to be finished first.
  cairo_surface_flush(target.surface);
}

// Maps the number Root gives for its cursor; zero and unknown numbers get the arrow.
SDL_SystemCursor systemCursor(int kind) {
  switch (kind) {
    case 1:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case 2:
      return SDL_SYSTEM_CURSOR_HAND;
    case 3:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case 4:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case 5:
      return SDL_SYSTEM_CURSOR_NO;
    default:
      return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// The default stands for TopRight and BottomLeft. Client and Caption would land there too, so the
// caller must sort them out beforehand, as the MouseMove case does.
SDL_SystemCursor bandCursor(FrameHit hit) {
  switch (hit) {
    case FrameHit::Left:
    case FrameHit::Right:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case FrameHit::Top:
    case FrameHit::Bottom:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case FrameHit::TopLeft:
    case FrameHit::BottomRight:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    default:
      return SDL_SYSTEM_CURSOR_SIZENESW;
  }
}

}  // namespace

int resizeBandWidth(double scale) {
  return std::max(2, static_cast<int>(std::lround(6 * scale)));
}

// Corners reach twice the band along each edge, so they are easier to hit than a square of one
// band. With band 6 in a 400 by 300 window, (10, 3) lies in the top band and within 12 of the left
// edge, giving TopLeft; (20, 3) gives Top; (10, 10) is in no band and gives Client.
FrameHit classifyResizeBand(double x, double y, double width, double height, int band) {
  const double b = band, corner = 2.0 * band;
  const bool left = x < b, right = x >= width - b, top = y < b, bottom = y >= height - b;
  if (!left && !right && !top && !bottom) return FrameHit::Client;
  const bool nearLeft = x < corner, nearRight = x >= width - corner;
  const bool nearTop = y < corner, nearBottom = y >= height - corner;
  // Corners are tested before plain edges, since a corner point also satisfies an edge test.
  if ((top && nearLeft) || (left && nearTop)) return FrameHit::TopLeft;
  if ((top && nearRight) || (right && nearTop)) return FrameHit::TopRight;
  if ((bottom && nearLeft) || (left && nearBottom)) return FrameHit::BottomLeft;
  if ((bottom && nearRight) || (right && nearBottom)) return FrameHit::BottomRight;
  if (left) return FrameHit::Left;
  if (right) return FrameHit::Right;
  return top ? FrameHit::Top : FrameHit::Bottom;
}

// Joins UTF-16 units that arrive one per event. A high surrogate is held back and yields nothing;
// the low one that follows completes it: D83D then DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 =
// 0x1F600. Other units pass through unchanged.
std::optional<std::uint32_t> SurrogateJoiner::feed(std::uint32_t unit) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    pendingHigh_ = unit;
    return std::nullopt;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHigh_ != 0) {
    const std::uint32_t cp = (pendingHigh_ - 0xD800) * 0x400 + (unit - 0xDC00) + 0x10000;
    pendingHigh_ = 0;
    return cp;
  }
  // A unit that does not complete the pair drops the held half, so it cannot join with a later,
  // unrelated low surrogate.
  pendingHigh_ = 0;
  return unit;
}

// Reads Xft.dpi from the X resource manager string over a short-lived connection of its own.
// Without a display, the resource or a positive number the answer is 96, which means scale 1.
double screenDpi() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 96;
  double dpi = 96;
  XrmInitialize();
  if (const char* resources = XResourceManagerString(display)) {
    XrmDatabase db = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
      // The value points into the database, so it is converted before the database is destroyed.
      const double v = std::atof(value.addr);
      if (v > 0) dpi = v;
    }
    if (db) XrmDestroyDatabase(db);
  }
  XCloseDisplay(display);
  return dpi;
}

// State of one window. It sits behind a unique_ptr, so its address stays fixed and the hooks, the
// SDL hit test and posted callbacks can point to it. After destroyWindow the object lives on with
// a null window, which is why most methods test window first.
struct HostWindow::Impl {
  HostWindow* self = nullptr;
  EventLoop& loop;
  Options options;
  SDL_Window* window = nullptr;
  WindowId id = 0;
  Root root;
  GlCompositor gl;
  CairoSurface content, layer;
  std::function<bool(const WindowEvent&)> filter;
  std::function<bool(const Point&)> captionHit;
  SurrogateJoiner surrogates;
  std::map<unsigned, EventLoop::TimerId> timers;  // Root timer id -> loop timer
  EventLoop::TimerId caretTimer = 0;
  // Owned only here; guarded callbacks hold weak references to it, and the destructor drops it to
  // silence them.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  // At most one paint and one composite wait in the loop at a time; these flags merge further
  // requests into the waiting one.
  bool paintPosted = false;
  bool compositePosted = false;
  // What the posted composite draws: the whole window, or only this rectangle.
  bool compositeWhole = false;
  // Meaningful only while a composite is posted and compositeWhole is false.
  PixelRect compositeRect;
  GlCompositor::ScreenPass screenPass;
  std::function<void()> contextRebuilt;
  bool shown = false;
  bool enabled = true;
  int paints = 0;
  // The SDL cursor last asked for, or -1 before the first.
  int cursorShown = -1;
  SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
  double dpi = 96;
  std::optional<Rect> textInputRect;  // device pixels, as last given to the input method
  // The normal rectangle and the one before it: a maximise can be reported after the move
  // that it caused, and then the earlier rectangle is the normal one.
  std::optional<PixelRect> normal, previousNormal;
  int createdWidth = 0, createdHeight = 0;  // pixels when the GL context was made
  bool everShown = false;
  bool nativeLost = false;  // another client destroyed the X window

  Impl(EventLoop& l, const Options& o) : loop(l), options(o), root(o.theme, 1.0) {}

  // Coordinates are divided by this, so a scale that is not positive is replaced by 1.
  double scale() const { return root.scale() > 0 ? root.scale() : 1.0; }

  // Wraps a callback so that it does nothing once the window object is gone, since the loop may
  // still hold it then. It does not cover destroyWindow, where the object survives, so the
  // callbacks' targets check window themselves.
  template <typename F>
  std::function<void()> guarded(F&& f) {
    return [weak = std::weak_ptr<int>(alive), f = std::forward<F>(f)]() mutable {
      if (weak.lock()) f();
    };
  }

  void schedulePaint() {
    if (paintPosted) return;
    paintPosted = true;
    loop.post(guarded([this] {
      // Cleared before painting, so a redraw asked for during the paint posts a new one and is not
      // lost.
      paintPosted = false;
      self->paint();
    }));
  }

  // A new context has none of the old one's objects: whoever drew into it makes them again.
  void contextWasRebuilt() {
    if (contextRebuilt) contextRebuilt();
  }

  void composite() {
    compositePosted = false;
    if (!window || !shown || paintPosted) return;  // a pending paint composites anyway
    int w = 0, h = 0;
    // The size is read now, not when the composite was requested, as the window may have been
    // resized in between.
    SDL_GL_GetDrawableSize(window, &w, &h);
    const PixelRect r = compositeRect;
    const auto presented =
        compositeWhole ? gl.recomposite(w, h, screenPass)
                       : gl.recompositeRegion(w, h, r.x, r.y, r.width, r.height, screenPass);
    switch (presented) {
      case GlCompositor::Presented::Frame:
        break;
      case GlCompositor::Presented::Rebuilt:
        // The stored frame went with the old context, so the owner of GL objects is told first and
        // a full paint follows.
        contextWasRebuilt();
        schedulePaint();
        break;
      case GlCompositor::Presented::Unavailable:
        // There is no frame to show again, so a full paint makes one at once.
        self->paint();
        break;
    }
  }

  // Cursors are created on first need and kept until the destructor. The wanted shape is
  // remembered even if SDL could not create it, so a failing cursor is not tried again on each
  // mouse move.
  void setCursor(SDL_SystemCursor c) {
    if (cursorShown == c) return;
    if (!cursors[c]) cursors[c] = SDL_CreateSystemCursor(c);
    if (cursors[c]) SDL_SetCursor(cursors[c]);
    cursorShown = c;
  }

  // Each timer fires once, so the callback starts the next. Calling this while the caret blinks
  // restarts the half second.
  void startCaret() {
    if (caretTimer) loop.cancelTimer(caretTimer);
    caretTimer = loop.startTimer(std::chrono::milliseconds(500), guarded([this] {
                                   // This timer has fired already; zeroing it keeps startCaret
                                   // from cancelling a spent id.
                                   caretTimer = 0;
                                   root.toggleCaretPhase();
                                   startCaret();
                                 }));
  }

  void stopCaret() {
    if (caretTimer) loop.cancelTimer(caretTimer);
    caretTimer = 0;
  }

  // Tells the input method where the caret is, in device pixels. At scale 1.5 a caret at (10, 20)
  // with height 16 becomes (15, 30), 1 wide and 24 high. Without a text widget in focus or a caret
  // rectangle, the last place stays.
  void placeImeWindow() {
    if (!root.focusedWantsTextInput()) return;
    if (auto r = root.imeCaretRect()) {
      const double s = scale();
      SDL_Rect rect{static_cast<int>(std::lround(r->x * s)),
                    static_cast<int>(std::lround(r->y * s)), 1,
                    std::max(1, static_cast<int>(std::lround(r->height * s)))};
      SDL_SetTextInputRect(&rect);
      textInputRect = Rect{double(rect.x), double(rect.y), double(rect.w), double(rect.h)};
    }
  }

  Point dips(int x, int y) const { return {x / scale(), y / scale()}; }

  static bool samePlace(const PixelRect& a, const PixelRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }

  // Follows the rectangle the window has when it is not maximised, minimised or full screen.
  // handleEvent calls it for each move, resize or state change, and show calls it once.
  void trackPlacement() {
    if (!window || !shown) return;
    PixelRect now;
    SDL_GetWindowPosition(window, &now.x, &now.y);
    SDL_GetWindowSize(window, &now.width, &now.height);
    const Uint32 flags = SDL_GetWindowFlags(window);
    if (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) {
      // Say the normal rectangle is A and the maximising move to M is reported before the flag is
      // set: normal becomes M and previousNormal A. When the flag appears, the window is still at
      // M, which equals normal, so normal goes back to A.
      if (normal && previousNormal && samePlace(*normal, now)) normal = previousNormal;
      return;
    }
    // A repeated report must not shift the history, or previousNormal would become a copy of
    // normal and the rectangle before it would be lost.
    if (normal && samePlace(*normal, now)) return;
    previousNormal = normal;
    normal = now;
  }

  // The newest shown, enabled window that this one owns: where a press on a disabled owner goes.
  void raiseOwnedDialog() const {
    const auto& windows = registry().windows;
    // The registry is in creation order, so walking backwards meets the newest window first.
    // Objects whose SDL window was destroyed are still listed, hence the window test.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      const Impl& other = *(*it)->impl_;
      if (other.window && other.shown && other.enabled && other.options.owner == id) {
        activateWindow(other.id);
        return;
      }
    }
  }

  // Shared by SDL's hit test and the cursor choice, so the shape shown agrees with what a press
  // does. Without a caption test, or when disabled, the whole window is client area.
  FrameHit frameHit(int x, int y) const {
    if (!window || !captionHit || !enabled) return FrameHit::Client;
    const Uint32 flags = SDL_GetWindowFlags(window);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (!(flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN))) {
      // The band is tested before the caption, so the outer edge of a title bar resizes instead of
      // dragging.
      const FrameHit band = classifyResizeBand(x, y, w, h, resizeBandWidth(scale()));
      if (band != FrameHit::Client) return band;
    }
    return captionHit(dips(x, y)) ? FrameHit::Caption : FrameHit::Client;
  }

  // SDL's C callback; data is the Impl given in setCaptionHitTest. destroySdlWindow removes it
  // before the window goes, so it is not called with a dead Impl.
  static SDL_HitTestResult hitTest(SDL_Window*, const SDL_Point* p, void* data) {
    auto* impl = static_cast<Impl*>(data);
    switch (impl->frameHit(p->x, p->y)) {
      case FrameHit::Caption:
        return SDL_HITTEST_DRAGGABLE;
      case FrameHit::Left:
        return SDL_HITTEST_RESIZE_LEFT;
      case FrameHit::Right:
        return SDL_HITTEST_RESIZE_RIGHT;
      case FrameHit::Top:
        return SDL_HITTEST_RESIZE_TOP;
      case FrameHit::Bottom:
        return SDL_HITTEST_RESIZE_BOTTOM;
      case FrameHit::TopLeft:
        return SDL_HITTEST_RESIZE_TOPLEFT;
      case FrameHit::TopRight:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
      case FrameHit::BottomLeft:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
      case FrameHit::BottomRight:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
      default:
        return SDL_HITTEST_NORMAL;
    }
  }
};

namespace {

// Whether the display takes a window without OpenGL; the window goes again at once.
bool plainWindowPossible(const std::string& title, int w, int h) {
  SDL_Window* plain = nullptr;
  bool refused = false;
  {
    XErrorTrap trap(nullptr);
    plain = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    refused = trap.caught();
  }
  if (plain) SDL_DestroyWindow(plain);
  // Both conditions count: SDL may return a window although the server answered with an error.
  return plain && !refused;
}

// SDL hides a window before it destroys it, and waits for the server's UnmapNotify. A window
// another client destroyed gets no such answer (and SDL's question whether it is mapped fails,
// leaving SDL to read an unset answer), so the program waited in the destroy for ever: the
// answer is queued for it first. Had SDL already counted the window hidden, it is never read.
void destroySdlWindow(SDL_Window* window, bool nativeLost) {
  SDL_SetWindowHitTest(window, nullptr, nullptr);
  SDL_SysWMinfo info;
  // SDL reads the version the caller was built with from this field, so it must be filled before
  // SDL_GetWindowWMInfo.
  SDL_VERSION(&info.version);
  if (nativeLost && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = info.info.x11.display;
    unmapped.xunmap.event = unmapped.xunmap.window = info.info.x11.window;
    XPutBackEvent(info.info.x11.display, &unmapped);
  }
  SDL_DestroyWindow(window);
}

}  // namespace

HostWindow::HostWindow(EventLoop& loop, const Options& options)
    : impl_(std::make_unique<Impl>(loop, options)) {
  Impl& d = *impl_;
  d.self = this;
  registry().windows.push_back(this);
  if (!ensureSdlVideo()) {
    // A destructor does not run when its constructor throws, so each failing path takes the window
    // out of the registry itself.
    std::erase(registry().windows, this);
    throw std::runtime_error("创建窗口失败");
  }
  d.dpi = screenDpi();
  const double s = d.dpi / 96.0 * registry().uiScale;
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Options are in dips. At 144 dpi and UI scale 1, a width of 800 becomes 1200 pixels; very small
  // sizes are raised to one pixel.
  const int w = std::max(1, static_cast<int>(std::lround(options.width * s)));
  const int h = std::max(1, static_cast<int>(std::lround(options.height * s)));
  bool refused = false;
  {
    // SDL tries a GL context while it makes the first GL window; a server without usable GLX
    // answers that with an error that must not end the program.
    XErrorTrap trap(nullptr);
    d.window = SDL_CreateWindow(
        options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
        SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    refused = trap.caught();
  }
  if (!d.window || refused || !d.gl.create(d.window)) {
    // The GL side goes before the window it was made for.
    d.gl.destroy();
    if (d.window) SDL_DestroyWindow(d.window);
    std::erase(registry().windows, this);
    // A plain window tells the two apart: a display that takes windows but gives no GL 3.3
    // context (no driver, too old a version) is a machine that cannot draw, not a lost display.
    if (plainWindowPossible(options.title, w, h))
      throw GraphicsUnavailable("无法初始化画面渲染：创建不出 OpenGL 3.3 设备");
    throw std::runtime_error("创建窗口失败");
  }
  d.id = SDL_GetWindowID(d.window);
  // show compares this with the size at first showing.
  SDL_GL_GetDrawableSize(d.window, &d.createdWidth, &d.createdHeight);
  if (options.owner != 0)
    if (SDL_Window* owner = SDL_GetWindowFromID(options.owner))
      SDL_SetWindowModalFor(d.window, owner);
  SDL_StartTextInput();  // stays on, so that menus get their access-key characters

  Root& root = d.root;
  // The hooks capture the Impl by reference; the destructor clears them before the Impl goes.
  root.setRedrawHook([&d] { d.schedulePaint(); });
  // The period serves only as on or off; the blink rate is the one in startCaret.
  root.setCaretBlinkHook([&d](unsigned period) {
    if (period)
      d.startCaret();
    else
      d.stopCaret();
  });
  root.setTimerHooks(
      [&d](unsigned id, unsigned ms) {
        d.timers[id] = d.loop.startTimer(std::chrono::milliseconds(ms), d.guarded([&d, id] {
          // Erased before firing, so that fireTimer can start the same id again without its new
          // entry being removed afterwards.
          d.timers.erase(id);
          d.root.fireTimer(id);
        }));
      },
      [&d](unsigned id) {
        auto it = d.timers.find(id);
        if (it == d.timers.end()) return;
        d.loop.cancelTimer(it->second);
        d.timers.erase(it);
      });
  // Popups cannot leave the window: the work area is the client area (no hook).
  root.setLayeredOverlaysInWindows(true);
  // Comes last because it needs the window's size to lay out Root.
  applyDpi();
}

HostWindow::~HostWindow() {
  Impl& d = *impl_;
  // First of all, so that callbacks already in the loop's queue do nothing. The loop itself must
  // outlive the window, as timers are cancelled on it next.
  d.alive.reset();
  std::erase(registry().windows, this);
  for (auto& [id, timer] : d.timers) d.loop.cancelTimer(timer);
  d.timers.clear();
  d.stopCaret();
  // The window goes without a quit: only a close of the main window ends the loop.
  if (d.nativeLost)
    d.gl.abandon();
  else
    d.gl.destroy();
  if (d.window) destroySdlWindow(d.window, d.nativeLost);
  d.window = nullptr;
  for (SDL_Cursor*& c : d.cursors)
    if (c) SDL_FreeCursor(c), c = nullptr;
  // Root is destroyed later, together with the Impl, and must not call back into it by then.
  d.root.setTimerHooks({}, {});
  d.root.setCaretBlinkHook({});
  d.root.setRedrawHook({});
}

Root& HostWindow::root() {
  return impl_->root;
}
// Zero once the SDL window has been destroyed; lookups use that to skip such windows. A window
// lost to another client keeps its id until destroyWindow.
WindowId HostWindow::id() const {
  return impl_->window ? impl_->id : 0;
}
bool HostWindow::isMainWindow() const {
  return impl_->options.mainWindow;
}
void HostWindow::setEventFilter(std::function<bool(const WindowEvent&)> filter) {
  impl_->filter = std::move(filter);
}

// An empty function takes the hit test away again, leaving neither a caption nor resize bands.
void HostWindow::setCaptionHitTest(std::function<bool(const Point&)> isCaption) {
  impl_->captionHit = std::move(isCaption);
  if (impl_->window)
    SDL_SetWindowHitTest(impl_->window, impl_->captionHit ? &Impl::hitTest : nullptr, impl_.get());
}

// Only sets a flag: handleEvent drops input for a disabled window, and frameHit reports plain
// client area.
void HostWindow::setEnabled(bool enabled) {
  impl_->enabled = enabled;
}
bool HostWindow::enabled() const {
  return impl_->enabled;
}
WindowId HostWindow::owner() const {
  return impl_->options.owner;
}
// Empty until the window has been shown in its normal state.
std::optional<PixelRect> HostWindow::normalRect() const {
  return impl_->normal;
}

HostWindow* HostWindow::find(WindowId id) {
  // Destroyed windows report id 0, so without this test a search for 0 would return one of them.
  if (id == 0) return nullptr;
  for (HostWindow* w : registry().windows)
    if (w->id() == id) return w;
  return nullptr;
}
bool HostWindow::shown() const {
  return impl_->shown;
}
// Size of the surface last painted, not of the window: zero before the first paint and again after
// applyDpi until the next one.
int HostWindow::pixelWidth() const {
  return impl_->content.width;
}
int HostWindow::pixelHeight() const {
  return impl_->content.height;
}
int HostWindow::paintCount() const {
  return impl_->paints;
}
int HostWindow::contextRebuilds() const {
  return impl_->gl.rebuilds();
}
std::optional<Rect> HostWindow::textInputRect() const {
  return impl_->textInputRect;
}
FrameHit HostWindow::frameHit(int pixelX, int pixelY) const {
  return impl_->frameHit(pixelX, pixelY);
}

void HostWindow::show() {
  Impl& d = *impl_;
  if (!d.window || d.nativeLost) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(d.window, &w, &h);
  // The size can change before the first show, for example through setUiScale. The context is then
  // made anew and its users are told to recreate their objects.
  if (!d.everShown && (w != d.createdWidth || h != d.createdHeight)) {
    d.gl.remake();
    d.contextWasRebuilt();
  }
  d.everShown = true;
  SDL_ShowWindow(d.window);
  // Set before the two calls below, since both do nothing for a window that is not shown.
  d.shown = true;
  d.trackPlacement();
  paint();  // the first EXPOSED paints again
}

// Applies the screen DPI times the UI scale to Root: 144 dpi with UI scale 1.25 gives 1.875. The
// window keeps its pixel size, so its size in dips changes; setUiScale resizes it afterwards.
void HostWindow::applyDpi() {
  Impl& d = *impl_;
  const double s = d.dpi / 96.0 * registry().uiScale;
  d.root.setScale(s);
  // The distance works out as 2 / s dips, which is two device pixels at each scale.
  d.root.setDoubleClickSettings(500, 4 * 0.5 / s);
  d.content.reset();
  d.layer.reset();
  if (!d.window) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(d.window, &w, &h);
  d.root.setSize({w / s, h / s});
}

// Draws the widgets into one surface and layered overlays into a second, then presents both. It
// runs at once; schedulePaint is the way to merge several requests.
void HostWindow::paint() {
  Impl& d = *impl_;
  if (!d.window || !d.shown) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(d.window, &w, &h);
  if (w <= 0 || h <= 0 || !d.content.ensure(w, h)) return;
  const double s = d.scale();
  Root& root = d.root;
  paintInto(d.content, s, themePalette(root.theme()).windowBackground,
            [&](Canvas& c) { root.paint(c); });
  const auto layered = root.layeredOverlays();
  const std::uint8_t* layerPixels = nullptr;
  // The overlay surface is cleared to zero, not to the window background, because it lies over the
  // content. If it cannot be allocated, the frame is presented without those overlays.
  if (!layered.empty() && d.layer.ensure(w, h)) {
    paintInto(d.layer, s, 0, [&](Canvas& c) {
      for (Widget* overlay : layered) root.renderOverlay(overlay, c);
    });
    layerPixels = d.layer.data();
  }
  const auto presented = d.gl.present(d.content.data(), d.content.stride(), layerPixels,
                                      layerPixels ? d.layer.stride() : 0, w, h, d.screenPass);
  ++d.paints;
  if (presented == GlCompositor::Presented::Rebuilt) {
    d.contextWasRebuilt();
    d.schedulePaint();  // the frame died with the old context
  }
}

void HostWindow::setScreenPass(std::function<void(int, int)> pass) {
  impl_->screenPass = std::move(pass);
}
void HostWindow::setOnContextRebuilt(std::function<void()> fn) {
  impl_->contextRebuilt = std::move(fn);
}
// Callers must check the result: it is false once the window is destroyed, and GL calls would then
// have no context of this window.
bool HostWindow::makeGlCurrent() {
  return impl_->window && impl_->gl.makeCurrent();
}

// Dropped while a paint is pending, as that presents the whole window anyway. If a composite of a
// part is already posted, it is widened to the whole.
void HostWindow::requestComposite() {
  Impl& d = *impl_;
  if (!d.window || !d.shown || d.paintPosted) return;
  d.compositeWhole = true;
  if (d.compositePosted) return;
  d.compositePosted = true;
  d.loop.post(d.guarded([&d] { d.composite(); }));
}

// Empty rectangles are ignored. While a composite is posted, the new part is merged into it, and a
// whole-window request stays whole.
void HostWindow::requestComposite(const PixelRect& changed) {
  Impl& d = *impl_;
  if (!d.window || !d.shown || d.paintPosted) return;
  if (changed.width <= 0 || changed.height <= 0) return;
  if (!d.compositePosted) {
    d.compositeWhole = false;
    d.compositeRect = changed;
    d.compositePosted = true;
    d.loop.post(d.guarded([&d] { d.composite(); }));
    return;
  }
  PixelRect& r = d.compositeRect;
  // The far edges are computed before x and y change, since they depend on the old values. Merging
  // (10, 10, 20 by 20) with (50, 5, 10 by 10) gives right 60 and bottom 30, so the result is (10,
  // 5, 50 by 25).
  const int right = std::max(r.x + r.width, changed.x + changed.width);
  const int bottom = std::max(r.y + r.height, changed.y + changed.height);
  r.x = std::min(r.x, changed.x), r.y = std::min(r.y, changed.y);
  r.width = right - r.x, r.height = bottom - r.y;
}

// Destroys the SDL window but not this object. A second call does nothing.
void HostWindow::destroyWindow() {
  Impl& d = *impl_;
  if (!d.window) return;
  // Kept because id() answers 0 by the time the Destroyed event is built.
  const WindowId id = d.id;
  d.stopCaret();
  if (d.nativeLost)
    d.gl.abandon();
  else
    d.gl.destroy();
  destroySdlWindow(d.window, d.nativeLost);
  d.window = nullptr;
  d.shown = false;
  WindowEvent destroyed;
  destroyed.kind = WindowEventKind::Destroyed;
  destroyed.window = id;
  // The filter runs with the window already gone. Returning true also keeps the main window from
  // ending the loop.
  if (d.filter && d.filter(destroyed)) return;
  if (d.options.mainWindow) d.loop.quit(0);
}

// Records that the X window has vanished. The SDL window stays until destroyWindow or the
// destructor, which use the flag to choose the teardown that sends nothing to the dead drawable.
void HostWindow::nativeWindowLost() {
  Impl& d = *impl_;
  if (!d.window || d.nativeLost) return;
  d.nativeLost = true;
  d.shown = false;  // no paint or composite reaches it
  d.stopCaret();
  // Binding the context to the dead drawable would be one more request the server refuses.
  d.gl.abandon();
}

bool HostWindow::nativeWindowGone() const {
  return impl_->nativeLost;
}

// The order matters: input to a disabled window is dropped before the filter can see it, and
// activation counts and placement are updated first so that the filter reads current values. A
// filter that returns true ends the handling.
void HostWindow::handleEvent(const WindowEvent& e) {
  Impl& d = *impl_;
  if (!d.window) return;
  const bool input = e.kind == WindowEventKind::KeyDown || e.kind == WindowEventKind::KeyUp ||
                     e.kind == WindowEventKind::Char || e.kind == WindowEventKind::MouseDown ||
                     e.kind == WindowEventKind::MouseUp || e.kind == WindowEventKind::MouseMove ||
                     e.kind == WindowEventKind::Wheel ||
                     e.kind == WindowEventKind::ImeComposition ||
                     e.kind == WindowEventKind::ImeCommit;
  if (input && !d.enabled) {
    if (e.kind == WindowEventKind::MouseDown) d.raiseOwnedDialog();
    return;
  }
  if (e.kind == WindowEventKind::Activated && e.active) ++registry().activations;
  // The window manager may hand a disabled window the focus (a click on it, or of its own accord):
  // it goes on to the dialog that holds the window.
  if (e.kind == WindowEventKind::Activated && e.active && !d.enabled) d.raiseOwnedDialog();
  switch (e.kind) {
    case WindowEventKind::Moved:
    case WindowEventKind::Resized:
    case WindowEventKind::Maximized:
    case WindowEventKind::Minimized:
    case WindowEventKind::Restored:
      d.trackPlacement();
      break;
    default:
      break;
  }
  if (d.filter && d.filter(e)) return;
  Root& root = d.root;
  const double s = d.scale();
  switch (e.kind) {
    case WindowEventKind::CloseRequested:
      destroyWindow();
      return;
    case WindowEventKind::Exposed:
      paint();
      return;
    case WindowEventKind::Resized:
      // For a resize, x and y carry the new size in pixels.
      root.setSize({e.x / s, e.y / s});
      paint();
      return;
    case WindowEventKind::Moved:
      // Overlays are placed relative to the client area, so moving or deactivating the window
      // closes them.
      root.dismissOverlays();
      return;
    case WindowEventKind::Activated:
      if (!e.active) root.dismissOverlays();
      if (e.active) d.placeImeWindow();
      return;
    case WindowEventKind::KeyDown:
      // System keys are kept from Root, though the input method is still placed anew.
      if (!e.system) root.keyDown(e.vk, e.modifiers, e.repeat);
      d.placeImeWindow();
      return;
    case WindowEventKind::KeyUp:
      if (!e.system) root.keyUp(e.vk, e.modifiers);
      return;
    case WindowEventKind::Char:
      // Nothing is dispatched for the first half of a surrogate pair; the code point follows with
      // the second.
      if (auto cp = d.surrogates.feed(e.character)) root.dispatchChar(*cp);
      d.placeImeWindow();
      return;
    case WindowEventKind::ImeComposition:
      if (root.focusedWantsTextInput()) {
        ImeComposition c;
        c.text = utf8ToUtf16(e.text);
        // The cursor is held within the text and also starts the target range. With 4 units, start
        // 1 and length 5, the range is 1 to 4, as its end is cut to the text.
        c.cursor =
            static_cast<unsigned>(std::clamp<int>(e.start, 0, static_cast<int>(c.text.size())));
        if (e.length > 0) {
          c.targetStart = c.cursor;
          c.targetEnd = std::min(c.text.size(), c.targetStart + static_cast<std::size_t>(e.length));
        }
        root.imeComposition(c);
        d.placeImeWindow();
      }
      return;
    case WindowEventKind::ImeCommit:
      if (root.focusedWantsTextInput()) {
        root.imeCommit(utf8ToUtf16(e.text));
        d.placeImeWindow();
      } else {
        // A widget without text input gets the result as characters (access keys).
        const std::u16string units = utf8ToUtf16(e.text);
        // Steps by whole code points, so a surrogate pair goes out as one character without the
        // joiner.
        for (std::size_t i = 0; i < units.size(); i += codePointLength(units, i))
          root.dispatchChar(codePointAt(units, i));
      }
      return;
    case WindowEventKind::ImeEnd:
      root.imeEnd();
      return;
    case WindowEventKind::MouseDown:
      root.mouseDown(d.dips(e.x, e.y), e.button, e.modifiers, e.time);
      d.placeImeWindow();
      return;
    case WindowEventKind::MouseUp:
      root.mouseUp(d.dips(e.x, e.y), e.button, e.modifiers);
      return;
    case WindowEventKind::MouseMove: {
      root.mouseMove(d.dips(e.x, e.y), e.modifiers);
      // Only resize bands override the widget's cursor; over the caption, Root's choice still
      // applies.
      const FrameHit band = d.frameHit(e.x, e.y);
      d.setCursor(band != FrameHit::Client && band != FrameHit::Caption
                      ? bandCursor(band)
                      : systemCursor(root.cursorKind()));
      return;
    }
    case WindowEventKind::Wheel:
      root.wheel(d.dips(e.x, e.y), e.wheel, e.modifiers);
      return;
    case WindowEventKind::MouseLeave:
      root.mouseLeave();
      return;
    default:
      return;
  }
}

// Raises the window through SDL and then also asks the window manager to activate it. Ids that SDL
// does not know are ignored and not counted.
void activateWindow(WindowId id) {
  SDL_Window* w = id ? SDL_GetWindowFromID(id) : nullptr;
  if (!w) return;
  ++registry().activationRequests;
  SDL_RaiseWindow(w);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // Source 2, a pager: the request is not subject to focus-stealing rules.
  sendWindowManagerRequest(info.info.x11.display, info.info.x11.window, "_NET_ACTIVE_WINDOW",
                           {2, CurrentTime, 0, 0, 0});
}

std::uint64_t activationSerial() {
  return registry().activations;
}

std::uint64_t activationRequests() {
  return registry().activationRequests;
}

// Compares native handles to find the toolkit id; 0 means that the X window is none of ours.
std::uint32_t windowOfX11(unsigned long xWindow) {
  for (HostWindow* w : registry().windows) {
    SDL_Window* sdl = w->id() ? SDL_GetWindowFromID(w->id()) : nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.window == xWindow)
      return w->id();
  }
  return 0;
}

void dispatchWindowEvent(const WindowEvent& event) {
  // A copy, since a handler may create or delete windows. Both loops return right after the
  // handler, so a pointer from the copy is not used once it may have become stale.
  const auto windows = registry().windows;
  // A close without a window id is meant for the program and goes to the first living main window,
  // with that window's id filled in so its filter and handler see an ordinary close.
  if (event.window == 0 && event.kind == WindowEventKind::CloseRequested) {
    for (HostWindow* w : windows)
      if (w->id() != 0 && w->isMainWindow()) {
        WindowEvent close = event;
        close.window = w->id();
        w->handleEvent(close);
        return;
      }
    return;
  }
  for (HostWindow* w : windows)
    if (w->id() != 0 && w->id() == event.window) {
      w->handleEvent(event);
      return;
    }
}

int runMessageLoop(EventLoop& loop) {
  // Installed before the loop runs, so that the first events already reach their windows.
  loop.setEventHandler(&dispatchWindowEvent);
  return loop.run();
}

double uiScale() {
  return registry().uiScale;
}

void setUiScale(double s) {
  WindowRegistry& reg = registry();
  // Written as a negated range so that NaN is refused too; values outside 0.5 to 4 leave the scale
  // as it was.
  if (!(s >= 0.5 && s <= 4.0) || s == reg.uiScale) return;
  reg.uiScale = s;
  const auto snapshot = reg.windows;
  for (HostWindow* w : snapshot) {
    // Rescaling can run callbacks that delete windows, so each pointer from the snapshot is looked
    // up in the live list before it is used.
    if (std::find(reg.windows.begin(), reg.windows.end(), w) == reg.windows.end()) continue;
    const double old = w->root().scale();
    w->applyDpi();
    const double ratio = w->root().scale() / old;
    SDL_Window* window = w->id() ? SDL_GetWindowFromID(w->id()) : nullptr;
    if (!window || ratio == 1) continue;
    const Uint32 flags = SDL_GetWindowFlags(window);
    // In these states the window manager sets the size, so only Root's scale changes.
    if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) continue;
    int x = 0, y = 0, ww = 0, wh = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &ww, &wh);
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect mon{}, work{};
    if (SDL_GetDisplayBounds(display, &mon) != 0 || SDL_GetDisplayUsableBounds(display, &work) != 0)
      continue;
    // A window that covers its whole monitor keeps its size even without the full-screen flag.
    if (x <= mon.x && y <= mon.y && x + ww >= mon.x + mon.w && y + wh >= mon.y + mon.h) continue;
    // The window grows by the ratio but not beyond the work area, which also keeps the
    // right-aligned position below from falling left of it.
    const int nw = std::min(static_cast<int>(std::lround(ww * ratio)), work.w);
    const int nh = std::min(static_cast<int>(std::lround(wh * ratio)), work.h);
    // Moves the window only as far as needed. On a work area from 0 to 1920, a window at 1000
    // growing from 800 to 1000 pixels would end at 2000, so it moves to 920; one at 500 stays.
    const int nx = work.x + work.w - nw < x ? work.x + work.w - nw : std::max(x, work.x);
    const int ny = work.y + work.h - nh < y ? work.y + work.h - nh : std::max(y, work.y);
    SDL_SetWindowSize(window, nw, nh);
    SDL_SetWindowPosition(window, nx, ny);
    // Root gets the new size now, so its layout does not wait for the resize event.
    w->root().setSize({nw / w->root().scale(), nh / w->root().scale()});
  }
}

}  // namespace lumet::ui
