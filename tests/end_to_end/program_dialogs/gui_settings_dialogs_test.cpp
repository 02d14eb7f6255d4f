// The settings dialogs of the real program, in both themes: each opened from the menu with the
// keyboard only (the menu's access letter, the arrows and Enter, or the command's chord), looked
// at, used where it changes something the program keeps, and closed with Escape or its close
// control; the media library docked beside the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "forged_rom.hpp"
#include "gui_support.hpp"
#include "plugin_fixtures.hpp"
#include "program_driver.hpp"

namespace velbra::programtest {
namespace {

namespace fs = std::filesystem;
using Keys = std::vector<std::string>;

// The menu paths. Settings: 首选项, 手柄设置, 设备接入, 机型与 ROM, mapper 插件, ...
const Keys kMenuPreferences = {"alt+s", "Return"};
const Keys kMenuDevices = {"alt+s", "Down", "Down", "Return"};
const Keys kMenuMachines = {"alt+s", "Down", "Down", "Down", "Return"};
const Keys kMenuMappers = {"alt+s", "Down", "Down", "Down", "Down", "Return"};
const Keys kMenuAbout = {"alt+h", "End", "Return"};  // the last entry of 帮助
const Keys kMenuLibrary = {"alt+f", "l"};            // 文件 > 媒体库 by its access letter

nlohmann::json readJson(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return nlohmann::json::parse(s.str(), nullptr, false);
}

// The value at a JSON pointer of a settings file; null while the file or the value is missing.
nlohmann::json valueIn(const fs::path& file, const std::string& pointer) {
  const nlohmann::json document = readJson(file);
  const nlohmann::json::json_pointer at(pointer);
  return document.is_discarded() || !document.contains(at) ? nlohmann::json() : document.at(at);
}

bool typeText(const std::string& text) {
  return runCommand({"xdotool", "type", "--delay", "60", text}).status == 0;
}

// A left click at a point of the window (pixels from its top-left corner).
bool clickAt(const std::string& window, int x, int y) {
  return runCommand({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x),
                     std::to_string(y)})
                 .status == 0 &&
         runCommand({"xdotool", "click", "1"}).status == 0;
}

// How long a dialog may take to reach its golden picture; a wrong picture fails after it.
constexpr std::chrono::seconds kGoldenPatience{60};

// Paints over a part that changes with every build (versions, build time, plug-in counts).
void cover(uitest::Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
           std::uint32_t height) {
  for (std::uint32_t row = y; row < std::min(image.height, y + height); ++row)
    for (std::uint32_t col = x; col < std::min(image.width, x + width); ++col) {
      std::uint8_t* p = &image.bgra[(std::size_t(row) * image.width + col) * 4];
      p[0] = p[2] = 0xFF, p[1] = 0, p[3] = 0xFF;
    }
}

class GuiSettingsDialogs : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    parkPointer();
    testsupport::writeText(
        home.dataFolder() / "config" / "preferences.json",
        nlohmann::json{{"version", 1}, {"values", {{"appearance.theme", GetParam()}}}}.dump());
  }

  void start() {
    program.emplace(home, std::vector<std::string>{});
    main = program->waitForWindow();
    ASSERT_TRUE(main) << program->errorOutput();
    // The menu keys wait for the window to show, in the theme asked for, and to hold still in
    // place and picture. The window is found before it is drawn: keys pressed then were lost
    // (no dialog came) with the program and the window manager stopped now and then, and a
    // window shown before the theme came (after two seconds without one) is themed, placed and
    // painted again when it comes.
    const bool light = GetParam() == "light";
    auto themed = [light](const uitest::Image& s) {
      if (s.width < 640 || s.height < 40 || blankPart(s, 95, 8, 230, 20)) return false;
      // The caption between the menus and the window's buttons, above the text, at any scale.
      const std::uint32_t green = (s.at(s.width * 7 / 10, 4) >> 8) & 0xFF;
      return light ? green > 200 : green < 60;
    };
    std::optional<WindowGeometry> placed;
    const uitest::Image shot = settledShot(*main, [&](const uitest::Image& s) {
      const auto g = windowGeometry(*main);
      const bool still = g && placed && g->x == placed->x && g->y == placed->y &&
                         g->width == placed->width && g->height == placed->height;
      placed = g;
      return still && themed(s);
    });
    ASSERT_TRUE(themed(shot)) << "the main window did not show in its theme";
  }

  // The dialog's window, once the keys pressed in the main window have opened it.
  std::optional<std::string> open(const Keys& keys, const std::string& title) {
    if (!pressKeysSeen(*main, keys)) return std::nullopt;
    return waitForDialog(title);
  }
  // The preferences dialog once its pages have come: the core sends the settings list only when
  // it has started, which with every built-in plug-in trial-loaded can be after the window shows.
  // Until then the page tree holds 快捷键 alone.
  std::optional<std::string> openPreferences(const Keys& keys) {
    auto found = open(keys, "首选项");
    if (found && !waitUntil([&] { return !blankPart(screenshot(*found), 20, 200, 100, 60); }))
      return std::nullopt;
    return found;
  }
  std::optional<std::string> waitForDialog(const std::string& title) {
    std::optional<std::string> found;
    waitUntil([&] {
      found = windowOfProcess(program->pid(), title);
      return found.has_value() || !program->running();
    });
    return found;
  }
  bool gone(const std::string& title) {
    return waitUntil([&] { return !windowOfProcess(program->pid(), title); });
  }

  void expectGolden(const uitest::Image& shot, const std::string& name) {
    uitest::expectMatchesGolden(shot, name + "-" + GetParam() + ".png");
  }

  // Whether the part of the window's picture at (x, y) comes to be as the golden `name` has it:
  // what the next keys need (a page, a button) has been drawn.
  bool showsPartOf(const std::string& window, const std::string& name, std::uint32_t x,
                   std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    const auto golden =
        uitest::readPng(std::string(VELBRA_UI_GOLDEN_DIR) + "/" + name + "-" + GetParam() + ".png");
    if (!golden) return false;
    const uitest::Image part = crop(*golden, x, y, width, height);
    return waitUntil(
        [&] {
          const uitest::Image shot = screenshot(window);
          return shot.width == golden->width && shot.height == golden->height &&
                 differingPixels(crop(shot, x, y, width, height), part) == 0;
        },
        kGoldenPatience);
  }

  using Touch = std::function<uitest::Image(uitest::Image)>;
  // The dialog's settled picture (touched, as a mask) once it is the golden, else the last
  // settled one when the wait runs out. What the core sends and the theme can come after the
  // window shows, and on a busy machine a picture between them stays settled for a while.
  void expectGoldenOf(const std::string& window, const std::string& name, const Touch& touch = {}) {
    const std::string file = name + "-" + GetParam() + ".png";
    const auto touched = [&](const uitest::Image& shot) { return touch ? touch(shot) : shot; };
    const uitest::Image shot = settledShot(
        window, [&](const uitest::Image& s) { return uitest::matchesGolden(touched(s), file); },
        kGoldenPatience);
    expectGolden(touched(shot), name);
  }

  // The dialog frame's close control: the rightmost 46 × 36 caption button.
  bool clickCloseControl(const std::string& window) {
    const auto g = windowGeometry(window);
    if (!g) return false;
    const bool clicked = clickAt(window, g->width - 23, 18);
    parkPointer();
    return clicked;
  }

  void closeProgram() {
    ASSERT_TRUE(closeWindow(*main));
    const auto code = program->waitForExit();
    ASSERT_TRUE(code) << "still running after its window was closed";
    EXPECT_EQ(*code, 0) << program->errorOutput();
  }

  fs::path config() const { return home.dataFolder() / "config"; }
  void checkAbout(double scale, const std::string& golden);

  UserHome home;
  std::optional<ProgramProcess> program;
  std::optional<std::string> main;
};

