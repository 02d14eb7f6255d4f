// Another client destroys one of the program's windows (xdotool windowclose, as xkill does): a
// dialog's goes and the program goes on, its main window taking input again; the main window's
// ends the program as 文件 → 退出 does, with the battery RAM and the window's place written and
// the single-instance place given up, so that the next start comes up. A termination signal
// ends it the same way, also with a dialog or the file chooser open. window_destroy_hang.sh beside
// it is the reproducer that first showed the hang (run by hand against a Release program).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_driver.hpp"

namespace velbra::programtest::outside_destroy {
namespace {

namespace fs = std::filesystem;
using Keys = std::vector<std::string>;

const fs::path kBeepRom = fs::path(VELBRA_TEST_ROM_DIR) / "beep.bin";

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path beepCartridge(const UserHome& home) {
  fs::create_directories(home.root() / "roms");
  const fs::path to = home.root() / "roms" / "beep.nes";
  fs::copy_file(kBeepRom, to, fs::copy_options::overwrite_existing);
  return to;
}

// The X window goes as another client destroys it; the program is not asked.
bool destroyFromOutside(const std::string& window) {
  return runCommand({"xdotool", "windowclose", window}).status == 0;
}

// beep.nes paints its whole picture light blue once it runs.
bool gameRuns(const std::string& window) {
  return waitUntil([&] {
    const uitest::Image shot = screenshot(window);
    if (shot.width < 400 || shot.height < 400) return false;
    const std::uint32_t centre = shot.at(shot.width / 2, shot.height / 2);
    return (centre & 0xFF) > 0xC0 && ((centre >> 16) & 0xFF) < 0xC0;
  });
}

bool batterySaved(const UserHome& home) {
  const fs::path saves = home.dataFolder() / "saves";
  if (!fs::is_directory(saves)) return false;
  for (const auto& entry : fs::directory_iterator(saves))
    if (readText(entry.path()).rfind("VELBRA-SAVE", 0) == 0) return true;
  return false;
}

bool windowPlaceSaved(const UserHome& home) {
  const auto state = nlohmann::json::parse(
      readText(home.dataFolder() / "config" / "shell-state.json"), nullptr, false);
  return !state.is_discarded() && state.contains("layout") &&
         state["layout"].contains("windowPosition");
}

// A start after the end: it shows its window (no "another instance" refusal) and closes cleanly.
void expectTheNextStartComesUp(const UserHome& home) {
  ProgramProcess next(home, {});
  const auto window = next.waitForWindow();
  ASSERT_TRUE(window) << "the next start showed no window: " << next.errorOutput();
  ASSERT_TRUE(closeWindow(*window));
  const auto code = next.waitForExit();
  ASSERT_TRUE(code) << "the next start did not end when closed";
  EXPECT_EQ(*code, 0) << next.errorOutput();
}

class GuiOutsideDestroy : public ::testing::Test {
 protected:
  void SetUp() override { parkPointer(); }
};

TEST_F(GuiOutsideDestroy, TheMainWindowDestroyedEndsTheProgramAsQuitDoes) {
  for (const bool withCartridge : {false, true}) {
    SCOPED_TRACE(withCartridge ? "with a battery cartridge running" : "idle");
    UserHome home;
    {
      ProgramProcess program(home, withCartridge
                                       ? std::vector<std::string>{beepCartridge(home).string()}
                                       : std::vector<std::string>{});
      const auto window = program.waitForWindow();
      ASSERT_TRUE(window) << program.errorOutput();
      if (withCartridge) {
        ASSERT_TRUE(gameRuns(*window));
      }
      ASSERT_TRUE(destroyFromOutside(*window));
      const auto code = program.waitForExit();
      ASSERT_TRUE(code) << "still running with its main window destroyed";
      EXPECT_EQ(*code, 0) << program.errorOutput();
    }
    EXPECT_TRUE(windowPlaceSaved(home));
    if (withCartridge) {
      EXPECT_TRUE(batterySaved(home)) << "the battery RAM was not written";
    }
    expectTheNextStartComesUp(home);
  }
}

TEST_F(GuiOutsideDestroy, ADialogDestroyedLeavesTheProgramGoingOn) {
  struct Dialog {
    const char* title;
    Keys keys;  // from the main window's menu, as the user opens it
  };
  const std::vector<Dialog> dialogs = {
      {"首选项", {"ctrl+comma"}},
      {"设备接入", {"alt+s", "Down", "Down", "Return"}},
      {"机型与 ROM", {"alt+s", "Down", "Down", "Down", "Return"}},
      {"mapper 插件", {"alt+s", "Down", "Down", "Down", "Down", "Return"}},
      {"关于 Velbra", {"alt+h", "End", "Return"}},
      {"媒体库", {"alt+f", "l"}},
  };
  UserHome home;
  {
    ProgramProcess program(home, {beepCartridge(home).string()});
    const auto main = program.waitForWindow();
    ASSERT_TRUE(main) << program.errorOutput();
    ASSERT_TRUE(gameRuns(*main));
    // Each dialog opens from the main window's keys, which a dialog thought still open (the main
    // window disabled under it) or a program stuck in the last destroy would never take. The
    // program reads of a destroy before any key typed after it, so each key goes once, when the
    // one before shows.
    const auto opened = [&](const std::string& title) {
      std::optional<std::string> found;
      waitUntil([&] {
        return (found = windowOfProcess(program.pid(), title)).has_value() || !program.running();
      });
      return found;
    };
    for (const Dialog& d : dialogs) {
      SCOPED_TRACE(d.title);
      ASSERT_TRUE(pressKeysSeen(*main, d.keys)) << "a menu key showed nothing";
      const auto dialog = opened(d.title);
      ASSERT_TRUE(dialog) << "the dialog did not open; running: " << program.running();
      ASSERT_TRUE(destroyFromOutside(*dialog));
      ASSERT_TRUE(waitUntil([&] { return !windowOfProcess(program.pid(), d.title); }));
      ASSERT_TRUE(program.running()) << program.errorOutput();
    }
    // A termination signal with a dialog open ends it as its close does. After the library's
    // destroy (it holds no owner) the chord was lost once on a loaded run with the main window
    // holding the X focus; until that is understood the chord is pressed again while no
    // 首选项 comes.
    ASSERT_TRUE(waitUntil([&] {
      // A slow 首选项 from the press before is not pressed for again.
      if (!program.running() || windowOfProcess(program.pid(), "首选项")) return true;
      if (!pressKeys(*main, {"ctrl+comma"})) return false;
      return waitUntil([&] { return windowOfProcess(program.pid(), "首选项").has_value(); },
                       std::chrono::seconds(10));
    }));
    ASSERT_TRUE(opened("首选项"));
    ASSERT_EQ(kill(program.pid(), SIGINT), 0);
    const auto code = program.waitForExit();
    ASSERT_TRUE(code) << "an interrupted program still runs; its signals: "
                      << program.signalState();
    EXPECT_EQ(*code, 0) << program.errorOutput();
  }
  EXPECT_TRUE(windowPlaceSaved(home));
  EXPECT_TRUE(batterySaved(home));
  expectTheNextStartComesUp(home);
}

// A termination signal with the file chooser open (Ctrl+O) ends the program as well, its saves
// made: the chooser's nested loop ends on the quit, and the chooser, whose owner is gone, with it.
// The stand-in chooser is one nobody answers.
TEST_F(GuiOutsideDestroy, ATerminationSignalWithTheFileChooserOpenEndsTheProgram) {
  UserHome home;
  const fs::path bin = home.root() / "bin";
  const fs::path asked = home.root() / "chooser-started";
  fs::create_directories(bin);
  {
    std::ofstream script(bin / "zenity");
    script << "#!/bin/sh\necho $$ > '" << asked.string() << "'\nexec sleep 600\n";
  }
  // A chooser left behind by a failed case is ended with it: its number is in the mark, and it
  // is still the stand-in's sleep when /proc says so.
  struct EndTheStandIn {
    fs::path mark;
    ~EndTheStandIn() {
      const long pid = std::strtol(readText(mark).c_str(), nullptr, 10);
      if (pid > 0 && readText("/proc/" + std::to_string(pid) + "/cmdline").rfind("sleep", 0) == 0)
        kill(static_cast<pid_t>(pid), SIGKILL);
    }
  } endTheStandIn{asked};
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  {
    ProgramProcess program(home, {beepCartridge(home).string()}, {},
                           {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}});
    const auto main = program.waitForWindow();
    ASSERT_TRUE(main) << program.errorOutput();
    ASSERT_TRUE(gameRuns(*main));
    ASSERT_TRUE(waitUntil([&] {
      if (!program.running()) return true;
      if (!pressKeys(*main, {"ctrl+o"})) return false;
      return waitUntil([&] { return !readText(asked).empty(); }, std::chrono::seconds(10));
    }));
    ASSERT_FALSE(readText(asked).empty()) << "no file chooser came; running: " << program.running();
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    const auto code = program.waitForExit();
    ASSERT_TRUE(code) << "a terminated program still runs under its file chooser; its signals: "
                      << program.signalState();
    EXPECT_EQ(*code, 0) << program.errorOutput();
  }
  EXPECT_TRUE(windowPlaceSaved(home));
  EXPECT_TRUE(batterySaved(home));
}

}  // namespace
}  // namespace velbra::programtest::outside_destroy
