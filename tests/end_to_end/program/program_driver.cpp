#include "program_driver.hpp"

#include "gui_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velbra::programtest {

namespace fs = std::filesystem;

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::atomic<int> nextFolder{0};

fs::path newTemporaryFolder(const std::string& prefix) {
  const fs::path dir = fs::temp_directory_path() /
                       (prefix + std::to_string(getpid()) + "-" + std::to_string(nextFolder++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  std::vector<std::string> args = uitest::withoutIdleMoveSync(argv);
  auto ptrs = pointers(args);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, ptrs[0], &actions, nullptr, ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (failed != 0) {
    close(pipeFds[0]);
    return result;
  }
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

UserHome::UserHome() : root_(newTemporaryFolder("velbra-user-")) {
  fs::create_directories(root_ / "home");
  fs::create_directories(root_ / "data");
  fs::create_directories(root_ / "config");
}

UserHome::~UserHome() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::vector<std::string> UserHome::environment(const EnvChanges& changes) const {
  EnvChanges all = {{"HOME", (root_ / "home").string()},
                    {"XDG_DATA_HOME", (root_ / "data").string()},
                    {"XDG_CONFIG_HOME", (root_ / "config").string()},
                    {"LIBGL_ALWAYS_SOFTWARE", "1"},
                    {"SDL_VIDEODRIVER", "x11"}};
  // The program keeps every other sanitizer check; its exit skips the leak scan, whose tracer
  // (ptrace over the program's thirty-odd threads) crashed now and then on exit. The shell's
  // parts are leak-checked by their own test programs.
  const char* asan = std::getenv("ASAN_OPTIONS");
  all["ASAN_OPTIONS"] =
      std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  for (const auto& [k, v] : changes) all[k] = v;
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!all.count(name)) out.push_back(entry);
  }
  for (const auto& [k, v] : all)
    if (v) out.push_back(k + "=" + *v);
  return out;
}

ProgramProcess::ProgramProcess(const UserHome& home, const std::vector<std::string>& arguments,
                               const fs::path& workingFolder, const EnvChanges& changes,
                               const fs::path& program)
    : errorFile_(home.root() / ("stderr-" + std::to_string(nextFolder++) + ".txt")) {
  std::vector<std::string> args = {program.empty() ? std::string(VELBRA_PROGRAM)
                                                   : program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  auto argPtrs = pointers(args);
  std::vector<std::string> env = home.environment(changes);
  auto envPtrs = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  // The program starts with the signals a terminal gives it. A test run from a script's background
  // job has SIGINT ignored, the child inherits that, and SDL leaves an ignored SIGINT alone: the
  // interrupt a case sends would never reach the program.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t every, none;
  sigfillset(&every);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &every);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (posix_spawn(&pid_, argPtrs[0], &actions, &attributes, argPtrs.data(), envPtrs.data()) != 0)
    pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0 && !exitCode_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

bool ProgramProcess::running() {
  if (pid_ <= 0 || exitCode_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

std::optional<int> ProgramProcess::waitForExit(std::chrono::milliseconds limit) {
  waitUntil([this] { return !running(); }, limit);
  return exitCode_;
}

std::string ProgramProcess::signalState() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line, state;
  while (std::getline(in, line))
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0 ||
        line.rfind("SigCgt:", 0) == 0)
      state += (state.empty() ? "" : ", ") + line;
  return state;
}

std::string ProgramProcess::errorOutput() const {
  return readAll(errorFile_);
}

std::optional<std::string> ProgramProcess::waitForWindow(const std::string& title) {
  std::optional<std::string> found;
  waitUntil([&] {
    if (!running()) return true;
    found = windowOfProcess(pid_, title);
    return found.has_value();
  });
  return found;
}

namespace {

// The driver's own X connection, opened once, for the screenshots and the look-ups of windows.
// A window the program closes can go between a listing and a look at it (or a picture may reach
// past the screen's edge): that look fails and the window counts as gone. xdotool and xprop
// printed "X Error of failed request: BadWindow" for it into the entry's log and stopped.
int xErrors = 0;
int countXError(Display*, XErrorEvent*) {
  ++xErrors;
  return 0;
}
Display* ownDisplay() {
  static Display* display = [] {
    XSetErrorHandler(countXError);
    return XOpenDisplay(nullptr);
  }();
  return display;
}

// A property of the window as bytes; nothing when it has none or is gone.
std::optional<std::string> property(Display* d, Window w, const char* name, Atom type) {
  xErrors = 0;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 16, False, type,
                                        &actual, &format, &count, &after, &data);
  std::optional<std::string> out;
  if (status == Success && xErrors == 0 && actual != None && data != nullptr)
    out.emplace(reinterpret_cast<const char*>(data),
                count * (format == 32 ? sizeof(long) : format / 8));
  if (data != nullptr) XFree(data);
  return out;
}

// Its title as xdotool's getwindowname reads it: the UTF-8 _NET_WM_NAME (SDL fills the legacy
// WM_NAME with undecoded bytes for a title that is not ASCII), else WM_NAME.
std::optional<std::string> titleOf(Display* d, Window w) {
  if (auto name = property(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False))) return name;
  return property(d, w, "WM_NAME", AnyPropertyType);
}

// Every viewable window of the tree under `w` (as xdotool's search --onlyvisible walks it),
// the ones gone meanwhile left out.
void viewableWindows(Display* d, Window w, std::vector<Window>& out) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  xErrors = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count) || xErrors != 0) return;
  const std::vector<Window> list(children, children + count);
  if (children != nullptr) XFree(children);
  for (const Window child : list) {
    XWindowAttributes attributes;
    xErrors = 0;
    if (!XGetWindowAttributes(d, child, &attributes) || xErrors != 0) continue;
    if (attributes.map_state != IsViewable) continue;
    out.push_back(child);
    viewableWindows(d, child, out);
  }
}