TEST_P(GuiSettingsDialogs, MachinesAndRomVersionsChooseTheVersionAMachineBootsFrom) {
  // The Subor 97 with two stored versions: a dump the program knows and one it does not.
  const fs::path roms = home.dataFolder() / "roms";
  testsupport::writeBytes(roms / "sb97" / "a.rom",
                          testsupport::forgedImage(1048576, 0x40A4C574u, 1));  // "SB97"
  testsupport::writeBytes(roms / "sb97" / "b.rom", testsupport::patterned(1048576, 2));
  testsupport::writeText(roms / "selection.json", R"({"sb97": "a.rom"})");
  ASSERT_NO_FATAL_FAILURE(start());

  const auto machines = open(kMenuMachines, "机型与 ROM");
  ASSERT_TRUE(machines) << program->errorOutput();
  expectGoldenOf(*machines, "machines");

  // The first machine row's "替换", after the folder link and the two import buttons.
  ASSERT_TRUE(pressKeysSeen(*machines, {"Tab", "Tab", "Tab", "Tab", "space"}));
  auto versions = waitForDialog("选择 ROM 版本");
  ASSERT_TRUE(versions);
  expectGoldenOf(*versions, "rom-versions");
  ASSERT_TRUE(pressKeys(*versions, {"Escape"}));
  ASSERT_TRUE(gone("选择 ROM 版本"));
  // The list under it has the keyboard again, and the main window still takes none.
  ASSERT_TRUE(waitUntil([&] { return activeWindow() == *machines; })) << activeWindow();

  // Again, and "使用" on the other version (the first button in the tab order: the header's
  // "手动添加文件" comes after the list): the chooser closes.
  ASSERT_TRUE(pressKeys(*machines, {"space"}));
  versions = waitForDialog("选择 ROM 版本");
  ASSERT_TRUE(versions);
  ASSERT_TRUE(pressKeysSeen(*versions, {"Tab", "space"}));
  EXPECT_TRUE(gone("选择 ROM 版本"));
  EXPECT_TRUE(waitUntil([&] { return valueIn(roms / "selection.json", "/sb97") == "b.rom"; }))
      << readJson(roms / "selection.json").dump();

  ASSERT_TRUE(pressKeys(*machines, {"Escape"}));
  EXPECT_TRUE(gone("机型与 ROM"));
  closeProgram();
}

