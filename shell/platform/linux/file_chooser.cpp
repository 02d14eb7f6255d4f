#include "velbra/shell/platform/file_chooser.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "linux/child_process.hpp"
#include "linux/modal_owner.hpp"
#include "linux/window_moves.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/host_window.hpp"
#include "velbra/shell/platform/text.hpp"

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

namespace velbra::win32::platform {

namespace {

std::uint64_t x11WindowOf(lumet::ui::HostWindow* window, Display** display = nullptr) {
  if (window == nullptr) return 0;
  const auto x = xWindowOf(window->id());
  if (!x) return 0;
  if (display != nullptr) *display = x->display;
  return static_cast<std::uint64_t>(x->window);
}

// The windows a 32-bit list property of `window` holds (_NET_CLIENT_LIST and the like).
std::vector<Window> windowList(Display* display, Window window, const char* property) {
  std::vector<Window> windows;
  const Atom name = XInternAtom(display, property, True);
  if (name == None) return windows;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, name, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    windows.assign(ids, ids + count);
  }
  if (data != nullptr) XFree(data);
  return windows;
}

// The process a window says it belongs to (_NET_WM_PID); 0 when it does not say.
long processOfWindow(Display* display, Window window) {
  const Atom name = XInternAtom(display, "_NET_WM_PID", True);
  if (name == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, name, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32 && count == 1)
    pid = static_cast<long>(*reinterpret_cast<const unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return pid;
}

// zenity's --attach does not make GTK's chooser transient for the owner (zenity 3.44 sets the
// hint before GTK maps the window, which then goes without it), so a click on the owner put it
// over the dialog, and the disabled owner looked frozen. The hint is set from here once the
// chooser's window exists: the window manager then keeps it above the owner.
bool makeTransientFor(Display* display, Window owner, long pid) {
  const Window root = DefaultRootWindow(display);
  std::vector<Window> candidates = windowList(display, root, "_NET_CLIENT_LIST");
  if (candidates.empty()) {
    // Without a window manager the top-level windows are the root's children.
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0 && children) {
      candidates.assign(children, children + count);
      XFree(children);
    }
  }
  bool found = false;
  for (const Window w : candidates) {
    if (w == owner || processOfWindow(display, w) != pid) continue;
    XSetTransientForHint(display, w, owner);
    found = true;
  }
  if (found) XFlush(display);
  return found;
}

std::optional<std::string> chosenPath(const process::RunResult& run) {
  if (run.startError != 0 || run.exitStatus != 0) return std::nullopt;
  std::string text = run.output;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty() || text.front() != '/' || text.find('\n') != std::string::npos)
    return std::nullopt;
  if (!isValidUtf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::string caseFoldedPattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) != 0 && u < 0x80) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

std::vector<std::string> fileChooserArguments(const FileChooserRequest& request,
                                              std::uint64_t ownerXid) {
  std::vector<std::string> args = {"--file-selection", "--modal", "--title=" + request.title};
  if (ownerXid != 0) args.push_back("--attach=" + std::to_string(ownerXid));
  if (request.kind == FileChooserKind::Folder) args.emplace_back("--directory");
  if (request.kind == FileChooserKind::Save) {
    args.emplace_back("--save");
    args.emplace_back("--confirm-overwrite");
  }
  const bool save = request.kind == FileChooserKind::Save;
  if (request.startFolder && !request.startFolder->empty()) {
    std::string name = *request.startFolder;
    if (name.back() != '/') name += '/';
    if (save && request.defaultName) name += *request.defaultName;
    args.push_back("--filename=" + name);
  } else if (save && request.defaultName) {
    args.push_back("--filename=" + *request.defaultName);
  }
  if (request.kind != FileChooserKind::Folder) {
    for (const FileChooserFilter& filter : request.filters) {
      if (filter.extensions.empty()) continue;
      std::string patterns;
      for (const std::string& extension : filter.extensions) {
        if (!patterns.empty()) patterns += ' ';
        patterns += caseFoldedPattern(extension);
      }
      args.push_back("--file-filter=" + filter.name + " | " + patterns);
    }
  }
  return args;
}

FileChooserResult runFileChooser(const FileChooserRequest& request, const FileChooserOwner& owner) {
  std::vector<std::string> argv = {"zenity"};
  for (std::string& arg : fileChooserArguments(request, x11WindowOf(owner.window))) {
    argv.push_back(std::move(arg));
  }
  if (owner.loop == nullptr) {
    const process::RunResult run = process::runToEnd(argv);
    return {chosenPath(run), run.startError};
  }
  // zenity runs on a waiting thread; its end is posted to the loop, which keeps every other
  // window alive meanwhile. The owner takes no input until then.
  auto run = std::make_shared<process::RunResult>();
  auto done = std::make_shared<bool>(false);
  const lumet::ui::WindowId held = owner.window != nullptr ? owner.window->id() : 0;
  if (owner.window != nullptr) holdWindowDisabled(*owner.window);
  lumet::ui::EventLoop& loop = *owner.loop;
  // Once zenity runs, its window is looked for until it appears (GTK maps it a moment later).
  Display* display = nullptr;
  const Window ownerXid = static_cast<Window>(x11WindowOf(owner.window, &display));
  auto child = std::make_shared<long>(0);
  auto poll = std::make_shared<lumet::ui::EventLoop::TimerId>(0);
  auto look = std::make_shared<std::function<void()>>();
  *look = [&loop, display, ownerXid, child, poll, done, self = std::weak_ptr(look)] {
    *poll = 0;
    if (*done || *child == 0) return;
    if (makeTransientFor(display, ownerXid, *child)) return;
    if (const auto again = self.lock())
      *poll = loop.startTimer(std::chrono::milliseconds(50), *again);
  };
  // A quit request (SIGINT, SIGTERM, the main window's close) ends the nested loop with zenity
  // still open: it is ended too, else the join below keeps the program from its saves and its end
  // until someone answers a chooser whose owner is gone. Whichever of the two sides comes second
  // sees the other's mark, so zenity is ended even when it starts after the quit. It is held as a
  // pidfd: once reaped, its number could name another process.
  auto zenity = std::make_shared<std::atomic<int>>(-1);
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  const bool lookForWindow = display != nullptr && ownerXid != 0;
  std::function<void(int)> started = [&loop, child, look, zenity, abandoned,
                                      lookForWindow](int pid) {
    const int fd = pidfd_open(pid, 0);
    zenity->store(fd);
    if (abandoned->load()) {
      if (fd >= 0) pidfd_send_signal(fd, SIGTERM, nullptr, 0);
      return;
    }
    if (lookForWindow)
      loop.post([child, look, pid] {
        *child = pid;
        (*look)();
      });
  };
  std::thread waiter([argv, run, done, started, &loop] {
    *run = process::runToEnd(argv, started);
    loop.post([done] { *done = true; });
  });
  loop.runUntil(*done);
  if (!*done) {
    abandoned->store(true);
    if (const int fd = zenity->load(); fd >= 0) pidfd_send_signal(fd, SIGTERM, nullptr, 0);
  }
  waiter.join();
  if (const int fd = zenity->load(); fd >= 0) ::close(fd);
  if (*poll != 0) loop.cancelTimer(*poll);
  releaseWindowDisabled(held);
  return {chosenPath(*run), run->startError};
}

}  // namespace velbra::win32::platform
