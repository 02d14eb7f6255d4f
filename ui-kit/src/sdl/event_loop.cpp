#include "lumet/ui/event_loop.hpp"

#include "lumet/ui/host_window.hpp"
#include "lumet/ui/keys.hpp"
#include "lumet/ui/text.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "sdl/sdl_video.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lumet::ui {

namespace {
using Clock = std::chrono::steady_clock;

// Well-formed UTF-8 only (no overlong forms, surrogates or code points past U+10FFFF).
bool wellFormedUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      unsigned char low = 0x80, high = 0xBF;
      if (k == 1 && lead == 0xE0) low = 0xA0;
      if (k == 1 && lead == 0xED) high = 0x9F;
      if (k == 1 && lead == 0xF0) low = 0x90;
      if (k == 1 && lead == 0xF4) high = 0x8F;
      if (next < low || next > high) return false;
    }
    i += length;
  }
  return true;
}

// SDL asks the window manager to run a caption or band drag when it reads the press. Read late
// (a loaded machine), the button can be up by then: the manager, taking the pointer after the
// release, moved the window with the pointer until the next click. Such a drag is called off;
// one the release has already ended is not affected (the manager reads the release first).
void cancelDragPastItsRelease(WindowId id) {
  SDL_Window* window = SDL_GetWindowFromID(id);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window root = DefaultRootWindow(display);
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int buttons = 0;
  if (!XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &buttons) ||
      (buttons & Button1Mask) != 0)
    return;
  constexpr long kMoveResizeCancel = 11;  // _NET_WM_MOVERESIZE_CANCEL
  constexpr long kFromApplication = 1;
  sendWindowManagerRequest(display, info.info.x11.window, "_NET_WM_MOVERESIZE",
                           {rootX, rootY, kMoveResizeCancel, Button1, kFromApplication});
}
}  // namespace

struct EventLoop::Impl {
  std::uint32_t wakeEvent = 0;
  std::mutex mutex;
  std::vector<std::function<void()>> posted;  // guarded by mutex
  // Deadline order, then id order; the map doubles as the heap.
  std::map<std::pair<Clock::time_point, TimerId>, std::function<void()>> timers;
  std::map<TimerId, Clock::time_point> timerDeadlines;
  TimerId nextTimer = 1;
  std::function<void(const WindowEvent&)> handler;
  std::function<void(const std::string&)> onError;
  bool quit = false;
  std::chrono::nanoseconds busy{0};
  int quitCode = 0;
  bool imeEndPending = false;
  WindowId imeWindow = 0;
  // A composition is showing in that window: text arriving now is its result.
  WindowId composingWindow = 0;
  // SDL passed a key on while a composition showed in this window, which it does when the input
  // method has not answered it within its 300 ms; it then types the key itself, right after. The
  // input method composes the key all the same, so that text is not the composition's result.
  WindowId lateKeyWindow = 0;
  // The result of the current batch, joined from the 32-byte pieces SDL splits it into.
  std::string commitText;
  WindowId commitWindow = 0;
  // The files of a drop in progress, per window, until SDL_DROPCOMPLETE.
  std::map<WindowId, std::vector<std::string>> drops;

  void guarded(const std::function<void()>& task) {
    try {
      task();
    } catch (const std::exception& e) {
      if (onError) onError(e.what());
    } catch (...) {
      if (onError) onError("unknown exception");
    }
  }

  void deliver(const WindowEvent& e) {
    if (handler) guarded([&] { handler(e); });
  }

  void runPosted() {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex);
      batch.swap(posted);
    }
    for (auto& task : batch) guarded(task);
  }

  void runTimers() {
    const auto now = Clock::now();
    while (!timers.empty() && timers.begin()->first.first <= now) {
      auto node = timers.extract(timers.begin());
      timerDeadlines.erase(node.key().second);
      guarded(node.mapped());
    }
  }

  void flushCommit() {
    if (commitWindow == 0) return;
    WindowEvent e;
    e.kind = WindowEventKind::ImeCommit;
    e.window = commitWindow;
    e.text = std::move(commitText);
    commitText.clear();
    commitWindow = 0;
    deliver(e);
  }

  void translate(const SDL_Event& ev);
  void translateKey(const SDL_KeyboardEvent& k, bool down);
  void translateEditing(WindowId window, const char* text, int start, int length);
};

