// The main window's views in a real window under Xvfb with openbox, over the fake models: the
// chrome with the runtime panel, the media panel with a disk and a tape, the printer popup and
// the gamepad settings, each in both themes at the scales 1 and 1.5, compared with goldens; and
// clicks driven with xdotool on the run and media buttons.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include <memory>

#include "gui_support.hpp"
#include "lumet/ui/app_frame.hpp"
#include "lumet/ui/button.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/flyout.hpp"
#include "lumet/ui/host_window.hpp"
#include "lumet/ui/status_bar.hpp"
#include "media_fakes.hpp"
#include "runtime_fakes.hpp"
#include "shell_fakes.hpp"
#include "velbra/shell/ui/gamepad_settings_content.hpp"
#include "velbra/shell/ui/main_window_view.hpp"
#include "velbra/shell/ui/media_panel.hpp"
#include "velbra/shell/ui/printer_popup.hpp"
#include "velbra/shell/ui/runtime_panel.hpp"
#include "velbra/shell/ui/screen_widget.hpp"
#include "velbra/shell/ui/shell_view.hpp"

namespace velbra::viewtest {
namespace {

namespace ui = lumet::ui;
using win32::contracts::RunState;

class GuiViews : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.setEventHandler(&ui::dispatchWindowEvent);
    window = std::make_unique<ui::HostWindow>(
        loop, ui::HostWindow::Options{"VELBRA", 900, 600, ui::ThemeName::Light, 0, true});
    auto main = std::make_unique<win32::ui::MainWindowView>("VELBRA");
    main_ = main.get();
    window->root().setContent(std::move(main));
    main_->setShowBorder(true);

    shell.menuViews = {{"file", "文件", 'F', {}},
                       {"machine", "机器", 'M', {}},
                       {"settings", "设置", 'S', {}},
                       {"help", "帮助", 'H', {}}};
    shell.tabs = {panelTab("runtime.panel", "运行", 0, {}, true),
                  panelTab("media.devices", "设备", 2)};
    win32::contracts::ShellStatusItemModel printer;
    printer.id = "media.printer";
    printer.text = "打印机";
    printer.clickable = printer.hasPopup = true;
    shell.right = {printer};
    shell.active = win32::contracts::ShellActivePanel{"runtime.panel", "运行", true, true};

    runtime.current.runState = RunState::running;
    runtime.current.powerTitle = "断电";
    runtime.current.pauseTitle = "暂停";
    runtime.current.controls = {true, true, true, true, true};
    runtime.current.volume = 80;

    media.current.drives[0].fileText = "dos33.dsk";
    media.current.drives[0].stateText = "空闲";
    media.current.drives[0].canEject = media.current.drives[0].canWriteProtect = true;
    media.current.tape.title = "game.wav";
    media.current.tape.detail = "0:05 / 1:30";
    media.current.tape.stateText = "已停止";
    media.current.tape.canPlay = media.current.tape.canEject =
        media.current.tape.timelineAvailable = true;
    media.current.expansion.note = "不支持";
    media.current.printer.model = "pins24";
    media.current.printer.pins24 = true;
    media.current.printer.stateText = "打印完成";
    media.current.printer.outputText = "已输出 1 页";
    media.current.printer.lastPageText = "最近一页：page-0001.png";
    media.current.printer.canFlush = true;

    view = std::make_unique<win32::ui::ShellView>(window->root(), *main_, shell, post.fn());
    auto screen = std::make_unique<win32::ui::ScreenWidget>(runtime, screenHost, screenInput);
    screen_ = screen.get();
    view->setDisplay(std::move(screen));
    view->registerPanel("runtime.panel", [this] {
      return std::make_unique<win32::ui::RuntimePanelContent>(runtime);
    });
    view->registerPanel("media.devices", [this] {
      return std::make_unique<win32::ui::MediaPanelContent>(media, [] {});
    });
    view->registerPopup(
        "media.printer", [this] { return std::make_unique<win32::ui::PrinterPopupContent>(media); },
        260);
    view->rebuildAll();
    screen_->setEdgeInset(1);
    runtime.changed();