TEST_P(GuiSettingsDialogs, MappersListAPluginsDetailsAndTurnItOffAndOn) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto mappers = open(kMenuMappers, "mapper 插件");
  ASSERT_TRUE(mappers) << program->errorOutput();
  // The search narrows the list to one built-in plug-in; a click on its row unfolds it. A
  // window's picture is what the screen shows where it lies: while the closing menu or the main
  // window still covers the dialog, the picture is theirs. Each check wants the dialog's own
  // title bar in it (as its golden has it), in a picture that holds still.
  const auto golden =
      uitest::readPng(std::string(VELBRA_UI_GOLDEN_DIR) + "/mappers-detail-" + GetParam() + ".png");
  ASSERT_TRUE(golden);
  const uitest::Image title = crop(*golden, 0, 0, 200, 36);
  auto shown = [&](const uitest::Image& shot) {
    return shot.height > 540 && differingPixels(crop(shot, 0, 0, 200, 36), title) == 0;
  };
  // Below the first row nothing is drawn once the list holds AxROM alone (every prefix of the
  // search matches it): only then does a click at the first row land on it.
  auto belowFirstRowBlank = [](const uitest::Image& shot) {
    return blankPart(shot, 10, 200, shot.width - 20, 340);
  };
  // The list comes from the core after the dialog shows.
  ASSERT_TRUE(pressKeys(*mappers, {}));
  const uitest::Image first = settledShot(*mappers, [&](const uitest::Image& shot) {
    return shown(shot) && !belowFirstRowBlank(shot);
  });
  ASSERT_TRUE(shown(first)) << "the dialog never came to the front";
  const uitest::Image emptySearch = crop(first, 10, 57, 220, 24);
  auto narrowed = [&](const uitest::Image& shot) {
    return shown(shot) && belowFirstRowBlank(shot) &&
           differingPixels(crop(shot, 10, 57, 220, 24), emptySearch) != 0;
  };
  // A click puts the keyboard in the search box, the dialog in front first. (A walk of Tabs
  // watched in pictures did not hold on a loaded machine: a picture redrawn for another reason
  // passed for a Tab taken, and the next Tab carried the focus past the box.) The caret blinks in
  // the box, so no picture holds still.
  ASSERT_TRUE(pressKeys(*mappers, {}));
  ASSERT_TRUE(clickAt(*mappers, 120, 68));
  parkPointer();
  ASSERT_TRUE(typeText("AxROM"));
  if (!waitUntil([&] { return narrowed(screenshot(*mappers)); }, kGoldenPatience)) {
    uitest::writePng(screenshot(*mappers), "/tmp/mappers-unnarrowed-" + GetParam() + ".png");
    FAIL() << "the list did not narrow to AxROM; its picture is in /tmp (the active window "
           << activeWindow() << ", the dialog " << *mappers << ")";
  }
  ASSERT_TRUE(pressKeys(*mappers, {}));
  ASSERT_TRUE(clickAt(*mappers, 150, 150));
  parkPointer();
  ASSERT_TRUE(waitUntil(
      [&] {
        const uitest::Image shot = screenshot(*mappers);
        return shown(shot) && !belowFirstRowBlank(shot);
      },
      kGoldenPatience))
      << "the row did not unfold";
  // The dialog opened as wide as the widest row of the whole built-in set, which grows with every
  // board added; its pictures are taken at one width beyond that (the search and the unfolded
  // row stay through the resize).
  ASSERT_EQ(runCommand({"xdotool", "windowsize", *mappers, "900", "560"}).status, 0);
  ASSERT_TRUE(waitUntil([&] {
    const auto g = windowGeometry(*mappers);
    return g && g->width == 900 && g->height == 560;
  }));
  // The count line beside the search box follows the built-in set.
  auto masked = [](uitest::Image shot) {
    cover(shot, 236, 56, shot.width > 420 ? shot.width - 420 : 0, 24);
    return shot;
  };
  expectGoldenOf(*mappers, "mappers-detail", masked);

  const fs::path state = home.dataFolder() / "plugins" / "state.json";
  auto disabled = [&] { return valueIn(state, "/disabled"); };
  // "停用" follows the search box, the source choice and "安装插件".
  ASSERT_TRUE(pressKeysSeen(*mappers, {"Tab", "Tab", "Tab", "Tab", "space"}));
  EXPECT_TRUE(waitUntil([&] { return disabled() == nlohmann::json::array({"axrom"}); }))
      << disabled();
  expectGoldenOf(*mappers, "mappers-disabled", masked);
  ASSERT_TRUE(pressKeysSeen(*mappers, {"Tab", "Tab", "Tab", "Tab", "space"}));  // now "启用"
  EXPECT_TRUE(waitUntil([&] { return disabled() == nlohmann::json::array(); })) << disabled();

  // The button pressed last was rebuilt away; Escape still closes the dialog.
  ASSERT_TRUE(pressKeys(*mappers, {"Escape"}));
  EXPECT_TRUE(gone("mapper 插件"));
  closeProgram();
}