void EventLoop::Impl::translateEditing(WindowId window, const char* text, int start, int length) {
  if (text[0] == '\0') {
    // The end is delivered after the rest of the batch, so that a commit in the
    // same batch is taken as the composition's result.
    imeEndPending = true;
    imeWindow = window;
    return;
  }
  if (imeEndPending && imeWindow == window)
    imeEndPending = false;  // a new composition replaces the old
  composingWindow = window;
  WindowEvent e;
  e.kind = WindowEventKind::ImeComposition;
  e.window = window;
  e.text = text;
  // SDL counts code points; the toolkit counts UTF-16 units.
  const std::u16string units = utf8ToUtf16(e.text);
  auto toUnits = [&](int cps) {
    std::size_t i = 0;
    for (int n = 0; n < cps && i < units.size(); ++n) i += codePointLength(units, i);
    return static_cast<int>(i);
  };
  e.start = toUnits(start);
  e.length = length > 0 ? toUnits(start + length) - e.start : 0;
  deliver(e);
}

void EventLoop::Impl::translateKey(const SDL_KeyboardEvent& k, bool down) {
  WindowEvent e;
  e.kind = down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
  e.window = k.windowID;
  e.time = k.timestamp;
  const KeyCode code = lumet::ui::translateKey(k.keysym.scancode, k.keysym.sym, k.keysym.mod);
  e.vk = code.vk;
  e.scan = code.scan;
  e.extended = code.extended;
  e.e1 = code.e1;
  e.repeat = k.repeat != 0;
  e.modifiers = keyModifiers(k.keysym.mod);
  e.system = isSystemKey(code.vk, k.keysym.mod);
  deliver(e);
  // SDL sends no text for control keys and Ctrl chords: send what Windows would.
  if (down && !e.system) {
    if (auto ch = controlCharacter(code.vk, e.modifiers)) {
      WindowEvent c;
      c.kind = WindowEventKind::Char;
      c.window = k.windowID;
      c.time = k.timestamp;
      c.character = *ch;
      c.modifiers = e.modifiers;
      deliver(c);
    }
  }
}

