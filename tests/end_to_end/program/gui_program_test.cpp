// The whole program as its user meets it, in an X session with openbox and a sound server whose
// output is a null sink: a game's picture in the window and the keys that play it, its sound, a
// second start handing its cartridge over, what closing keeps and a restart puts back, and the
// start-up failures each told in their own words.
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "velbra/shell/infra/update/update_manifest.hpp"

#include "forged_rom.hpp"
#include "gui_support.hpp"
#include "program_driver.hpp"
#include "shell/infra/update/support.hpp"
#include "stand_in_portal.hpp"
#include "testdata.hpp"

namespace velbra::programtest {
namespace {

namespace fs = std::filesystem;

const fs::path kBeepRom = fs::path(VELBRA_TEST_ROM_DIR) / "beep.bin";

// The window at screen-size step 3: the picture's 240 lines three times over, framed by the title
// and status bars; a nearest-sampled 8:7 picture from x = 1.
constexpr std::uint32_t kWindowWidth = 880, kPictureTop = 36, kPictureHeight = 720,
                        kPictureWidth = 878;

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

nlohmann::json readJson(const fs::path& file) {
  return nlohmann::json::parse(readText(file), nullptr, false);
}

fs::path copyOf(const fs::path& from, const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  fs::copy_file(from, folder / name, fs::copy_options::overwrite_existing);
  return folder / name;
}

// The NES pixel (x, y) of the picture in a window screenshot.
std::uint32_t nesPixel(const uitest::Image& shot, int x, int y) {
  const auto wx = 1 + static_cast<std::uint32_t>((x + 0.5) * kPictureWidth / 256);
  const auto wy = kPictureTop + static_cast<std::uint32_t>(y) * 3 + 1;
  return shot.at(wx, wy) & 0xFFFFFF;
}

// Pixels of the picture that are not black.
std::size_t litPixels(const uitest::Image& shot) {
  std::size_t lit = 0;
  for (int y = 0; y < 240; y += 2)
    for (int x = 0; x < 256; x += 2) lit += nesPixel(shot, x, y) != 0;
  return lit;
}

// The window's settled picture at its size once `good` holds for it.
uitest::Image gameShot(const std::string& window,
                       const std::function<bool(const uitest::Image&)>& good) {
  return settledShot(window,
                     [&](const uitest::Image& s) { return s.width == kWindowWidth && good(s); });
}

// A game's key as a player presses it, held until the game shows that it saw it: a game reads
// its pads once a frame, and a press that came and went between two frames of a busy machine's
// core is not seen.
bool holdGameKeyUntil(const std::string& window, const std::string& key,
                      const std::function<bool()>& seen) {
  if (!focusWindow(window)) return false;
  if (runCommand({"xdotool", "keydown", key}).status != 0) return false;
  const bool ok = waitUntil(seen);
  return runCommand({"xdotool", "keyup", key}).status == 0 && ok;
}

class GuiProgram : public ::testing::Test {
 protected:
  void SetUp() override { parkPointer(); }

  // Closes the program's window as the user would and expects a clean end.
  void closeAndExpectCleanEnd(ProgramProcess& program, const std::string& window) {
    ASSERT_TRUE(closeWindow(window));
    const auto code = program.waitForExit();
    ASSERT_TRUE(code) << "still running after its window was closed";
    EXPECT_EQ(*code, 0) << program.errorOutput();
  }

  UserHome home;
};

TEST_F(GuiProgram, ShowsTheGameInItsWindowAndTheKeysPlayIt) {
  const fs::path nestest = testsupport::testdataPath("nes/nestest.nes");
  VELBRA_REQUIRE_DATA(nestest);
  ProgramProcess program(home, {nestest.string()});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  EXPECT_EQ(windowsTitled("Velbra").size(), 1u);

  // nestest's menu: the cursor at "Run all tests".
  const uitest::Image menu = gameShot(*window, [](const uitest::Image& s) {
    return litPixels(s) > 500 && uitest::matchesGolden(s, "nestest-menu.png");
  });
  uitest::expectMatchesGolden(menu, "nestest-menu.png");

  // Start (Enter) runs every test; the ROM writes its verdicts next to the menu lines.
  const auto changed = [&] {
    return differingPixels(crop(screenshot(*window), 0, kPictureTop, kWindowWidth, kPictureHeight),
                           crop(menu, 0, kPictureTop, kWindowWidth, kPictureHeight)) > 200;
  };
  EXPECT_TRUE(holdGameKeyUntil(*window, "Return", changed)) << "the ROM never saw Start";
  const uitest::Image ran = gameShot(*window, [&](const uitest::Image& s) {
    return differingPixels(crop(s, 0, kPictureTop, kWindowWidth, kPictureHeight),
                           crop(menu, 0, kPictureTop, kWindowWidth, kPictureHeight)) > 200 &&
           uitest::matchesGolden(s, "nestest-ran.png");
  });
  uitest::expectMatchesGolden(ran, "nestest-ran.png");
  closeAndExpectCleanEnd(program, *window);
}

// A menu opened over the running game covers it: nestest's bright lines under the help menu
// do not show through its items (the menu's inside, without its rounded edge and shadow).
TEST_F(GuiProgram, AMenuOverTheGameIsOpaque) {
  const fs::path nestest = testsupport::testdataPath("nes/nestest.nes");
  VELBRA_REQUIRE_DATA(nestest);
  ProgramProcess program(home, {nestest.string()});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  shownWindow(*window,
              [](const uitest::Image& s) { return s.width == kWindowWidth && litPixels(s) > 500; });
  ASSERT_TRUE(pressKeys(*window, {"alt+h"}));
  const auto menu = [](const uitest::Image& s) { return crop(s, 274, 40, 128, 136); };
  const uitest::Image shot = gameShot(*window, [&](const uitest::Image& s) {
    return uitest::matchesGolden(menu(s), "help-menu-over-nestest.png");
  });
  uitest::expectMatchesGolden(menu(shot), "help-menu-over-nestest.png");
  ASSERT_TRUE(pressKeys(*window, {"Escape"}));
  closeAndExpectCleanEnd(program, *window);
}

TEST_F(GuiProgram, TheGamesSoundReachesTheSystemOutput) {
  ProgramProcess program(home, {copyOf(kBeepRom, home.root() / "roms", "beep.nes").string()});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  double level = 0;
  const bool heard = waitUntil([&] {
    const auto rms = recordOutputLevel(1.0);
    if (!rms) return false;
    level = *rms;
    return level > 500;
  });
  EXPECT_TRUE(heard) << "the output's level stayed at " << level;
  closeAndExpectCleanEnd(program, *window);
}

TEST_F(GuiProgram, ASecondStartHandsItsCartridgeToTheRunningProgram) {
  const fs::path nestest = testsupport::testdataPath("nes/nestest.nes");
  VELBRA_REQUIRE_DATA(nestest);
  const fs::path roms = home.root() / "roms";
  copyOf(kBeepRom, roms, "beep.nes");
  ProgramProcess first(home, {nestest.string()});
  const auto window = first.waitForWindow();
  ASSERT_TRUE(window) << first.errorOutput();
  gameShot(*window, [](const uitest::Image& s) { return litPixels(s) > 500; });

  // Started from the ROM folder with a relative name, as a file manager or a shell would.
  ProgramProcess second(home, {"beep.nes"}, roms);
  const auto code = second.waitForExit();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0) << second.errorOutput();
  EXPECT_EQ(windowsTitled("Velbra").size(), 1u);