// The visible windows titled `title` of the process `pid` (any process when 0), as decimal ids.
std::vector<std::string> visibleTitled(const std::string& title, pid_t pid) {
  std::vector<std::string> out;
  Display* d = ownDisplay();
  if (!d) return out;
  std::vector<Window> windows;
  viewableWindows(d, DefaultRootWindow(d), windows);
  for (const Window w : windows) {
    if (pid > 0) {
      const auto owner = property(d, w, "_NET_WM_PID", XA_CARDINAL);
      if (!owner || owner->size() < sizeof(long) ||
          *reinterpret_cast<const long*>(owner->data()) != pid)
        continue;
    }
    if (titleOf(d, w) == title) out.push_back(std::to_string(w));
  }
  return out;
}

}  // namespace

std::vector<std::string> windowsTitled(const std::string& title) {
  return visibleTitled(title, 0);
}

std::optional<std::string> windowOfProcess(pid_t pid, const std::string& title) {
  const auto found = visibleTitled(title, pid);
  if (found.empty()) return std::nullopt;
  return found.front();
}

namespace {

bool exists(const std::string& window) {
  Display* d = ownDisplay();
  XWindowAttributes attributes;
  xErrors = 0;
  return d && XGetWindowAttributes(d, std::strtoul(window.c_str(), nullptr, 10), &attributes) &&
         xErrors == 0;
}

// The window read straight from the server: the tests poll pictures many times a second, and an
// ImageMagick process with a PNG written and read back for each was a tenth of such an entry's
// CPU time.
std::optional<uitest::Image> readWindow(const std::string& window) {
  Display* d = ownDisplay();
  if (!d) return std::nullopt;
  xErrors = 0;
  uitest::Image image = uitest::xWindowImage(d, std::strtoul(window.c_str(), nullptr, 10));
  if (xErrors || image.width == 0) return std::nullopt;
  return image;
}

}  // namespace