void EventLoop::Impl::translate(const SDL_Event& ev) {
  if (ev.type != SDL_TEXTINPUT) flushCommit();
  const WindowId lateKey = std::exchange(lateKeyWindow, 0);
  WindowEvent e;
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (ev.type == SDL_KEYDOWN && composingWindow != 0 && ev.key.windowID == composingWindow &&
          !(imeEndPending && imeWindow == composingWindow))
        lateKeyWindow = composingWindow;
      translateKey(ev.key, ev.type == SDL_KEYDOWN);
      return;
    case SDL_TEXTINPUT: {
      const SDL_Keymod mod = SDL_GetModState();
      if ((mod & KMOD_LALT) && !(mod & KMOD_CTRL)) return;  // the system-character family
      const WindowId window = ev.text.windowID;
      if (lateKey != 0 && window == lateKey) return;  // the input method's key, typed by SDL
      if ((imeEndPending && window == imeWindow) ||
          (composingWindow != 0 && window == composingWindow)) {
        if (commitWindow != window) flushCommit();
        commitWindow = window;
        commitText += ev.text.text;
        return;
      }
      const std::u16string units = utf8ToUtf16(ev.text.text);
      for (std::size_t i = 0; i < units.size(); i += codePointLength(units, i)) {
        WindowEvent c;
        c.kind = WindowEventKind::Char;
        c.window = ev.text.windowID;
        c.time = ev.text.timestamp;
        c.character = codePointAt(units, i);
        deliver(c);
      }
      return;
    }
    case SDL_TEXTEDITING:
      translateEditing(ev.edit.windowID, ev.edit.text, ev.edit.start, ev.edit.length);
      return;
    case SDL_TEXTEDITING_EXT:
      // Compositions of 32 bytes or more (about ten Chinese characters) come whole in
      // a heap string that the receiver frees.
      if (ev.editExt.text)
        translateEditing(ev.editExt.windowID, ev.editExt.text, ev.editExt.start, ev.editExt.length);
      SDL_free(ev.editExt.text);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = ev.button.button;
      if (b != SDL_BUTTON_LEFT && b != SDL_BUTTON_RIGHT && b != SDL_BUTTON_MIDDLE) return;
      e.kind =
          ev.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::MouseDown : WindowEventKind::MouseUp;
      e.window = ev.button.windowID;
      e.x = ev.button.x, e.y = ev.button.y;
      e.button = b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_RIGHT ? 2 : 3;
      e.modifiers = keyModifiers(SDL_GetModState());
      e.time = ev.button.timestamp;
      deliver(e);
      return;
    }
    case SDL_MOUSEMOTION:
      e.kind = WindowEventKind::MouseMove;
      e.window = ev.motion.windowID;
      e.x = ev.motion.x, e.y = ev.motion.y;
      e.modifiers = keyModifiers(SDL_GetModState());
      e.time = ev.motion.timestamp;
      deliver(e);
      return;
    case SDL_MOUSEWHEEL:
      if (ev.wheel.preciseY == 0) return;  // horizontal wheels are ignored
      e.kind = WindowEventKind::Wheel;
      e.window = ev.wheel.windowID;
      e.wheel =
          ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.preciseY : ev.wheel.preciseY;
      e.x = ev.wheel.mouseX, e.y = ev.wheel.mouseY;
      e.modifiers = keyModifiers(SDL_GetModState());
      e.time = ev.wheel.timestamp;
      deliver(e);
      return;
    // SIGINT and SIGTERM (a logout, kill): the program closes as if its main window's
    // close button was pressed, so it ends the way it always does. Window 0 stands for the
    // main window.
    case SDL_QUIT:
      e.kind = WindowEventKind::CloseRequested;
      e.window = 0;
      e.time = ev.quit.timestamp;
      deliver(e);
      return;
    // One DropFiles per complete drop, its paths in drop order; a path that is not
    // well-formed UTF-8 arrives as an empty string.
    case SDL_DROPBEGIN:
      drops[ev.drop.windowID].clear();
      return;
    case SDL_DROPFILE: {
      std::string path = ev.drop.file ? ev.drop.file : "";
      SDL_free(ev.drop.file);
      drops[ev.drop.windowID].push_back(wellFormedUtf8(path) ? std::move(path) : std::string());
      return;
    }
    case SDL_DROPTEXT:
      SDL_free(ev.drop.file);
      return;
    case SDL_DROPCOMPLETE: {
      auto found = drops.find(ev.drop.windowID);
      if (found == drops.end()) return;
      e.kind = WindowEventKind::DropFiles;
      e.window = ev.drop.windowID;
      e.paths = std::move(found->second);
      drops.erase(found);
      if (!e.paths.empty()) deliver(e);
      return;
    }
    // Another client (xdotool windowclose, a window manager giving up on it) destroyed one
    // of our windows: SDL never says so, and a dialog thought open would keep the main
    // window disabled. It is closed as if its close control was pressed.
    case SDL_SYSWMEVENT: {
      if (!ev.syswm.msg || ev.syswm.msg->subsystem != SDL_SYSWM_X11) return;
      const XEvent& x = ev.syswm.msg->msg.x11.event;
      if (x.type != DestroyNotify || x.xdestroywindow.window != x.xdestroywindow.event) return;
      e.window = windowOfX11(x.xdestroywindow.window);
      if (e.window == 0) return;
      if (HostWindow* lost = HostWindow::find(e.window)) lost->nativeWindowLost();
      e.kind = WindowEventKind::CloseRequested;
      deliver(e);
      return;
    }
    case SDL_WINDOWEVENT: {
      e.window = ev.window.windowID;
      e.time = ev.window.timestamp;
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          e.kind = WindowEventKind::CloseRequested;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          e.kind = WindowEventKind::Activated, e.active = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (composingWindow == e.window) composingWindow = 0;
          e.kind = WindowEventKind::Activated, e.active = false;
          break;
        case SDL_WINDOWEVENT_MOVED:
          e.kind = WindowEventKind::Moved, e.x = ev.window.data1, e.y = ev.window.data2;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          e.kind = WindowEventKind::Resized, e.x = ev.window.data1, e.y = ev.window.data2;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          e.kind = WindowEventKind::Minimized;
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
          e.kind = WindowEventKind::Maximized;
          break;
        case SDL_WINDOWEVENT_RESTORED:
          e.kind = WindowEventKind::Restored;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          e.kind = WindowEventKind::MouseLeave;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          e.kind = WindowEventKind::Exposed;
          break;
        case SDL_WINDOWEVENT_HIT_TEST:
          cancelDragPastItsRelease(e.window);
          e.kind = WindowEventKind::NonClientPress;
          break;
        default:
          return;
      }
      deliver(e);
      return;
    }
    default:
      return;
  }
}

