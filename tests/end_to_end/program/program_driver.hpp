#pragma once
// Driving the real program from outside, as its user does: a fresh user's home for each run, the
// program started as a process, its windows found, looked at and typed into through the X
// server's own tools (xdotool, wmctrl, import), and the sound server recorded with parec.
// Every wait polls for its condition; the limits are only reached by a fault.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support.hpp"

namespace velbra::programtest {

inline constexpr std::chrono::seconds kPatience{180};

struct CommandResult {
  int status = -1;  // exit code, 128 + signal, -1 when it could not start
  std::string output;
};
// Runs a program from PATH to its end with its standard output captured.
CommandResult runCommand(const std::vector<std::string>& argv);
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

using EnvChanges = std::map<std::string, std::optional<std::string>>;  // nullopt removes

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME in a new temporary folder, removed at the end.
class UserHome {
 public:
  UserHome();
  ~UserHome();
  UserHome(const UserHome&) = delete;
  UserHome& operator=(const UserHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Where the program keeps its data for this user (the profile folder).
  std::filesystem::path dataFolder() const { return root_ / "data" / "Velbra"; }
  std::vector<std::string> environment(const EnvChanges& changes = {}) const;

 private:
  std::filesystem::path root_;
};

// The program under test (VELBRA_PROGRAM, or the copy of it given), started with the home's
// environment.
class ProgramProcess {
 public:
  ProgramProcess(const UserHome& home, const std::vector<std::string>& arguments,
                 const std::filesystem::path& workingFolder = {}, const EnvChanges& changes = {},
                 const std::filesystem::path& program = {});
  // Kills it when it still runs.
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // The exit code once it ended within the limit.
  std::optional<int> waitForExit(std::chrono::milliseconds limit = kPatience);
  bool running();
  std::string errorOutput() const;
  // Its blocked, ignored and caught signals as /proc shows them (hex masks, bit n-1 for signal n).
  std::string signalState() const;
  // The X id (decimal) of its visible window titled exactly `title`, once there is one.
  std::optional<std::string> waitForWindow(const std::string& title = "Velbra");

 private:
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  std::filesystem::path errorFile_;
};

// Visible windows of the X server titled exactly `title`.
std::vector<std::string> windowsTitled(const std::string& title);
std::optional<std::string> windowOfProcess(pid_t pid, const std::string& title);

// What the X server shows of the window (opaque, BGRA); empty when it cannot be read.
uitest::Image screenshot(const std::string& window);
// Whether the X server's keyboard focus is in the window (on it or on a window inside it): the
// window manager's word that it is active can come before the server has moved the focus.
bool holdsFocus(const std::string& window);
// The window in front and holding the X server's keyboard focus.
bool focusWindow(const std::string& window);
// The window in front with the keyboard focus, then the keys pressed one after another. For keys
// with nothing to show for them (a machine's keys, one that must change nothing); the window's
// own events keep their order, so keys whose effects stay within the window need no pause.
bool pressKeys(const std::string& window, const std::vector<std::string>& keys);
// As pressKeys, each key but the first pressed only once the window's picture shows the one
// before it and holds still (a focus ring moved, a menu opened, a page drawn): a key's effect
// can depend on what the program does in its own time. The last key's effect is the caller's.
bool pressKeysSeen(const std::string& window, const std::vector<std::string>& keys);
// The window in front, then a left click at (x, y) of it, in pixels from its top left.
bool clickAt(const std::string& window, int x, int y);
// The window manager's client windows from the bottom to the top (_NET_CLIENT_LIST_STACKING).
std::vector<std::string> stackingOrder();
// The window the window manager gave the focus (_NET_ACTIVE_WINDOW); empty when none.
std::string activeWindow();
// The window `window` is transient for (WM_TRANSIENT_FOR); empty when none.
std::string transientFor(const std::string& window);
// Asks the window to close as its close button would (through the window manager).
bool closeWindow(const std::string& window);
bool moveWindow(const std::string& window, int x, int y);
// Top-left corner and size of the window on the screen.
struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};
std::optional<WindowGeometry> windowGeometry(const std::string& window);
// Puts the pointer where it hovers nothing of the program.
void parkPointer();

// Records the sound server's default output for about `seconds` and returns the samples' RMS
// (16-bit mono); nothing when no sound server answers.
std::optional<double> recordOutputLevel(double seconds);

// Part of a picture as its own picture.
uitest::Image crop(const uitest::Image& image, std::uint32_t x, std::uint32_t y,
                   std::uint32_t width, std::uint32_t height);
using uitest::differingPixels;
// The window's picture once two screenshots in a row agree and `good` (when given) holds for
// them; the last one taken when the limit runs out.
uitest::Image settledShot(const std::string& window,
                          const std::function<bool(const uitest::Image&)>& good = {},
                          std::chrono::milliseconds limit = kPatience);

// Whether a part of the picture is one colour: nothing drawn there.
bool blankPart(const uitest::Image& shot, std::uint32_t x, std::uint32_t y, std::uint32_t width,
               std::uint32_t height);
// Whether the picture is of the main window drawn: its menu titles on the caption.
bool windowDrawn(const uitest::Image& shot);
// The main window's picture once it shows as its user sees it before the first key: drawn, and
// holding still in place, size and picture, with `good` (when given) holding too. The window is
// found before it is drawn, and one shown before its theme came is themed, placed and painted
// again: keys pressed before then were lost on a loaded machine. The last picture taken when
// the limit runs out.
uitest::Image shownWindow(const std::string& window,
                          const std::function<bool(const uitest::Image&)>& good = {});

}  // namespace velbra::programtest