uitest::Image screenshot(const std::string& window) {
  // Pictures compared one after another (a settled picture is two alike) keep the pace they had
  // through ImageMagick, a fifth of a second apart: closer, a picture a busy program was still
  // changing passed for settled.
  static std::chrono::steady_clock::time_point last;
  const auto due = last + std::chrono::milliseconds(200);
  if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
  last = std::chrono::steady_clock::now();
  if (auto image = readWindow(window)) return std::move(*image);
  if (!exists(window)) return {};
  // A window the server will not hand over whole (one reaching past the screen's edge) is left
  // to ImageMagick's import.
  const fs::path file =
      fs::temp_directory_path() / ("velbra-shot-" + std::to_string(getpid()) + ".png");
  if (runCommand({"import", "-window", window, "png:" + file.string()}).status != 0) return {};
  auto image = uitest::readPng(file);
  fs::remove(file);
  return image ? *image : uitest::Image{};
}

namespace {

// The window ids (as decimal numbers) in what xprop prints of a WINDOW property.
std::vector<std::string> windowIdsIn(const std::string& text) {
  std::vector<std::string> ids;
  const std::size_t hash = text.find('#');
  if (hash == std::string::npos) return ids;
  std::istringstream in(text.substr(hash + 1));
  for (std::string token; in >> token;) {
    if (!token.empty() && token.back() == ',') token.pop_back();
    if (token.rfind("0x", 0) != 0) continue;
    ids.push_back(std::to_string(std::stoul(token, nullptr, 16)));
  }
  return ids;
}

}  // namespace

std::vector<std::string> stackingOrder() {
  return windowIdsIn(runCommand({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}).output);
}

std::string activeWindow() {
  const auto ids = windowIdsIn(runCommand({"xprop", "-root", "_NET_ACTIVE_WINDOW"}).output);
  return ids.empty() ? std::string() : ids.front();
}

std::string transientFor(const std::string& window) {
  Display* d = ownDisplay();
  if (!d) return {};
  Window owner = None;
  xErrors = 0;
  if (!XGetTransientForHint(d, std::strtoul(window.c_str(), nullptr, 10), &owner) || xErrors != 0 ||
      owner == None)
    return {};
  return std::to_string(owner);
}

bool clickAt(const std::string& window, int x, int y) {
  if (runCommand({"xdotool", "windowactivate", "--sync", window}).status != 0) return false;
  return runCommand({"xdotool", "mousemove", "--window", window, "--sync", std::to_string(x),
                     std::to_string(y), "click", "1"})
             .status == 0;
}

bool holdsFocus(const std::string& window) {
  Display* d = ownDisplay();
  if (!d) return false;
  const Window target = std::strtoul(window.c_str(), nullptr, 10);
  Window focus = None;
  int revert = 0;
  xErrors = 0;
  XGetInputFocus(d, &focus, &revert);
  for (Window w = focus; w != None && w != PointerRoot && xErrors == 0;) {
    if (w == target) return true;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
    if (children != nullptr) XFree(children);
    if (parent == root) return false;
    w = parent;
  }
  return false;
}

namespace {

// More of the window changed than a caret's blink or a hover's shade does: a key's effect.
constexpr std::size_t kKeyEffectPixels = 40;

bool keyEffectSeen(const uitest::Image& before, const uitest::Image& after) {
  return after.width != before.width || after.height != before.height ||
         differingPixels(after, before) > kKeyEffectPixels;
}

}  // namespace

bool focusWindow(const std::string& window) {
  if (runCommand({"xdotool", "windowactivate", "--sync", window}).status != 0) return false;
  return waitUntil([&] { return holdsFocus(window); });
}

bool pressKeys(const std::string& window, const std::vector<std::string>& keys) {
  if (!focusWindow(window)) return false;
  for (const std::string& k : keys)
    if (runCommand({"xdotool", "key", k}).status != 0) return false;
  return true;
}

bool pressKeysSeen(const std::string& window, const std::vector<std::string>& keys) {
  if (!focusWindow(window)) return false;
  uitest::Image before = settledShot(window);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (runCommand({"xdotool", "key", keys[i]}).status != 0) return false;
    if (i + 1 == keys.size()) break;
    const uitest::Image after =
        settledShot(window, [&](const uitest::Image& s) { return keyEffectSeen(before, s); });
    if (!keyEffectSeen(before, after)) return false;
    before = after;
  }
  return true;
}