  // The first now plays the forwarded cartridge: one light-blue backdrop. Until the cartridge
  // has written its palette the backdrop is the colour the palette held at power-on, and a core
  // held up on a busy machine showed that one long enough to pass for settled.
  const auto lightBlue = [](std::uint32_t c) { return (c & 0xFF) > ((c >> 16) & 0xFF); };
  const uitest::Image shot = gameShot(*window, [&](const uitest::Image& s) {
    return nesPixel(s, 128, 120) != 0 && nesPixel(s, 128, 120) == nesPixel(s, 10, 10) &&
           lightBlue(nesPixel(s, 128, 120));
  });
  const std::uint32_t blue = nesPixel(shot, 128, 120);
  EXPECT_GT(blue & 0xFF, (blue >> 16) & 0xFF) << std::hex << blue;
  closeAndExpectCleanEnd(first, *window);
  const nlohmann::json recent = readJson(home.dataFolder() / "config" / "recent-cartridges.json");
  ASSERT_TRUE(recent.contains("items")) << recent.dump();
  ASSERT_GE(recent["items"].size(), 2u);
  // Each kept as its absolute, normalised path (the test data's path may hold "..").
  EXPECT_EQ(recent["items"][0]["path"],
            fs::absolute(roms / "beep.nes").lexically_normal().string());
  EXPECT_EQ(recent["items"][1]["path"], fs::absolute(nestest).lexically_normal().string());
}

TEST_F(GuiProgram, ClosingKeepsTheWindowAndTheBatteryAndARestartPutsThemBack) {
  const fs::path rom = copyOf(kBeepRom, home.root() / "roms", "beep.nes");
  std::optional<WindowGeometry> placed;
  {
    ProgramProcess program(home, {rom.string()});
    const auto window = program.waitForWindow();
    ASSERT_TRUE(window) << program.errorOutput();
    gameShot(*window, [](const uitest::Image& s) { return nesPixel(s, 128, 120) != 0; });
    ASSERT_TRUE(moveWindow(*window, 40, 6));
    ASSERT_TRUE(waitUntil([&] {
      placed = windowGeometry(*window);
      return placed && placed->x == 40 && placed->y == 6;
    }));
    closeAndExpectCleanEnd(program, *window);
  }
  const nlohmann::json state = readJson(home.dataFolder() / "config" / "shell-state.json");
  EXPECT_EQ(state["layout"]["windowPosition"], (nlohmann::json{{"x", 40}, {"y", 6}}))
      << state.dump();
  EXPECT_EQ(state["layout"]["screenSize"], 3);
  // The battery RAM, written when the cartridge went: the ROM's signature and its frame count.
  fs::path save;
  for (const auto& entry : fs::directory_iterator(home.dataFolder() / "saves"))
    if (readText(entry.path()).rfind("VELBRA-SAVE", 0) == 0) save = entry.path();
  ASSERT_FALSE(save.empty());
  // Cut short, as a full disk leaves a copy made elsewhere: the restart cannot load it, keeps it
  // under a name of its own and tells the user; the game's new save goes to the usual name.
  const std::string cut = readText(save).substr(0, 4096);
  std::ofstream(save, std::ios::binary | std::ios::trunc) << cut;

  ProgramProcess again(home, {rom.string()});
  const auto window = again.waitForWindow();
  ASSERT_TRUE(window) << again.errorOutput();
  const fs::path kept = save.string() + ".bak";
  EXPECT_TRUE(waitUntil([&] { return fs::exists(kept); }));
  EXPECT_EQ(readText(kept), cut);
  std::optional<WindowGeometry> restored;
  EXPECT_TRUE(waitUntil([&] {
    restored = windowGeometry(*window);
    return restored && restored->x == placed->x && restored->y == placed->y;
  })) << "placed at "
      << (restored ? restored->x : -1) << "," << (restored ? restored->y : -1);
  EXPECT_EQ(restored->width, placed->width);
  EXPECT_EQ(restored->height, placed->height);
  closeAndExpectCleanEnd(again, *window);
  EXPECT_EQ(readText(save).rfind("VELBRA-SAVE", 0), 0u);
  EXPECT_EQ(readText(kept), cut);
}

TEST_F(GuiProgram, ATerminationSignalClosesItAsItsCloseButtonDoes) {
  ProgramProcess program(home, {copyOf(kBeepRom, home.root() / "roms", "beep.nes").string()});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  gameShot(*window, [](const uitest::Image& s) { return nesPixel(s, 128, 120) != 0; });
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  const auto code = program.waitForExit();
  ASSERT_TRUE(code) << "a terminated program still runs";
  EXPECT_EQ(*code, 0) << program.errorOutput();
  const nlohmann::json state = readJson(home.dataFolder() / "config" / "shell-state.json");
  EXPECT_TRUE(state["layout"].contains("windowPosition")) << state.dump();
}

TEST_F(GuiProgram, ABrokenPreferencesFileStartsWithTheDefaultsAndIsLeftAsItWas) {
  const fs::path preferences = home.dataFolder() / "config" / "preferences.json";
  fs::create_directories(preferences.parent_path());
  const std::string broken = "{\"version\": 1, \"values\": {";
  std::ofstream(preferences) << broken;
  const fs::path diagnostics = home.root() / "frames.json";
  ProgramProcess program(home, {copyOf(kBeepRom, home.root() / "roms", "beep.nes").string()}, {},
                         {{"VELBRA_WIN_DIAGNOSTICS", diagnostics.string()}});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  gameShot(*window, [](const uitest::Image& s) { return nesPixel(s, 128, 120) != 0; });
  closeAndExpectCleanEnd(program, *window);
  EXPECT_EQ(readText(preferences), broken);
  // The frame statistics asked for: frames went from the core to the screen.
  const nlohmann::json frames = readJson(diagnostics);
  EXPECT_GT(frames.value("published", 0), 0) << frames.dump();
  EXPECT_GT(frames.value("consumed", 0), 0) << frames.dump();
  EXPECT_GT(frames["latency"].value("count", 0), 0) << frames.dump();
}

// The mean brightness (0 to 255) of the title bar's band at the window's top.
double titleBarBrightness(const uitest::Image& shot) {
  if (shot.width < 20 || shot.height < 40) return -1;
  double sum = 0;
  std::size_t n = 0;
  for (std::uint32_t y = 4; y < 28; ++y)
    for (std::uint32_t x = 8; x < shot.width - 8; ++x, ++n) {
      const std::uint32_t p = shot.at(x, y);
      sum += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
    }
  return sum / static_cast<double>(n);
}

// With the theme left to follow the system, a switch of the desktop between light and dark
// while the program runs changes its window at once, both ways.
TEST_F(GuiProgram, TheWindowFollowsTheDesktopBetweenLightAndDark) {
  testsupport::StandInPortal portal(0);
  ASSERT_TRUE(portal.ready());
  ProgramProcess program(home, {}, {}, {{"DBUS_SESSION_BUS_ADDRESS", portal.address()}});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  auto shows = [&](bool light) {
    const uitest::Image shot = settledShot(
        *window,
        [&](const uitest::Image& s) {
          const double b = titleBarBrightness(s);
          return light ? b > 160 : (b >= 0 && b < 96);
        },
        std::chrono::seconds(60));
    const double b = titleBarBrightness(shot);
    return light ? b > 160 : (b >= 0 && b < 96);
  };
  ASSERT_TRUE(shows(true)) << "the desktop prefers light at the start";
  portal.setColorScheme(1);
  EXPECT_TRUE(shows(false)) << "still light after the desktop switched to dark";
  portal.setColorScheme(0);
  EXPECT_TRUE(shows(true)) << "still dark after the desktop switched back to light";
  closeAndExpectCleanEnd(program, *window);
}

// Pixels of a part of the picture brighter than mid-grey: text and icons on a dark picture.
std::size_t brightPixels(const uitest::Image& shot, std::uint32_t x0, std::uint32_t y0,
                         std::uint32_t width, std::uint32_t height) {
  std::size_t bright = 0;
  for (std::uint32_t y = y0; y < y0 + height && y < shot.height; ++y)
    for (std::uint32_t x = x0; x < x0 + width && x < shot.width; ++x) {
      const std::uint32_t c = shot.at(x, y);
      bright += ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) > 0xC0;
    }
  return bright;
}