EventLoop::EventLoop() : impl_(std::make_unique<Impl>()) {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) throw std::runtime_error(SDL_GetError());
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // for windows destroyed by other clients
  impl_->wakeEvent = SDL_RegisterEvents(1);
  if (impl_->wakeEvent == static_cast<std::uint32_t>(-1))
    throw std::runtime_error("SDL has no user events left");
}

EventLoop::~EventLoop() {
  // Closures and timers still pending are dropped unrun.
  SDL_FlushEvent(impl_->wakeEvent);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void EventLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->posted.push_back(std::move(task));
  }
  SDL_Event wake{};
  wake.type = impl_->wakeEvent;
  SDL_PushEvent(&wake);  // thread-safe; one wake per post
}

EventLoop::TimerId EventLoop::startTimer(std::chrono::milliseconds delay,
                                         std::function<void()> task) {
  const TimerId id = impl_->nextTimer++;
  const auto deadline = Clock::now() + std::max(delay, std::chrono::milliseconds(0));
  impl_->timers.emplace(std::make_pair(deadline, id), std::move(task));
  impl_->timerDeadlines.emplace(id, deadline);
  return id;
}

bool EventLoop::cancelTimer(TimerId id) {
  auto it = impl_->timerDeadlines.find(id);
  if (it == impl_->timerDeadlines.end()) return false;
  impl_->timers.erase(std::make_pair(it->second, id));
  impl_->timerDeadlines.erase(it);
  return true;
}

void EventLoop::setEventHandler(std::function<void(const WindowEvent&)> handler) {
  impl_->handler = std::move(handler);
}

void EventLoop::setErrorHandler(std::function<void(const std::string&)> handler) {
  impl_->onError = std::move(handler);
}

void EventLoop::step(std::chrono::milliseconds timeout) {
  auto wait = timeout;
  if (!impl_->timers.empty()) {
    const auto untilTimer = std::chrono::ceil<std::chrono::milliseconds>(
        impl_->timers.begin()->first.first - Clock::now());
    wait = std::clamp(untilTimer, std::chrono::milliseconds(0), timeout);
  }
  SDL_Event ev;
  bool woken = false;
  int got = SDL_WaitEventTimeout(&ev, static_cast<int>(wait.count()));
  const auto awake = Clock::now();
  while (got) {
    if (ev.type == impl_->wakeEvent) {
      woken = true;
    } else {
      impl_->translate(ev);
    }
    got = SDL_PollEvent(&ev);
  }
  impl_->flushCommit();
  if (impl_->imeEndPending) {
    impl_->imeEndPending = false;
    if (impl_->composingWindow == impl_->imeWindow) impl_->composingWindow = 0;
    WindowEvent end;
    end.kind = WindowEventKind::ImeEnd;
    end.window = impl_->imeWindow;
    impl_->deliver(end);
  }
  // Posts may arrive without their wake event having been seen yet; the swap takes
  // whatever is queued now, and later posts wait for the next batch.
  (void)woken;
  impl_->runPosted();
  impl_->runTimers();
  impl_->busy += Clock::now() - awake;
}

int EventLoop::run() {
  while (!impl_->quit) step(std::chrono::milliseconds(1000));
  return impl_->quitCode;
}

void EventLoop::runUntil(const bool& done) {
  while (!done && !impl_->quit) step(std::chrono::milliseconds(1000));
}

void EventLoop::quit(int code) {
  if (impl_->quit) return;
  impl_->quit = true;
  impl_->quitCode = code;
}

bool EventLoop::quitRequested() const {
  return impl_->quit;
}
int EventLoop::quitCode() const {
  return impl_->quitCode;
}
std::chrono::nanoseconds EventLoop::busyTime() const {
  return impl_->busy;
}

}  // namespace lumet::ui