TEST_P(GuiSettingsDialogs, PreferencesRefuseAPortOutOfRangeAndKeepAGoodOne) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto preferences = openPreferences({"ctrl+comma"});
  ASSERT_TRUE(preferences) << program->errorOutput();
  expectGoldenOf(*preferences, "preferences");

  // The page of 调试服务 (the last group before 快捷键), then its port field once the page is
  // drawn (a Tab taken before it walks the page that was).
  ASSERT_TRUE(pressKeysSeen(*preferences, {"Tab", "End", "Up", "Return"}));
  ASSERT_TRUE(showsPartOf(*preferences, "preferences-refused", 166, 64, 240, 22))
      << "the page of 调试服务 did not come";
  ASSERT_TRUE(pressKeysSeen(*preferences, {"Tab", "Tab", "ctrl+a"}));
  ASSERT_TRUE(typeText("80"));
  // Return commits the field, and the Tabs go once the refusal shows under it: the page tells of
  // the refusal in its own time. The focus goes past the folder field to its "选择" button (no
  // caret blinks in the picture).
  ASSERT_TRUE(pressKeys(*preferences, {"Return"}));
  ASSERT_TRUE(showsPartOf(*preferences, "preferences-refused", 342, 194, 190, 15))
      << "the port's refusal did not come";
  ASSERT_TRUE(pressKeysSeen(*preferences, {"Tab", "Tab"}));
  expectGoldenOf(*preferences, "preferences-refused");

  ASSERT_TRUE(pressKeysSeen(*preferences, {"shift+Tab", "shift+Tab", "ctrl+a"}));
  ASSERT_TRUE(typeText("6000"));
  ASSERT_TRUE(pressKeys(*preferences, {"Return"}));
  const fs::path file = config() / "preferences.json";
  EXPECT_TRUE(waitUntil([&] { return valueIn(file, "/values/debug.port") == 6000; }))
      << readJson(file).dump();
  // Past "恢复默认", now shown beside the changed port, and the folder field, to "选择". The
  // button comes when the settings tell the page of the new value, after the file is written:
  // the Tabs wait for it, or the first one skips it and the last lands past "选择". (The part
  // watched is the button itself: a part beside it, where it stood before the row kept its
  // place, matched once the refusal's line went and let the Tabs walk the page without it.)
  ASSERT_TRUE(showsPartOf(*preferences, "preferences-port", 548, 166, 70, 30))
      << "恢复默认 did not come beside the changed port";
  ASSERT_TRUE(pressKeysSeen(*preferences, {"Tab", "Tab", "Tab"}));
  // The MCP row's address follows the port.
  expectGoldenOf(*preferences, "preferences-port");

  ASSERT_TRUE(pressKeys(*preferences, {"Escape"}));
  EXPECT_TRUE(gone("首选项"));
  closeProgram();
  EXPECT_EQ(valueIn(file, "/values/debug.port"), 6000);
}