bool closeWindow(const std::string& window) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", std::strtoul(window.c_str(), nullptr, 10));
  return runCommand({"wmctrl", "-i", "-c", hex}).status == 0;
}

bool moveWindow(const std::string& window, int x, int y) {
  return runCommand(
             {"xdotool", "windowmove", "--sync", window, std::to_string(x), std::to_string(y)})
             .status == 0;
}

std::optional<WindowGeometry> windowGeometry(const std::string& window) {
  const CommandResult r = runCommand({"xdotool", "getwindowgeometry", "--shell", window});
  if (r.status != 0) return std::nullopt;
  WindowGeometry g;
  for (const std::string& line : lines(r.output)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

void parkPointer() {
  runCommand({"xdotool", "mousemove", "--sync", "0", "0"});
}

std::optional<double> recordOutputLevel(double seconds) {
  const std::string sink = trimmed(runCommand({"pactl", "get-default-sink"}).output);
  if (sink.empty()) return std::nullopt;
  const fs::path file =
      fs::temp_directory_path() / ("velbra-rec-" + std::to_string(getpid()) + ".raw");
  char limit[32];
  std::snprintf(limit, sizeof limit, "%.1f", seconds);
  const CommandResult r =
      runCommand({"timeout", limit, "parec", "-d", sink + ".monitor", "--format=s16le",
                  "--channels=1", "--rate=48000", "--file-format=raw", file.string()});
  (void)r;  // timeout ends parec by design
  const std::string bytes = readAll(file);
  fs::remove(file);
  const std::size_t count = bytes.size() / 2;
  if (count == 0) return 0.0;
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::int16_t v;
    std::memcpy(&v, bytes.data() + i * 2, 2);
    sum += double(v) * v;
  }
  return std::sqrt(sum / count);
}

uitest::Image crop(const uitest::Image& image, std::uint32_t x, std::uint32_t y,
                   std::uint32_t width, std::uint32_t height) {
  uitest::Image out;
  if (x + width > image.width || y + height > image.height) return out;
  out.width = width;
  out.height = height;
  out.bgra.resize(std::size_t(width) * height * 4);
  for (std::uint32_t row = 0; row < height; ++row)
    std::memcpy(&out.bgra[std::size_t(row) * width * 4],
                &image.bgra[(std::size_t(y + row) * image.width + x) * 4], std::size_t(width) * 4);
  return out;
}

uitest::Image settledShot(const std::string& window,
                          const std::function<bool(const uitest::Image&)>& good,
                          std::chrono::milliseconds limit) {
  uitest::Image last, shot;
  waitUntil(
      [&] {
        shot = screenshot(window);
        const bool settled =
            shot.width > 0 && differingPixels(shot, last) == 0 && (!good || good(shot));
        last = shot;
        return settled;
      },
      limit);
  return shot;
}

bool blankPart(const uitest::Image& shot, std::uint32_t x, std::uint32_t y, std::uint32_t width,
               std::uint32_t height) {
  if (shot.width < x + width || shot.height < y + height) return false;
  const uitest::Image part = crop(shot, x, y, width, height);
  for (std::size_t i = 4; i < part.bgra.size(); i += 4)
    if (std::memcmp(&part.bgra[i], part.bgra.data(), 3) != 0) return false;
  return true;
}

uitest::Image shownWindow(const std::string& window,
                          const std::function<bool(const uitest::Image&)>& good) {
  std::optional<WindowGeometry> placed;
  return settledShot(window, [&](const uitest::Image& s) {
    const auto g = windowGeometry(window);
    const bool still = g && placed && g->x == placed->x && g->y == placed->y &&
                       g->width == placed->width && g->height == placed->height;
    placed = g;
    return still && windowDrawn(s) && (!good || good(s));
  });
}

bool windowDrawn(const uitest::Image& shot) {
  // The menu titles on the caption, left of its middle, at any scale.
  return shot.width >= 640 && shot.height >= 40 && !blankPart(shot, 95, 8, 230, 20);
}

}  // namespace velbra::programtest