TEST_F(GuiProgram, AFirstStartWithoutACartridgeShowsTheNoMachineCard) {
  ProgramProcess program(home, {});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  // The card's power icon and "未开机" in the middle of the black picture, with no input at all.
  const auto carded = [](const uitest::Image& s) {
    return brightPixels(s, kWindowWidth / 2 - 100, kPictureTop + kPictureHeight / 2 - 80, 200,
                        160) > 40;
  };
  const uitest::Image shot = gameShot(*window, carded);
  EXPECT_TRUE(carded(shot)) << "the picture stayed an empty black box";
  closeAndExpectCleanEnd(program, *window);
}

TEST_F(GuiProgram, FullScreenShowsTheGameBetweenBlackBarsWithoutTheWindowsOutline) {
  ProgramProcess program(home, {copyOf(kBeepRom, home.root() / "roms", "beep.nes").string()});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  const uitest::Image windowed = shownWindow(*window, [](const uitest::Image& s) {
    return s.width == kWindowWidth && nesPixel(s, 128, 120) != 0;
  });
  const std::uint32_t backdrop = nesPixel(windowed, 128, 120);
  const std::uint32_t outline = windowed.at(0, windowed.height / 2) & 0xFFFFFF;
  ASSERT_NE(outline, 0u) << "the window draws its outline";

  ASSERT_TRUE(pressKeys(*window, {"ctrl+F11"}));
  // The 1280 x 800 screen: an 8:7 picture 800 lines high in the middle, bars left and right;
  // where the outline would run over the picture, the picture is seen. A picture holding still
  // is not enough: a program stopped halfway through the change shows one (the game stretched
  // over the whole screen), so the wait is for this look, and a failure says where it differs.
  const std::vector<std::uint32_t> barColumns = {0, 5, 100, 1179, 1274, 1279};
  const std::vector<std::uint32_t> rows = {0, 400, 799};
  const auto fullScreenLook = [&](const uitest::Image& s) {
    if (s.width != 1280 || s.height != 800 || (s.at(640, 400) & 0xFFFFFF) != backdrop) return false;
    for (const std::uint32_t x : barColumns)
      for (const std::uint32_t y : rows)
        if ((s.at(x, y) & 0xFFFFFF) != 0) return false;
    return (s.at(640, 0) & 0xFFFFFF) == backdrop && (s.at(640, 799) & 0xFFFFFF) == backdrop;
  };
  const uitest::Image full = settledShot(*window, fullScreenLook);
  ASSERT_EQ(full.width, 1280u);
  for (const std::uint32_t x : barColumns)
    for (const std::uint32_t y : rows)
      EXPECT_EQ(full.at(x, y) & 0xFFFFFF, 0u) << "bar pixel " << x << "," << y;
  EXPECT_EQ(full.at(640, 0) & 0xFFFFFF, backdrop);
  EXPECT_EQ(full.at(640, 799) & 0xFFFFFF, backdrop);

  ASSERT_TRUE(pressKeys(*window, {"ctrl+F11"}));
  const uitest::Image back = gameShot(*window, [&](const uitest::Image& s) {
    return (s.at(0, s.height / 2) & 0xFFFFFF) == outline;
  });
  EXPECT_EQ(back.at(0, back.height / 2) & 0xFFFFFF, outline) << "the outline came back";
  closeAndExpectCleanEnd(program, *window);
}

// The error log's entries from `source`, in all of its files.
std::size_t loggedFrom(const UserHome& home, const std::string& source) {
  std::size_t count = 0;
  const fs::path logs = home.dataFolder() / "logs";
  std::error_code ec;
  for (fs::recursive_directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::istringstream lines(readText(it->path()));
    for (std::string line; std::getline(lines, line);)
      count += line.find("\"source\":\"" + source + "\"") != std::string::npos;
  }
  return count;
}

