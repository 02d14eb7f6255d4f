// One real zenity under Xvfb, modal to a real main window, answered with xdotool.

#include <gtest/gtest.h>

#include <SDL.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "fakes.hpp"
#include "linux/child_process.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/host_window.hpp"
#include "lumet/ui/root.hpp"
#include "lumet/ui/widget.hpp"
#include "shell/platform/support.hpp"
#include "velbra/shell/infra/remembering_file_dialog.hpp"

namespace velbra::shell_services_test {
namespace {

namespace fs = std::filesystem;
namespace ui = lumet::ui;
namespace process = win32::platform::process;
using shell_platform_test::TempFolder;
using shell_platform_test::waitFor;

class Directories final : public win32::contracts::LastDirectoriesService {
 public:
  std::optional<std::string> directoryFor(const std::string&) const override { return start; }
  void rememberDirectory(const std::string& key, const std::string& folder) override {
    stored[key] = folder;
  }
  void flush() override {}
  std::optional<std::string> start;
  std::map<std::string, std::string> stored;
};

// Fills the window and counts the presses that reach it.
class PressCounter final : public ui::Widget {
 public:
  explicit PressCounter(int& presses) : presses_(presses) {}
  bool onMouseDown(const ui::MouseEvent&) override {
    ++presses_;
    return true;
  }

 private:
  int& presses_;
};

std::string windowNamed(const std::string& title) {
  const auto found = process::runToEnd({"xdotool", "search", "--name", title});
  return found.exitStatus == 0 ? found.output.substr(0, found.output.find('\n')) : std::string();
}

// Hang guards, not paces: GTK's start on a loaded machine took many seconds.
constexpr std::chrono::minutes kPatience{3};

// What the X server shows of the window, as raw RGB bytes; empty when it cannot be read.
std::string pictureOf(const std::string& window) {
  const auto shot = process::runToEnd({"import", "-window", window, "-depth", "8", "rgb:-"});
  return shot.exitStatus == 0 ? shot.output : std::string();
}

// The window's picture once two looks a fifth of a second apart agree and it differs from
// `before`: GTK has done what the last key asked and drawn it.
std::string changedPicture(const std::string& window, const std::string& before) {
  std::string last, now;
  waitFor(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        now = pictureOf(window);
        const bool settled = !now.empty() && now == last && now != before;
        last = now;
        return settled;
      },
      kPatience);
  return now;
}

TEST(GuiFileDialog, RealZenityIsModalToItsOwnerAndAnswersWithThePath) {
  TempFolder temp;
  const fs::path roms = temp.path() / "roms";
  fs::create_directories(roms);
  writeText(roms / "game.nes", "NES\x1a");
  // An ASCII title: xdotool's name search does not read GTK's UTF-8 titles.
  const std::string title = "Velbra chooser " + std::to_string(::getpid());
  // The real zenity behind a time limit, so a dialog nobody answers cannot hang the test. Its
  // pid (the limit's, which hands a signal on to zenity) lets a stuck answer end it at once.
  const fs::path bin = temp.path() / "bin";
  fs::create_directories(bin);
  const fs::path pidFile = bin / "zenity.pid";
  writeScript(bin / "zenity",
              "echo $$ > '" + pidFile.string() + "'\nexec timeout 300 /usr/bin/zenity \"$@\"\n");
  const char* oldPath = std::getenv("PATH");
  shell_platform_test::ScopedEnv path("PATH",
                                      bin.string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));

  ui::EventLoop loop;
  ui::HostWindow main(loop, {"owner", 400, 300, ui::ThemeName::Dark, 0, true});
  int presses = 0;
  main.root().setContent(std::make_unique<PressCounter>(presses));
  main.root().setSize({400, 300});
  loop.setEventHandler([](const ui::WindowEvent& event) { ui::dispatchWindowEvent(event); });
  main.show();
  ASSERT_TRUE(waitFor(
      [&] {
        loop.step(std::chrono::milliseconds(10));
        return main.paintCount() > 0;
      },
      kPatience));
  ui::WindowEvent press;
  press.kind = ui::WindowEventKind::MouseDown;
  press.window = main.id();
  press.x = 200;
  press.y = 150;
  press.button = 1;
  press.clicks = 1;
  main.handleEvent(press);
  ASSERT_EQ(presses, 1) << "an enabled window takes the press";

  Directories directories;
  directories.start = roms.string();
  RecordingLog log;
  win32::infra::RememberingFileDialog dialog(
      [&] {
        return win32::platform::FileChooserOwner{&loop, &main};
      },
      directories, log, {});

  // While zenity runs, the test thread is inside the dialog's nested loop: a helper thread answers
  // zenity, and a closure on the loop checks that the owner ignores input meanwhile.
  // Each key goes once the chooser shows what the one before did. A step that never comes ends
  // the chooser there, so that the dialog returns at once and the log says what was awaited
  // and where the screen's picture of that moment is.
  std::atomic<bool> answered{false}, returned{false};
  std::string stuck;
  int pressesWhileOpen = -1;
  std::thread answer([&] {
    std::string window;
    const auto giveUp = [&](const std::string& awaited) {
      const fs::path shot = fs::temp_directory_path() /
                            ("velbra-chooser-stuck-" + std::to_string(::getpid()) + ".png");
      process::runToEnd({"import", "-window", window.empty() ? "root" : window, shot.string()});
      stuck = awaited + "; the screen then: " + shot.string();
      const int pid = std::atoi(readText(pidFile).c_str());
      if (pid > 0) ::kill(pid, SIGTERM);
    };
    if (!waitFor([&] { return returned || !(window = windowNamed(title)).empty(); }, kPatience)) {
      giveUp("zenity's window never appeared");
      return;
    }
    if (window.empty()) return;
    loop.post([&] {
      main.handleEvent(press);
      pressesWhileOpen = presses;
    });
    // Keys through XTEST to the focused chooser: GTK ignores events sent to a window.
    process::runToEnd({"xdotool", "windowactivate", "--sync", window});
    if (!waitFor(
            [&] {
              const auto active = process::runToEnd({"xdotool", "getactivewindow"});
              return active.output.substr(0, active.output.find('\n')) == window;
            },
            kPatience)) {
      giveUp("the chooser never got the focus");
      return;
    }
    const std::string shown = changedPicture(window, {});
    process::runToEnd({"xdotool", "key", "ctrl+l"});
    const std::string located = changedPicture(window, shown);
    if (located.empty() || located == shown) {
      giveUp("no location field came");
      return;
    }
    process::runToEnd({"xdotool", "type", "--delay", "20", (roms / "game.nes").string()});
    const std::string typed = changedPicture(window, located);
    if (typed.empty() || typed == located) {
      giveUp("the typed path never showed");
      return;
    }
    process::runToEnd({"xdotool", "key", "Return"});
    answered = true;
  });
  const auto chosen = dialog.openFile({title, {{"NES 卡带", {"nes"}}}, "cartridge", {}, {}});
  returned = true;
  answer.join();
  ASSERT_TRUE(answered) << (stuck.empty() ? "the chooser ended before it was answered" : stuck);
  EXPECT_EQ(chosen, (roms / "game.nes").string());
  EXPECT_EQ(directories.stored["cartridge"], roms.string());
  EXPECT_EQ(pressesWhileOpen, 1) << "the owner took a press while the dialog was open";
  main.handleEvent(press);
  EXPECT_EQ(presses, 2) << "the owner is enabled again";
  EXPECT_TRUE(log.entries.empty());
}

}  // namespace
}  // namespace velbra::shell_services_test