    SDL_SetWindowPosition(SDL_GetWindowFromID(window->id()), 0, 0);
    window->show();
    ASSERT_TRUE(uitest::pumpUntil(
        loop, [&] { return uitest::viewable(window->id()) && window->paintCount() > 0; }));
    parkPointer();
  }
  // The window fills the screen, so the toolkit's parking spot (the screen's bottom right) is
  // the bell's button, whose tooltip then came into the pictures whenever the screenshot came
  // later than the tooltip's delay. The caption's empty stretch between the menus and the
  // caption buttons shows nothing on hover, at either scale.
  void parkPointer() { ASSERT_TRUE(uitest::pointAt(loop, *window, {500, 8}, false)); }
  void TearDown() override {
    view.reset();
    window.reset();
    ui::setUiScale(1.0);
  }
  void settle() {
    post.runAll();
    ASSERT_TRUE(uitest::repainted(loop, *window));
  }
  void showPanel(const std::string& id, const std::string& title, bool autoCollapsible) {
    shell.active = win32::contracts::ShellActivePanel{id, title, autoCollapsible, true};
    for (auto& t : shell.tabs) t.active = t.id == id;
    shell.changed();
    settle();
  }
  // The window's picture in every theme and scale, each against its golden.
  void expectScenes(const std::string& name, const std::function<void()>& prepare = {}) {
    for (double scale : {1.0, 1.5}) {
      ui::setUiScale(scale);
      for (ui::ThemeName theme : {ui::ThemeName::Light, ui::ThemeName::Dark}) {
        window->root().setTheme(theme);
        if (prepare) prepare();
        settle();
        const std::string suffix = std::string(theme == ui::ThemeName::Light ? "-light" : "-dark") +
                                   (scale == 1.0 ? "" : "-150") + ".png";
        // A new scale asks for a new window size, which the window manager gives in its own
        // time: the picture is taken once the server shows the window at the golden's size and
        // the program has laid it out at that size, then painted it again.
        const auto golden =
            uitest::readPng(std::string(VELBRA_UI_GOLDEN_DIR) + "/" + name + suffix);
        ASSERT_TRUE(uitest::pumpUntil(loop, [&] {
          const uitest::Image shot = uitest::screenshot(window->id());
          const ui::Size size = window->root().size();
          const double k = window->root().scale();
          return (!golden || (shot.width == golden->width && shot.height == golden->height)) &&
                 shot.width == std::lround(size.width * k) &&
                 shot.height == std::lround(size.height * k);
        })) << "the window never came to its golden's size";
        settle();
        uitest::expectMatchesGolden(uitest::screenshot(window->id()), name + suffix);
      }
    }
    ui::setUiScale(1.0);
  }

  ui::EventLoop loop;
  FakeShellModel shell;
  FakeRuntimeModel runtime;
  FakeMediaModel media;
  FakeScreenHost screenHost;
  FakeScreenInput screenInput;
  PostQueue post;
  std::unique_ptr<ui::HostWindow> window;
  win32::ui::MainWindowView* main_ = nullptr;
  win32::ui::ScreenWidget* screen_ = nullptr;
  std::unique_ptr<win32::ui::ShellView> view;
};

TEST_F(GuiViews, MainWindowWithTheRuntimePanelLooksAsItsGolden) {
  expectScenes("main-runtime");
}

TEST_F(GuiViews, MediaPanelAndPrinterPopupLookAsTheirGoldens) {
  showPanel("media.devices", "设备", false);
  expectScenes("main-media");
  expectScenes("printer-popup", [&] {
    if (!view->flyout().isOpen()) {
      ASSERT_TRUE(uitest::pointAt(
          loop, *window,
          [&] {
            const ui::Rect b = view->statusItem("media.printer")->bounds();
            return ui::Point{b.x + b.width / 2, b.y + b.height / 2};
          }(),
          true));
    }
    parkPointer();
  });
}

