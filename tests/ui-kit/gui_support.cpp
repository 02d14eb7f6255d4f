#include "gui_support.hpp"

#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <cstring>
#include <csignal>
#include <cstdlib>

extern char** environ;

namespace velbra::uitest {

using namespace std::chrono_literals;

namespace {

bool pointerLookFailed = false;

Window xWindow(lumet::ui::WindowId id) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* w = SDL_GetWindowFromID(id);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

Display* xDisplay(lumet::ui::WindowId id) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* w = SDL_GetWindowFromID(id);
  if (!w || !SDL_GetWindowWMInfo(w, &info)) return nullptr;
  return info.info.x11.display;
}

std::string px(double v) {
  return std::to_string(static_cast<int>(std::lround(v)));
}

}  // namespace

bool writePng(const Image& img, const std::string& file) {
  std::vector<std::uint8_t> copy = img.bgra;
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      copy.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(img.width), static_cast<int>(img.height),
      static_cast<int>(img.width * 4));
  const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

bool pumpUntil(lumet::ui::EventLoop& loop, const std::function<bool()>& done,
               std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    loop.step(10ms);
  }
  return true;
}

namespace {

int ignoreXError(Display*, XErrorEvent*) {
  pointerLookFailed = true;
  return 0;
}

// The screen point a `mousemove` (its options, then x and y) goes to; nothing when the
// arguments are not of that plain form or the window is gone.
std::optional<std::pair<int, int>> moveTarget(Display* d, const std::vector<std::string>& args,
                                              std::size_t at, std::size_t& sync) {
  Window window = None;
  for (; at < args.size() && args[at].rfind("--", 0) == 0; ++at) {
    if (args[at] == "--sync") {
      sync = at;
    } else if (args[at] == "--window" && at + 1 < args.size()) {
      window = std::strtoul(args[++at].c_str(), nullptr, 10);
    } else {
      return std::nullopt;  // --screen, --polar, ...: left to xdotool
    }
  }
  if (at + 1 >= args.size()) return std::nullopt;
  char* end = nullptr;
  const long x = std::strtol(args[at].c_str(), &end, 10);
  if (*end != '\0' || args[at].empty()) return std::nullopt;
  const long y = std::strtol(args[at + 1].c_str(), &end, 10);
  if (*end != '\0' || args[at + 1].empty()) return std::nullopt;
  if (window == None) return std::pair{int(x), int(y)};
  int rx = 0, ry = 0;
  Window child = None;
  if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), int(x), int(y), &rx, &ry, &child))
    return std::nullopt;
  return std::pair{rx, ry};
}

}  // namespace

std::vector<std::string> withoutIdleMoveSync(std::vector<std::string> args) {
  std::size_t at = 0;
  if (at < args.size() && args[at] == "xdotool") ++at;
  if (at >= args.size() || args[at] != "mousemove") return args;
  static Display* d = XOpenDisplay(nullptr);
  if (!d) return args;
  // The process's error handler (SDL's, or none) would end the program for a window gone.
  pointerLookFailed = false;
  const auto old = XSetErrorHandler(ignoreXError);
  std::size_t sync = 0;
  const auto target = moveTarget(d, args, at + 1, sync);
  Window root = None, child = None;
  int px = -1, py = -1, wx = 0, wy = 0;
  unsigned int mask = 0;
  const bool queried =
      target && sync != 0 &&
      XQueryPointer(d, DefaultRootWindow(d), &root, &child, &px, &py, &wx, &wy, &mask);
  XSync(d, False);
  XSetErrorHandler(old);
  if (queried && !pointerLookFailed && std::pair{px, py} == *target)
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(sync));
  return args;
}

bool xdotool(lumet::ui::EventLoop& loop, std::vector<std::string> args) {
  args = withoutIdleMoveSync(std::move(args));
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (!pumpUntil(loop, [&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  for (int i = 0; i < 5; ++i) loop.step(10ms);  // let the events it caused arrive
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// A grab of our own on the root, let go at once: its answer says whether another client holds
// the pointer. Empty without a display.
std::optional<int> tryPointerGrab() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  const int result = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (result == GrabSuccess) XUngrabPointer(display, CurrentTime);
  XCloseDisplay(display);
  return result;
}

}  // namespace

bool pointerFree() {
  return tryPointerGrab() == GrabSuccess;
}

bool pointerGrabbed() {
  return tryPointerGrab() == AlreadyGrabbed;
}

bool handledSoFar(lumet::ui::EventLoop& loop) {
  // A task posted by a task runs in a later batch: the marker posts itself again behind each
  // batch, so that what runs from posts some levels deep has run before it ends.
  // Shared, so that a marker still queued when the wait gives up touches nothing gone.
  struct Marker {
    lumet::ui::EventLoop& loop;
    int left = 8;
    void run(const std::shared_ptr<Marker>& self) {
      if (--left > 0) loop.post([self] { self->run(self); });
    }
  };
  auto marker = std::make_shared<Marker>(Marker{loop});
  loop.post([marker] { marker->run(marker); });
  return pumpUntil(loop, [&marker] { return marker->left == 0; });
}

std::string xWindowName(lumet::ui::WindowId id) {
  return std::to_string(xWindow(id));
}

bool viewable(lumet::ui::WindowId id) {
  Display* d = xDisplay(id);
  XWindowAttributes a{};
  return d && XGetWindowAttributes(d, xWindow(id), &a) && a.map_state == IsViewable;
}

namespace {

// A channel of a TrueColor pixel, scaled to 8 bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

}  // namespace

Image xWindowImage(Display* d, unsigned long w) {
  Image out;
  XWindowAttributes a{};
  if (!d || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return out;
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!img) return out;
  out.width = static_cast<std::uint32_t>(a.width);
  out.height = static_cast<std::uint32_t>(a.height);
  out.bgra.resize(std::size_t(out.width) * out.height * 4);
  const bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst &&
                      img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                      img->blue_mask == 0xFF;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::uint8_t* row = &out.bgra[std::size_t(y) * out.width * 4];
    if (direct) {
      std::memcpy(row, img->data + std::size_t(y) * img->bytes_per_line,
                  std::size_t(out.width) * 4);
      for (std::uint32_t x = 0; x < out.width; ++x) row[x * 4 + 3] = 0xFF;
      continue;
    }
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
      std::uint8_t* q = row + x * 4;
      q[0] = channel(p, img->blue_mask), q[1] = channel(p, img->green_mask),
      q[2] = channel(p, img->red_mask);
      q[3] = 0xFF;
    }
  }
  XDestroyImage(img);
  return out;
}