// The error notices listed in the open notice panel: the red marks down its left side.
std::size_t errorNoticesListed(const uitest::Image& shot) {
  // A mark is a ring with a stroke inside: its red rows come with gaps of a few lines, while
  // the entries lie some 80 lines apart.
  std::size_t marks = 0;
  std::optional<std::uint32_t> lastRed;
  const std::uint32_t x0 = shot.width > 240 ? shot.width - 240 : 0;
  for (std::uint32_t y = 0; y + 40 < shot.height; ++y) {
    bool red = false;
    for (std::uint32_t x = x0; x < x0 + 40 && x < shot.width && !red; ++x) {
      const std::uint32_t c = shot.at(x, y);
      red = ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 110 && (c & 0xFF) < 110;
    }
    if (!red) continue;
    marks += !lastRed || y - *lastRed > 12;
    lastRed = y;
  }
  return marks;
}

// A cartridge that fails to load, given on the command line or handed over by a second start,
// is told in a notice with its reason, as when it is opened with the dialog; the log keeps its
// code. The notice panel, open from the first on, lists one more error for each.
TEST_F(GuiProgram, ACartridgeFromTheCommandLineThatFailsIsToldInANotice) {
  const fs::path roms = home.root() / "roms";
  const std::string beep = readText(kBeepRom);
  fs::create_directories(roms);
  std::ofstream(roms / "truncated.nes", std::ios::binary) << beep.substr(0, 116);
  std::string mapper6 = beep;  // FFE's mapper 6, which no plug-in takes
  mapper6[6] = static_cast<char>((mapper6[6] & 0x0F) | 0x60);
  mapper6[7] = static_cast<char>(mapper6[7] & 0x0F);
  std::ofstream(roms / "mapper6.nes", std::ios::binary) << mapper6;
  fs::create_directories(roms / "folder.nes");

  ProgramProcess program(home, {(roms / "truncated.nes").string()});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  ASSERT_TRUE(waitUntil([&] { return loggedFrom(home, "launchCartridge") == 1; }));
  const uitest::Image first = shownWindow(*window);
  // The bell at the right end of the status bar opens the panel of every notice so far.
  ASSERT_TRUE(
      clickAt(*window, static_cast<int>(first.width) - 26, static_cast<int>(first.height) - 16));
  const auto listed = [&](std::size_t n) {
    return errorNoticesListed(settledShot(
               *window, [&](const uitest::Image& s) { return errorNoticesListed(s) == n; })) == n;
  };
  EXPECT_TRUE(listed(1)) << "the truncated cartridge of the command line";

  const std::vector<std::pair<const char*, std::string>> handedOver = {
      {"a folder", (roms / "folder.nes").string()},
      {"an unknown mapper", (roms / "mapper6.nes").string()},
      {"a missing file", (roms / "missing.nes").string()},
  };
  std::size_t expected = 1;
  for (const auto& [what, path] : handedOver) {
    SCOPED_TRACE(what);
    ProgramProcess second(home, {path});
    const auto code = second.waitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << second.errorOutput();
    ++expected;
    ASSERT_TRUE(waitUntil([&] { return loggedFrom(home, "launchCartridge") == expected; }));
    EXPECT_TRUE(listed(expected));
  }
  closeAndExpectCleanEnd(program, *window);
}

// Ctrl+O's file chooser belongs to the main window, which takes no input while it is open: a
// click on the main window leaves the chooser in front, not hidden behind a window that looks
// frozen.
TEST_F(GuiProgram, TheOpenDialogStaysInFrontWhenTheMainWindowIsClicked) {
  ProgramProcess program(home, {});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  shownWindow(*window);
  ASSERT_TRUE(pressKeys(*window, {"ctrl+o"}));
  std::string chooser;
  ASSERT_TRUE(waitUntil([&] {
    const auto found = windowsTitled("打开卡带");
    if (!found.empty()) chooser = found.front();
    return !chooser.empty() && activeWindow() == chooser;
  })) << "no file chooser came";
  EXPECT_TRUE(waitUntil([&] { return transientFor(chooser) == *window; }))
      << "the chooser is not marked as the main window's";

  // The chooser moved off the main window's top left corner, which is then clicked.
  const auto placed = windowGeometry(*window);
  ASSERT_TRUE(placed);
  ASSERT_TRUE(moveWindow(chooser, placed->x + 450, placed->y + 300));
  ASSERT_TRUE(clickAt(*window, 100, 100));
  // The window manager takes its events in order: once it has moved the chooser again, it has
  // handled the click before.
  ASSERT_TRUE(moveWindow(chooser, placed->x + 460, placed->y + 300));
  const std::vector<std::string> order = stackingOrder();
  const auto at = [&](const std::string& w) { return std::find(order.begin(), order.end(), w); };
  ASSERT_NE(at(chooser), order.end());
  ASSERT_NE(at(*window), order.end());
  EXPECT_GT(at(chooser) - order.begin(), at(*window) - order.begin())
      << "the main window came over the chooser";

  ASSERT_TRUE(pressKeys(chooser, {"Escape"}));
  ASSERT_TRUE(waitUntil([] { return windowsTitled("打开卡带").empty(); }));
  closeAndExpectCleanEnd(program, *window);
}

struct FailureCase {
  const char* name;
  std::function<std::vector<std::string>(const UserHome&)> arguments;
  EnvChanges environment;
  const char* message;
  bool box;                         // shown in an error box (there is a display)
  bool startMode = false;           // ends before any user data is touched
  const char* logSource = nullptr;  // the error log's report, when one is written
};

constexpr const char* kScreenMessage =
    "无法初始化画面渲染，当前电脑不支持。\n需要支持 OpenGL 3.3 "
    "的显卡与驱动，或系统自带的软件渲染（Mesa 的 llvmpipe）。";