TEST_P(GuiSettingsDialogs, AKeyBoundInThePreferencesOpensTheMediaLibrary) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto preferences = openPreferences(kMenuPreferences);
  ASSERT_TRUE(preferences) << program->errorOutput();
  // 快捷键, then the chord button of 媒体库 (after 打开卡带's chord and 清除 and 关闭卡带's chord).
  ASSERT_TRUE(pressKeysSeen(*preferences, {"Tab", "End", "Return"}));
  ASSERT_TRUE(showsPartOf(*preferences, "keybindings", 166, 62, 520, 30))
      << "the page of 快捷键 did not come";
  ASSERT_TRUE(pressKeysSeen(*preferences, {"Tab", "Tab", "Tab", "Tab"}));
  ASSERT_TRUE(pressKeysSeen(*preferences, {"space", "ctrl+shift+l"}));
  const fs::path state = config() / "shell-state.json";
  EXPECT_TRUE(waitUntil([&] {
    return valueIn(state, "/layout/keybindings/filemanager.open") == "Ctrl+Shift+L";
  })) << readJson(state).dump();
  expectGoldenOf(*preferences, "keybindings");
  ASSERT_TRUE(pressKeys(*preferences, {"Escape"}));
  ASSERT_TRUE(gone("首选项"));

  // The new chord in the main window opens the library, and again closes it. The window
  // manager gives the new window the focus once it maps it, which on a busy machine can come
  // after the main window is activated again for the second chord: that waits for it (on a
  // loaded two-core run, for longer than ten seconds).
  ASSERT_TRUE(pressKeys(*main, {"ctrl+shift+l"}));
  const auto library = waitForDialog("媒体库");
  ASSERT_TRUE(library);
  ASSERT_TRUE(waitUntil([&] { return activeWindow() == *library; }));
  // The program asks for the library's activation once more on its next turn, which on a busy
  // machine came after the main window was activated again: the chord went to the library. It
  // now asks only while no window gained the focus meanwhile; the main window is still activated
  // once the library's picture, its caption drawn, holds still, as a user would see it.
  settledShot(*library, [](const uitest::Image& s) { return !blankPart(s, 0, 0, s.width, 36); });
  // A loaded run once saw the main window never get the server's focus here (the window
  // manager's word was there): the message says where the focus went instead.
  ASSERT_TRUE(pressKeys(*main, {"ctrl+shift+l"}))
      << "the main window never held the X focus; the active window " << activeWindow()
      << ", the main window " << *main << ", the library " << *library << ", the X focus in "
      << (holdsFocus(*library) ? "the library" : "neither");
  EXPECT_TRUE(gone("媒体库")) << "the active window " << activeWindow() << ", the main window "
                              << *main << ", the library " << *library;
  closeProgram();
}

TEST_P(GuiSettingsDialogs, DeviceSettingsShowTheVirtualTapeDeck) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto devices = open(kMenuDevices, "设备接入");
  ASSERT_TRUE(devices) << program->errorOutput();
  expectGoldenOf(*devices, "devices");
  ASSERT_TRUE(clickCloseControl(*devices));
  EXPECT_TRUE(gone("设备接入"));

  // A dialog destroyed from outside (another client, a window manager that gives up on it)
  // counts as closed: the main window's menus open again.
  const auto again = open(kMenuDevices, "设备接入");
  ASSERT_TRUE(again) << program->errorOutput();
  ASSERT_EQ(runCommand({"xdotool", "windowclose", *again}).status, 0);
  EXPECT_TRUE(gone("设备接入"));
  // The main window takes keys again once the program has read of the destroy, which came
  // before any key typed after it: the menu's keys, each once the one before shows, open it.
  const auto third = open(kMenuDevices, "设备接入");
  ASSERT_TRUE(third) << "the menus no longer open after the dialog was destroyed from outside";
  ASSERT_TRUE(pressKeys(*third, {"Escape"}));
  EXPECT_TRUE(gone("设备接入"));
  closeProgram();
}