Image screenshot(lumet::ui::WindowId id) {
  return xWindowImage(xDisplay(id), xWindow(id));
}

namespace {

bool updatingGoldens() {
  const char* update = std::getenv("VELBRA_UPDATE_GOLDEN");
  return update && std::string(update) == "1";
}

std::string goldenFile(const std::string& name) {
  return std::string(VELBRA_UI_GOLDEN_DIR) + "/" + name;
}

}  // namespace

bool matchesGolden(const Image& shot, const std::string& name) {
  if (updatingGoldens()) return true;
  const auto golden = readPng(goldenFile(name));
  return golden && differingPixels(shot, *golden) == 0;
}

void expectMatchesGolden(const Image& shot, const std::string& name) {
  const std::string file = goldenFile(name);
  if (updatingGoldens()) {
    ASSERT_TRUE(writePng(shot, file));
    return;
  }
  const auto golden = readPng(file);
  ASSERT_TRUE(golden) << "missing golden " << file;
  ASSERT_EQ(golden->width, shot.width) << name;
  ASSERT_EQ(golden->height, shot.height) << name;
  const std::size_t off = differingPixels(shot, *golden);
  if (off) writePng(shot, "/tmp/" + name);
  EXPECT_EQ(off, 0u) << name << " differs; this run's picture is in /tmp/" << name;
}

bool pointAt(lumet::ui::EventLoop& loop, lumet::ui::HostWindow& w, lumet::ui::Point p, bool click) {
  const double s = w.root().scale();
  std::vector<std::string> args = {"mousemove",         "--sync",    "--window",
                                   xWindowName(w.id()), px(p.x * s), px(p.y * s)};
  if (click) args.insert(args.end(), {"click", "1"});
  return xdotool(loop, args);
}

bool parkPointer(lumet::ui::EventLoop& loop) {
  return xdotool(loop, {"mousemove", "--sync", "1270", "790"});
}

bool repainted(lumet::ui::EventLoop& loop, lumet::ui::HostWindow& w) {
  const int paints = w.paintCount();
  w.root().requestRedraw();
  return pumpUntil(loop, [&] { return w.paintCount() > paints; });
}

namespace {

bool redirectRefused = false;

int noteRedirectRefused(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) redirectRefused = true;
  return 0;
}

}  // namespace

struct HeldWindowManager::Impl {
  Display* display = nullptr;
  bool ok = false;
  std::mutex mutex;  // the display, held and holding
  std::vector<XConfigureRequestEvent> held;
  bool holding = true;
  bool letThroughAtMap = false;
  std::atomic<bool> stop{false};
  std::thread thread;

  void serve() {
    while (!stop) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 10);
      const std::lock_guard<std::mutex> lock(mutex);
      while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MapRequest) {
          if (letThroughAtMap) {
            const Window w = e.xmaprequest.window;
            for (const auto& r : held)
              if (r.window == w) configure(r);
            std::erase_if(held, [w](const XConfigureRequestEvent& r) { return r.window == w; });
          }
          XMapWindow(display, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
          if (holding)
            held.push_back(e.xconfigurerequest);
          else
            configure(e.xconfigurerequest);
        }
      }
      XFlush(display);
    }
  }

  void configure(const XConfigureRequestEvent& r) {
    XWindowChanges c{};
    c.x = r.x, c.y = r.y, c.width = r.width, c.height = r.height;
    c.border_width = r.border_width, c.sibling = r.above, c.stack_mode = r.detail;
    XConfigureWindow(display, r.window, static_cast<unsigned>(r.value_mask), &c);
  }
};

HeldWindowManager::HeldWindowManager(bool letThroughAtMap) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.letThroughAtMap = letThroughAtMap;
  d.display = XOpenDisplay(nullptr);
  if (!d.display) return;
  // Only one client may redirect the root's children: another window manager refuses it.
  redirectRefused = false;
  const auto old = XSetErrorHandler(noteRedirectRefused);
  XSelectInput(d.display, DefaultRootWindow(d.display), SubstructureRedirectMask);
  XSync(d.display, False);
  XSetErrorHandler(old);
  d.ok = !redirectRefused;
  if (d.ok) d.thread = std::thread([&d] { d.serve(); });
}

HeldWindowManager::~HeldWindowManager() {
  Impl& d = *impl_;
  d.stop = true;
  if (d.thread.joinable()) d.thread.join();
  if (!d.display) return;
  release();
  XCloseDisplay(d.display);
}

bool HeldWindowManager::ok() const {
  return impl_->ok;
}

int HeldWindowManager::heldRequests() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return static_cast<int>(impl_->held.size());
}

void HeldWindowManager::release() {
  Impl& d = *impl_;
  const std::lock_guard<std::mutex> lock(d.mutex);
  d.holding = false;
  for (const auto& r : d.held) d.configure(r);
  d.held.clear();
  XSync(d.display, False);
}

}  // namespace velbra::uitest