// The error log's reports of the composition root (logs/DATE/errors.jsonl): their sources.
std::vector<std::string> reportedSources(const UserHome& home) {
  std::vector<std::string> sources;
  std::error_code ignored;
  for (const auto& day : fs::directory_iterator(home.dataFolder() / "logs", ignored)) {
    std::istringstream lines(readText(day.path() / "errors.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
      if (entry.is_object() && entry.value("code", "") == "shell.mainError")
        sources.push_back(entry["context"].value("source", ""));
    }
  }
  return sources;
}

TEST_F(GuiProgram, StartUpFailuresAreToldAndEndWithCodeOne) {
  const std::vector<FailureCase> cases = {
      {"the user-data folder is a file",
       [](const UserHome& h) {
         std::ofstream(h.root() / "not-a-folder") << "x";
         return std::vector<std::string>{"--user-data-dir=" + (h.root() / "not-a-folder").string()};
       },
       {},
       "无法启动：这份用户数据正在被另一个 Velbra 使用，但它没有响应。请先结束它再启动。",
       true},
      {"no display",
       [](const UserHome&) { return std::vector<std::string>{}; },
       {{"DISPLAY", std::nullopt}},
       "无法启动：创建窗口失败",
       false},
      // A display that takes windows but gives no OpenGL 3.3 context: no driver at all, or
      // one that offers too old a version.
      {"no OpenGL driver",
       [](const UserHome& h) {
         fs::create_directories(h.root() / "no-drivers");
         return std::vector<std::string>{};
       },
       {{"LIBGL_DRIVERS_PATH", "NO_DRIVERS"}},
       kScreenMessage,
       true,
       false,
       "screenHost"},
      {"OpenGL older than 3.3",
       [](const UserHome&) { return std::vector<std::string>{}; },
       {{"MESA_GL_VERSION_OVERRIDE", "3.0"}},
       kScreenMessage,
       true,
       false,
       "screenHost"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    UserHome user;
    EnvChanges environment = c.environment;
    for (auto& [name, value] : environment)
      if (value == "NO_DRIVERS") value = (user.root() / "no-drivers").string();  // an empty folder
    ProgramProcess program(user, c.arguments(user), {}, environment);
    if (c.box) {
      // The box is GTK's (zenity), a child of the program; Enter presses its button.
      std::optional<std::string> box;
      ASSERT_TRUE(waitUntil([&] {
        const auto boxes = windowsTitled("Velbra");
        if (!boxes.empty()) box = boxes.front();
        return box.has_value() || !program.running();
      }));
      ASSERT_TRUE(box) << program.errorOutput();
      // GTK takes the key once its box has the focus and is drawn with its button.
      const auto drawn = [](const uitest::Image& s) {
        return s.width > 0 && !blankPart(s, 0, 0, s.width, s.height);
      };
      EXPECT_TRUE(focusWindow(*box));
      EXPECT_TRUE(drawn(settledShot(*box, drawn))) << "the box was never drawn";
      EXPECT_TRUE(pressKeys(*box, {"Return"}));
    }
    const auto code = program.waitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    EXPECT_NE(program.errorOutput().find(c.message), std::string::npos) << program.errorOutput();
    EXPECT_FALSE(fs::exists(user.dataFolder() / "lockfile"));
    if (c.startMode) {
      EXPECT_FALSE(fs::exists(user.dataFolder()));
    }
    if (c.logSource) {
      EXPECT_EQ(reportedSources(user), std::vector<std::string>{c.logSource});
    }
  }
}

// The accent-coloured button in the title bar's right half (the update's "更新"; the logo on
// the left and the window's frame share its colour): the middle of the box of its pixels, once
// they fill a button's box.
std::optional<std::pair<int, int>> titleBarButton(const uitest::Image& shot) {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, count = 0;
  if (shot.width < 8 || shot.height < kPictureTop) return std::nullopt;
  for (std::uint32_t y = 3; y + 3 < kPictureTop; ++y)
    for (std::uint32_t x = shot.width / 2; x + 3 < shot.width; ++x) {
      const std::uint32_t p = shot.at(x, y);
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (b - r < 60 || b < 120 || g > b) continue;
      ++count;
      left = std::min(left, int(x)), right = std::max(right, int(x));
      top = std::min(top, int(y)), bottom = std::max(bottom, int(y));
    }
  if (count < 150 || right - left < 20 || bottom - top < 10) return std::nullopt;
  return std::pair{(left + right) / 2, (top + bottom) / 2};
}

bool sameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y || fs::file_size(a) != fs::file_size(b)) return false;
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
      return false;
  }
  return true;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A copy of the program in a folder of its own, started against a local HTTPS feed that offers a
// newer version (a small stand-in that, started as the update, replaces its target and notes
// its own start): the automatic check finds it, downloads and verifies it, the title bar offers
// it, and a click installs it over the copy. An offer signed by another key, or whose file does
// not match its digest, is refused and leaves the copy byte-identical.
TEST_F(GuiProgram, UpdatesACopyOfItselfFromASignedFeedAndRefusesBadOffers) {
  if (std::string(VELBRA_UPDATE_TEST_KEY_FILE).empty()) {
    GTEST_SKIP() << "a build without the update test key";
  }
  namespace su = velbra::shell_update_test;
  struct Case {
    const char* name;
    bool signedByTheBuild;
    bool digestMatches;
  };
  const auto probe = su::readBytes(VELBRA_UPDATE_PROBE);
  const std::string newProgram =
      std::string(probe.begin(), probe.end()) + "\nvelbra-version 9.9.9\n";
  for (const Case& c : {Case{"signed and matching", true, true}, Case{"another key", false, true},
                        Case{"wrong digest", true, false}}) {
    SCOPED_TRACE(c.name);
    UserHome user;
    const fs::path copy = user.root() / "app" / "velbra";
    fs::create_directories(copy.parent_path());
    fs::copy_file(VELBRA_PROGRAM, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);

    su::TestServer server;
    velbra::win32::infra::UpdateManifest offer{
        "9.9.9",
        "Velbra-9.9.9",
        newProgram.size(),
        su::sha256Hex(c.digestMatches ? newProgram : newProgram + "?"),
        {}};
    const auto signature = su::keys().sign(
        velbra::win32::infra::signedManifestText(offer),
        c.signedByTheBuild ? fs::path(VELBRA_UPDATE_TEST_KEY_FILE) : su::keys().otherKey);
    const nlohmann::json feed{{"version", offer.version},
                              {"file", offer.file},
                              {"size", offer.size},
                              {"sha256", offer.sha256},
                              {"signature", su::base64(signature)}};
    server.route("/feed/latest.json", su::Route{200, feed.dump(), true, "", -1, true});
    server.route("/feed/Velbra-9.9.9", su::Route{200, newProgram, true, "", -1, true});
    const fs::path log = user.root() / "probe.log";
    ProgramProcess program(user, {}, {},
                           {{"VELBRA_UPDATE_FEED_URL", server.base() + "/feed"},
                            {"VELBRA_UPDATE_CA_FILE", su::keys().caCert.string()},
                            {"VELBRA_PROBE_LOG", log.string()}},
                           copy);
    const auto window = program.waitForWindow();
    ASSERT_TRUE(window) << program.errorOutput();

    if (c.signedByTheBuild && c.digestMatches) {
      std::optional<std::pair<int, int>> button;
      ASSERT_TRUE(waitUntil([&] {
        return (button = titleBarButton(screenshot(*window))).has_value();
      })) << "no update offered; the feed saw "
          << server.requests().size() << " requests\n"
          << program.errorOutput();
      EXPECT_TRUE(contains(server.requests(), "/feed/Velbra-9.9.9"));
      ASSERT_EQ(
          runCommand({"xdotool", "mousemove", "--window", *window, std::to_string(button->first),
                      std::to_string(button->second), "click", "1"})
              .status,
          0);
      const auto code = program.waitForExit();
      ASSERT_TRUE(code) << "the program did not end for its update";
      EXPECT_EQ(*code, 0) << program.errorOutput();
      // The update copies itself over the program and flushes the copy to disk before it starts
      // it; on a disk busy with other writers the flush alone took minutes. The wait is for the
      // update's end (its own wait for the old program is bounded), then for the start it made.
      ASSERT_TRUE(waitUntil([&] { return readText(log).find("applied ") != std::string::npos; },
                            std::chrono::minutes(10)))
          << "the update did not end: " << readText(log);
      ASSERT_TRUE(waitUntil([&] {
        return readText(log).find("started 9.9.9") != std::string::npos;
      })) << readText(log);
      EXPECT_EQ(readText(copy), newProgram);
      EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms(0755));
      EXPECT_FALSE(fs::exists(copy.string() + ".new"));
      continue;
    }

    // Refused: the feed was read (and the file, when the offer's signature held) to its end and
    // no update file is left; closed as the user would, the copy is the program it was.
    const fs::path updates = user.dataFolder() / "updates";
    const auto noUpdateFile = [&] {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(updates, ec))
        if (entry.path().filename().string().rfind("Velbra-9.9.9", 0) == 0) return false;
      return true;
    };
    const std::string lastRead = c.signedByTheBuild ? "/feed/Velbra-9.9.9" : "/feed/latest.json";
    ASSERT_TRUE(waitUntil([&] { return contains(server.hungUp(), lastRead) && noUpdateFile(); }))
        << "the feed saw " << server.requests().size() << " requests\n"
        << program.errorOutput();
    closeAndExpectCleanEnd(program, *window);
    EXPECT_EQ(contains(server.requests(), "/feed/Velbra-9.9.9"), c.signedByTheBuild);
    EXPECT_TRUE(sameBytes(copy, VELBRA_PROGRAM)) << "the copy was changed";
    EXPECT_FALSE(fs::exists(log)) << readText(log);
  }
}