TEST_F(GuiViews, ClicksOnTheRunAndMediaButtonsReachTheModels) {
  settle();
  auto* panel = dynamic_cast<win32::ui::RuntimePanelContent*>(
      main_->appFrame().panelRegion()->children()[0]->children().back().get());
  ASSERT_NE(panel, nullptr);
  const auto centre = [](ui::Widget* w) {
    const ui::Rect b = w->bounds();
    return ui::Point{b.x + b.width / 2, b.y + b.height / 2};
  };
  ASSERT_TRUE(uitest::pointAt(loop, *window, centre(panel->pauseButton()), true));
  ASSERT_TRUE(uitest::pumpUntil(loop, [&] { return !runtime.calls.empty(); }));
  EXPECT_EQ(runtime.calls, (std::vector<std::string>{"pause"}));

  showPanel("media.devices", "设备", false);
  auto* media_panel = dynamic_cast<win32::ui::MediaPanelContent*>(
      main_->appFrame().panelRegion()->children()[0]->children().back().get());
  ASSERT_NE(media_panel, nullptr);
  ASSERT_TRUE(uitest::pointAt(loop, *window, centre(media_panel->driveRows()[0].eject), true));
  ASSERT_TRUE(uitest::pumpUntil(loop, [&] {
    return std::find(media.calls.begin(), media.calls.end(), "ejectFloppy 0") != media.calls.end();
  }));
}

class FakeGamepads final : public win32::contracts::GamepadSettingsModel {
 public:
  win32::contracts::GamepadSettingsView current;
  win32::contracts::GamepadSettingsView view() override { return current; }
  void selectPlayer(int) override {}
  void setSource(int, int) override {}
  void beginCapture(int, const std::string&) override {}
  void clearButton(int) override {}
  void setPad(int, const std::string&) override {}
  void reset() override {}
  void cancelCapture() override {}
  bool captureKey(const std::string&) override { return false; }
  bool isCapturingKey() override { return false; }
  void pollGamepads() override {}
  unsigned int pollInterval() override { return 500; }
  std::function<void()> subscribe(std::function<void()>) override {
    return [] {};
  }
};

TEST(GuiGamepadSettings, LooksAsItsGolden) {
  ui::EventLoop loop;
  loop.setEventHandler(&ui::dispatchWindowEvent);
  FakeGamepads model;
  model.current.state = 1;
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"up", "上"},       {"down", "下"},    {"left", "左"},       {"right", "右"},
      {"select", "选择"}, {"start", "开始"}, {"turboB", "连发 B"}, {"turboA", "连发 A"},
      {"b", "B"},         {"a", "A"}};
  const std::vector<std::string> bindings = {"W",      "S",      "A",      "D", "Right Shift",
                                             "Return", "未绑定", "未绑定", "J", "K"};
  for (int p = 0; p < 2; ++p) {
    win32::contracts::GamepadPlayerView player;
    player.ready = true;
    player.hint = "点手柄上的键，再按下键盘上的键来设置。";
    player.clearLabel = "清除绑定";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      win32::contracts::GamepadButtonRow row;
      row.button = keys[i].first;
      row.label = keys[i].second;
      row.text = bindings[i];
      row.unbound = bindings[i] == "未绑定";
      row.selected = p == 0 && i == 8;
      player.rows.push_back(row);
    }
    model.current.players.push_back(player);
  }
  for (double scale : {1.0, 1.5}) {
    ui::setUiScale(scale);
    for (ui::ThemeName theme : {ui::ThemeName::Light, ui::ThemeName::Dark}) {
      ui::HostWindow w(loop, {"手柄设置", 640, 520, theme, 0, false});
      w.root().setContent(std::make_unique<win32::ui::GamepadSettingsContent>(model));
      w.root().relayout();
      SDL_SetWindowPosition(SDL_GetWindowFromID(w.id()), 0, 0);
      w.show();
      ASSERT_TRUE(
          uitest::pumpUntil(loop, [&] { return uitest::viewable(w.id()) && w.paintCount() > 0; }));
      uitest::parkPointer(loop);
      ASSERT_TRUE(uitest::repainted(loop, w));
      const std::string suffix = std::string(theme == ui::ThemeName::Light ? "-light" : "-dark") +
                                 (scale == 1.0 ? "" : "-150") + ".png";
      uitest::expectMatchesGolden(uitest::screenshot(w.id()), "gamepad-settings" + suffix);
    }
  }
  ui::setUiScale(1.0);
}

}  // namespace
}  // namespace velbra::viewtest