// The X server's resource database gives a program started later its scale.
void setScreenScale(double scale) {
  const std::string dpi = std::to_string(static_cast<int>(std::lround(96 * scale)));
  runCommand({"sh", "-c", "echo 'Xft.dpi: " + dpi + "' | xrdb -merge"});
}

// The About dialog at `scale`: its picture (the build time, which changes with every build,
// painted over; the versions line above it is seen) and the right edge of its header, where the
// right-aligned versions line must end before the window does.
void GuiSettingsDialogs::checkAbout(double scale, const std::string& golden) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto about = open(kMenuAbout, "关于 Velbra");
  ASSERT_TRUE(about) << program->errorOutput();
  const auto s = [scale](double dips) {
    return static_cast<std::uint32_t>(std::lround(dips * scale));
  };
  expectGoldenOf(*about, golden, [&](uitest::Image shot) {
    cover(shot, shot.width > s(260) ? shot.width - s(260) : 0, s(99), s(260), s(20));
    return shot;
  });
  const uitest::Image shot = screenshot(*about);
  ASSERT_GT(shot.width, s(20));
  EXPECT_TRUE(blankPart(shot, shot.width - s(8), s(40), s(8) - 1, s(90)))
      << "the header's text reaches the window's right edge at scale " << scale;
  ASSERT_TRUE(clickCloseControl(*about));
  EXPECT_TRUE(gone("关于 Velbra"));
  closeProgram();
}

TEST_P(GuiSettingsDialogs, AboutShowsTheProgramAndItsLibraries) {
  checkAbout(1, "about");
  if (GetParam() != "light") return;
  // The versions line ended on the window's edge: at every scale it keeps its margin.
  struct Reset {
    ~Reset() { setScreenScale(1); }
  } reset;
  for (const auto& [scale, name] :
       {std::pair{1.25, "about-125"}, std::pair{1.5, "about-150"}, std::pair{2.0, "about-200"}}) {
    SCOPED_TRACE(name);
    setScreenScale(scale);
    program.reset();
    checkAbout(scale, name);
  }
}

TEST_P(GuiSettingsDialogs, TheMediaLibraryDocksBesideTheMainWindowAndFollowsIt) {
  // The main window where the last session left it, with room on its left for the library
  // (the program places its window more than once while it starts).
  testsupport::writeText(config() / "shell-state.json",
                         R"({"layout": {"windowPosition": {"x": 400, "y": 6}}})");
  ASSERT_NO_FATAL_FAILURE(start());
  std::optional<WindowGeometry> m, l;
  auto mainAt = [&](int x, int y) {
    m = windowGeometry(*main);
    return m && m->x == x && m->y == y;
  };
  ASSERT_TRUE(waitUntil([&] { return mainAt(400, 6); }));
  const auto library = open(kMenuLibrary, "媒体库");
  ASSERT_TRUE(library) << program->errorOutput();
  auto docked = [&] {
    m = windowGeometry(*main);
    l = windowGeometry(*library);
    return m && l && l->x + l->width == m->x && l->y == m->y && l->height == m->height;
  };
  auto where = [&] {
    std::ostringstream s;
    if (m) s << "main " << m->width << "x" << m->height << "+" << m->x << "+" << m->y;
    if (l) s << ", library " << l->width << "x" << l->height << "+" << l->x << "+" << l->y;
    return s.str();
  };
  EXPECT_TRUE(waitUntil(docked)) << where();
  expectGoldenOf(*library, "media-library");

  // The user moves the main window; the library goes with it.
  EXPECT_TRUE(waitUntil([&] {
    if (!mainAt(380, 0)) moveWindow(*main, 380, 0);
    return mainAt(380, 0) && docked();
  })) << where();

  ASSERT_TRUE(pressKeys(*library, {"Escape"}));
  EXPECT_TRUE(gone("媒体库"));
  EXPECT_TRUE(waitUntil(
      [&] { return valueIn(config() / "shell-state.json", "/layout/fileManagerOpen") == false; }));
  closeProgram();
}

INSTANTIATE_TEST_SUITE_P(Themes, GuiSettingsDialogs, ::testing::Values("light", "dark"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace velbra::programtest