// Whether the pointer is hidden, as a program that takes the mouse hides it (every pixel of the
// cursor's image transparent).
bool pointerHidden() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool hidden = false;
  int event = 0, error = 0;
  if (XFixesQueryExtension(display, &event, &error)) {
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
      hidden = true;
      for (int i = 0; i < image->width * image->height; ++i)
        if ((image->pixels[i] >> 24) & 0xFF) hidden = false;
      XFree(image);
    }
  }
  XCloseDisplay(display);
  return hidden;
}

// The program holds the pointer as its user sees it: grabbed and hidden. A grab alone is also
// the window manager's own for the moment it takes to pass a click on to the window.
bool pointerTaken() {
  return uitest::pointerGrabbed() && pointerHidden();
}

// A learning machine (小霸王 2000) with a stand-in ROM, chosen in the saved layout: its picture
// takes the mouse on a click, and its keyboard takes every key but the Ctrl and Alt chords.
TEST_F(GuiProgram, ALearningMachineGivesTheMouseBackAndItsMenusOpenFromTheKeyboard) {
  const fs::path roms = home.dataFolder() / "roms";
  fs::create_directories(roms / "sb2000");
  const auto rom = testsupport::patterned(512 * 1024, 7);
  std::ofstream(roms / "sb2000" / "a.rom", std::ios::binary)
      .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  std::ofstream(roms / "selection.json") << R"({"sb2000": "a.rom"})";
  fs::create_directories(home.dataFolder() / "config");
  std::ofstream(home.dataFolder() / "config" / "shell-state.json")
      << R"({"layout": {"selectedMachine": "sb2000", "screenSize": 3}})";

  ProgramProcess program(home, {});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  // Its size and place once the window manager has placed it and the program drawn it there.
  ASSERT_TRUE(windowDrawn(shownWindow(*window))) << "the main window was never drawn";
  const auto at = windowGeometry(*window);
  ASSERT_TRUE(at);
  const std::string cx = std::to_string(at->x + at->width / 2);
  const std::string cy = std::to_string(at->y + at->height / 2);
  const auto click = [&](const std::string& button, int times = 1) {
    ASSERT_EQ(runCommand({"xdotool", "windowactivate", "--sync", *window}).status, 0);
    ASSERT_EQ(runCommand({"xdotool", "mousemove", "--sync", cx, cy}).status, 0);
    ASSERT_EQ(
        runCommand({"xdotool", "click", "--repeat", std::to_string(times), "--delay", "80", button})
            .status,
        0);
  };
  // The picture as it stands once the program has dealt with what came before.
  const auto settle = [&] { settledShot(*window); };
  // The middle of the picture, where a machine that is off shows its card.
  const auto card = [&](const uitest::Image& shot) {
    return crop(shot, static_cast<std::uint32_t>(at->width / 2 - 100),
                static_cast<std::uint32_t>(at->height / 2 - 80), 200, 160);
  };
  const auto carded = [&](const uitest::Image& shot) {
    const uitest::Image part = card(shot);
    return brightPixels(part, 0, 0, part.width, part.height) > 40;
  };
  const uitest::Image off = settledShot(*window, carded);
  ASSERT_TRUE(carded(off)) << "no card on the machine that is off";
  const uitest::Image offCard = card(off);
  // The machine is on once its card has left the picture. A click before then is rightly left
  // alone, and the power-on takes a loaded machine longer than any count of clicks foresaw.
  const auto machineOn = [&] { return differingPixels(card(screenshot(*window)), offCard) > 40; };
  // A click on the picture of the machine that is on takes the pointer.
  const auto capture = [&] {
    if (!waitUntil(machineOn)) return false;
    click("1");
    return waitUntil(pointerTaken);
  };
  const auto released = [] { return waitUntil([] { return !uitest::pointerGrabbed(); }); };
  // How the pointer and the focus stood, for a failure's message.
  const auto pointerState = [&] {
    return std::string("(grabbed ") + (uitest::pointerGrabbed() ? "yes" : "no") + ", hidden " +
           (pointerHidden() ? "yes" : "no") + ", the active window " + activeWindow() +
           ", the program's " + *window + ", the X focus in it " +
           (holdsFocus(*window) ? "yes" : "no") + ")";
  };
  // An open menu lights its title in the menu bar.
  const auto menuBar = [&] { return crop(screenshot(*window), 0, 0, at->width, kPictureTop); };
  const auto menuOpen = [&](const uitest::Image& closed) {
    return waitUntil([&] { return differingPixels(menuBar(), closed) > 100; });
  };
  const auto menuClosed = [&](const uitest::Image& closed) {
    return waitUntil([&] { return differingPixels(menuBar(), closed) == 0; });
  };

  // The machine starts off: its picture leaves the pointer alone, its menus open from the keys.
  click("1");
  settle();
  EXPECT_FALSE(uitest::pointerGrabbed()) << "a powered-off machine's picture took the pointer";
  const uitest::Image closed = menuBar();
  ASSERT_TRUE(pressKeys(*window, {"alt+m"}));
  EXPECT_TRUE(menuOpen(closed)) << "no menu opened on the machine that is off";
  ASSERT_TRUE(pressKeys(*window, {"Escape"}));
  EXPECT_TRUE(menuClosed(closed));

  // Turned on, a click takes it.
  ASSERT_TRUE(pressKeys(*window, {"ctrl+F9"}));
  ASSERT_TRUE(capture()) << pointerState() << "\n" << program.errorOutput();
  // The right double-click frees it, and the press that did so does not take it again.
  click("3", 2);
  EXPECT_TRUE(released());
  settle();
  EXPECT_FALSE(uitest::pointerGrabbed()) << "taken again by the double-click's own press";

  // Alt+M opens 机器 from the machine's keyboard, and the menu has the pointer.
  ASSERT_TRUE(capture()) << pointerState() << "\n" << program.errorOutput();
  ASSERT_TRUE(pressKeys(*window, {"alt+m"}));
  EXPECT_TRUE(menuOpen(closed)) << "no menu opened";
  EXPECT_TRUE(released());
  ASSERT_TRUE(pressKeys(*window, {"Escape"}));
  EXPECT_TRUE(menuClosed(closed));

  // F10 alone, and Alt let go before M, are keys of the machine's keyboard like any key without
  // a Ctrl or Alt held: they open no menu and the picture keeps the pointer.
  ASSERT_TRUE(capture()) << pointerState() << "\n" << program.errorOutput();
  ASSERT_TRUE(pressKeys(*window, {"F10", "alt", "m"}));
  settle();
  EXPECT_EQ(differingPixels(menuBar(), closed), 0) << "a menu opened from the machine's keys";
  EXPECT_TRUE(pointerTaken()) << "the machine's keys went elsewhere " << pointerState();

  // A dialog takes the focus and with it the pointer.
  ASSERT_TRUE(pressKeys(*window, {"ctrl+comma"}));
  // The dialog by its title: the active window seen first can be another on its way.
  std::string dialog;
  EXPECT_TRUE(waitUntil([&] {
    const auto found = windowsTitled("首选项");
    dialog = found.empty() ? std::string() : found.front();
    return !dialog.empty() && activeWindow() == dialog;
  })) << "no 首选项 with the focus; the active window "
      << activeWindow();
  EXPECT_TRUE(released());
  ASSERT_TRUE(closeWindow(dialog));
  EXPECT_TRUE(waitUntil([] { return windowsTitled("首选项").empty(); })) << "首选项 stayed open";
  EXPECT_TRUE(waitUntil([&] { return activeWindow() == *window; }))
      << "the active window " << activeWindow() << ", the program's " << *window;

  // Turning the machine off frees it.
  ASSERT_TRUE(capture()) << pointerState() << "\n" << program.errorOutput();
  ASSERT_TRUE(pressKeys(*window, {"ctrl+F9"}));
  EXPECT_TRUE(released());
  closeAndExpectCleanEnd(program, *window);
}

// The media library docked beside the main window and 首选项 opened over it: activating the main
// window raises the docked pair, and the dialog stays above the library.
TEST_F(GuiProgram, ADialogStaysAboveTheDockedLibraryWhenTheMainWindowIsActivated) {
  ProgramProcess program(home, {});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  shownWindow(*window);
  const auto first = [](const std::string& title) {
    const auto found = windowsTitled(title);
    return found.empty() ? std::string() : found.front();
  };
  ASSERT_TRUE(pressKeysSeen(*window, {"alt+f", "l"}));
  std::string library;
  ASSERT_TRUE(waitUntil([&] { return !(library = first("媒体库")).empty(); })) << "no library";
  // The window manager gives the new library the focus some time after it is mapped; a chord
  // typed before then can land in the library instead of the main window. The program asks for
  // the library's activation once more on its turn after showing it, which raised the library
  // over 首选项 on a loaded run; it now asks only while no window gained the focus meanwhile. The
  // chord waits until the library is active and its picture, its caption drawn, holds still.
  ASSERT_TRUE(waitUntil([&] { return activeWindow() == library; }))
      << "the library never got the focus";
  const auto captionDrawn = [](const uitest::Image& s) {
    constexpr std::uint32_t kCaptionHeight = 36;
    if (s.width < 200 || s.height < kCaptionHeight) return false;
    const uitest::Image caption = crop(s, 0, 0, 200, kCaptionHeight);
    for (std::size_t i = 4; i < caption.bgra.size(); i += 4)
      if (std::memcmp(&caption.bgra[i], caption.bgra.data(), 3) != 0) return true;
    return false;
  };
  ASSERT_TRUE(captionDrawn(settledShot(library, captionDrawn))) << "the library drew no caption";
  // The chord goes once the main window holds the keyboard focus again.
  std::string preferences;
  ASSERT_TRUE(pressKeys(*window, {"ctrl+comma"}));
  ASSERT_TRUE(waitUntil([&] { return !(preferences = first("首选项")).empty(); }))
      << "no 首选项; the active window " << activeWindow() << ", the main window " << *window
      << ", the library " << library;
  const auto above = [&] {
    const std::vector<std::string> order = stackingOrder();
    const auto at = [&](const std::string& w) { return std::find(order.begin(), order.end(), w); };
    return at(preferences) != order.end() && at(library) != order.end() &&
           at(preferences) > at(library);
  };
  EXPECT_TRUE(waitUntil(above)) << "首选项 opened under the library";
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(clickAt(*window, 100, 100));
    // Once the window manager moved the dialog, it has handled the click before.
    const auto placed = windowGeometry(preferences);
    ASSERT_TRUE(placed);
    ASSERT_TRUE(moveWindow(preferences, placed->x + 2, placed->y));
    EXPECT_TRUE(waitUntil(above)) << "round " << round;
  }
  ASSERT_TRUE(closeWindow(preferences));
  closeAndExpectCleanEnd(program, *window);
}

// A POST of one MCP request to the program's debug endpoint (the address and token it wrote in
// its user data), with curl; the reply's first text block.
std::string mcpText(const fs::path& dataFolder, const nlohmann::json& call) {
  std::ifstream in(dataFolder / "run" / "debug-endpoint.json");
  const auto endpoint = nlohmann::json::parse(in, nullptr, false);
  if (!endpoint.is_object() || !endpoint.contains("port") || !endpoint.contains("token")) return {};
  const std::string url =
      "http://127.0.0.1:" + std::to_string(endpoint["port"].get<int>()) + "/mcp";
  const nlohmann::json message{
      {"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", call}};
  const auto answer =
      runCommand({"curl", "-s", "--max-time", "30", "-H", "Content-Type: application/json", "-H",
                  "Accept: application/json, text/event-stream", "-H",
                  "Authorization: Bearer " + endpoint["token"].get<std::string>(), "--data-binary",
                  message.dump(), url});
  const auto reply = nlohmann::json::parse(answer.output, nullptr, false);
  if (!reply.is_object() || !reply.contains("result")) return {};
  const auto& content = reply["result"]["content"];
  return content.is_array() && !content.empty() ? content[0].value("text", std::string())
                                                : std::string();
}

// The bytes of the CPU's memory from `address`, read through the MCP tool's hex view.
std::vector<std::uint8_t> machineBytes(const fs::path& dataFolder, int address, int length) {
  const std::string text = mcpText(
      dataFolder, {{"name", "emu_inspect"},
                   {"arguments", {{"what", "memory"}, {"address", address}, {"length", length}}}});
  std::vector<std::uint8_t> bytes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // "0300  1E 9E ...  .. |ascii|"
    if (line.size() < 8 || line.find(" |") == std::string::npos ||
        !std::all_of(line.begin(), line.begin() + 4, [](char c) { return std::isxdigit(c); })) {
      continue;
    }
    std::istringstream hex(line.substr(6, line.find(" |") - 6));
    for (std::string b; hex >> b;)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(b, nullptr, 16)));
  }
  return bytes;
}

// The SB-2000 with its keyboard probe as the ROM: a 40-character line typed at 20 ms a key
// reaches the program as the keyboard's make and break codes, every key, in the order typed.
TEST_F(GuiProgram, ALineTypedFastReachesALearningMachineKeyByKey) {
  const fs::path roms = home.dataFolder() / "roms";
  fs::create_directories(roms / "sb2000");
  fs::copy_file(fs::path(VELBRA_TEST_ROM_DIR) / "typed_line_sb2000.bin",
                roms / "sb2000" / "probe.rom");
  std::ofstream(roms / "selection.json") << R"({"sb2000": "probe.rom"})";
  fs::create_directories(home.dataFolder() / "config");
  std::ofstream(home.dataFolder() / "config" / "shell-state.json")
      << R"({"layout": {"selectedMachine": "sb2000", "screenSize": 3}})";
  // Set-1 make codes; the break is the make with bit 7.
  const std::map<char, std::uint8_t> make = {
      {'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}, {'d', 0x20}, {'e', 0x12}, {'f', 0x21}, {'g', 0x22},
      {'h', 0x23}, {'i', 0x17}, {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {'m', 0x32}, {'n', 0x31},
      {'o', 0x18}, {'p', 0x19}, {'q', 0x10}, {'r', 0x13}, {'s', 0x1F}, {'t', 0x14}, {'u', 0x16},
      {'v', 0x2F}, {'w', 0x11}, {'x', 0x2D}, {'y', 0x15}, {'z', 0x2C}, {'1', 0x02}, {'2', 0x03},
      {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07}, {'7', 0x08}, {'8', 0x09}, {'9', 0x0A},
      {'0', 0x0B}, {' ', 0x39}};
  const std::string line = "the quick brown fox 0123456789 jumps ovr";
  ASSERT_EQ(line.size(), 40u);
  std::vector<std::uint8_t> expected = {0xFA, 0xFA};  // the probe's scan-set command, answered
  for (char c : line) {
    expected.push_back(make.at(c));
    expected.push_back(static_cast<std::uint8_t>(make.at(c) | 0x80));
  }

  const int port = 20000 + static_cast<int>(::getpid() % 20000);
  ProgramProcess program(home, {"--debug-port=" + std::to_string(port)});
  const auto window = program.waitForWindow();
  ASSERT_TRUE(window) << program.errorOutput();
  ASSERT_TRUE(waitUntil([&] {
    return fs::exists(home.dataFolder() / "run" / "debug-endpoint.json");
  })) << program.errorOutput();
  // The power chord once the main window is drawn, still, and holds the keyboard focus (the
  // inspector reads no memory of a machine that is off). Pressed once: the chord toggles, so a
  // second press after a slow start would turn the machine off again.
  ASSERT_TRUE(windowDrawn(shownWindow(*window))) << "the main window was never drawn";
  ASSERT_TRUE(pressKeys(*window, {"ctrl+F9"}));
  ASSERT_TRUE(waitUntil([&] { return !machineBytes(home.dataFolder(), 0x06, 1).empty(); }))
      << "the machine never powered on after its chord\n"
      << program.errorOutput();
  const auto received = [&] {
    const auto count = machineBytes(home.dataFolder(), 0x06, 1);
    return count.empty() ? std::vector<std::uint8_t>{}
                         : machineBytes(home.dataFolder(), 0x0300, std::max<int>(1, count[0]));
  };
  // The probe has set its keyboard up once both answers are in.
  ASSERT_TRUE(waitUntil([&] { return received().size() >= 2 && received()[1] == 0xFA; }))
      << program.errorOutput();
  ASSERT_TRUE(focusWindow(*window));
  ASSERT_EQ(runCommand({"xdotool", "type", "--delay", "20", line}).status, 0);
  std::vector<std::uint8_t> got;
  EXPECT_TRUE(waitUntil([&] {
    got = received();
    return got.size() >= expected.size();
  })) << got.size()
      << " bytes";
  EXPECT_EQ(got, expected);
  closeAndExpectCleanEnd(program, *window);
}

}  // namespace
}  // namespace velbra::programtest
