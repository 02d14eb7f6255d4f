// The shell view over a fake shell model: folded refreshes, the status bar's in-place updates and
// rebuilds, popups, lamps, title-bar items, the bottom panel, keys and presses; and the main
// window view, its logo and the bottom panel's frame.

#include <gtest/gtest.h>

#include <memory>

#include "bottom_panel_view.hpp"
#include "lumet/ui/app_frame.hpp"
#include "lumet/ui/button.hpp"
#include "lumet/ui/context_menu.hpp"
#include "lumet/ui/flyout.hpp"
#include "lumet/ui/label.hpp"
#include "lumet/ui/menu_bar.hpp"
#include "lumet/ui/notification_center.hpp"
#include "lumet/ui/progress_bar.hpp"
#include "lumet/ui/status_bar.hpp"
#include "lumet/ui/title_bar.hpp"
#include "shell_fakes.hpp"
#include "velbra/shell/ui/main_window_view.hpp"
#include "velbra/shell/ui/shell_view.hpp"
#include "widget_support.hpp"

namespace velbra::viewtest {
namespace {

using win32::ui::BottomPanelView;
using win32::ui::MainWindowView;
using win32::ui::ShellView;

// A widget of a fixed natural height that counts how often it was built.
class Block : public lumet::ui::Widget {
 public:
  Block(double height, int* built) : height_(height) {
    if (built) ++*built;
  }
  lumet::ui::Size measure(const lumet::ui::Size& available) override {
    return {available.width, height_};
  }

 private:
  double height_;
};

std::vector<int> iconsDrawn(lumet::ui::Widget& w) {
  uitest::RecordingCanvas canvas;
  w.render(canvas);
  std::vector<int> ids;
  for (const auto& c : canvas.ops("icon")) ids.push_back(c.icon);
  return ids;
}

win32::contracts::ShellMenuItemView entry(std::string id, std::string title,
                                          std::string chord = {}) {
  win32::contracts::ShellMenuItemView e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.chord = std::move(chord);
  return e;
}

win32::contracts::ShellStatusItemModel status(std::string id, std::string text,
                                              bool clickable = false,
                                              std::vector<std::int32_t> icons = {},
                                              bool hasPopup = false) {
  win32::contracts::ShellStatusItemModel m;
  m.id = std::move(id);
  m.text = std::move(text);
  m.clickable = clickable;
  m.icons = std::move(icons);
  m.hasPopup = hasPopup;
  return m;
}

win32::contracts::ShellTitleBarItemModel titleItem(std::string id, std::string label,
                                                   std::string tooltip, double progress,
                                                   bool showProgress) {
  win32::contracts::ShellTitleBarItemModel m;
  m.id = std::move(id);
  m.label = std::move(label);
  m.tooltip = std::move(tooltip);
  m.progress = progress;
  m.showProgress = showProgress;
  return m;
}

class ShellViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto main = std::make_unique<MainWindowView>("VELBRA");
    main_ = main.get();
    ui.root.setContent(std::move(main));
    ui.root.setSize({800, 600});
    model.menuViews = {{"file", "文件", 'F', {entry("file.open", "打开", "Ctrl+O")}},
                       {"help", "帮助", 'H', {entry("help.about", "关于")}}};
    model.tabs = {panelTab("runtime.panel", "运行", 0, {entry("runtime.pause", "暂停")}),
                  panelTab("media.devices", "设备", 2)};
    view = std::make_unique<ShellView>(ui.root, *main_, model, post.fn());
    view->registerPopup(
        "media.printer", [this] { return std::make_unique<Block>(40, &popupsBuilt); }, 260);
    view->registerPopup(
        "debug.service", [this] { return std::make_unique<Block>(40, &popupsBuilt); }, 0);
    view->registerPanel("runtime.panel",
                        [this] { return std::make_unique<Block>(50, &panelsBuilt); });
  }
  void TearDown() override { view.reset(); }

  void click(lumet::ui::Widget* w, int button = 1) {
    ASSERT_NE(w, nullptr);
    const lumet::ui::Rect b = w->bounds();
    const lumet::ui::Point p{b.x + b.width / 2, b.y + b.height / 2};
    ui.root.mouseMove(p, 0);
    ui.root.mouseDown(p, button, 0, ++clickTime * 1000);
    ui.root.mouseUp(p, button, 0);
  }
  void refresh() {
    model.changed();
    post.runAll();
  }

  FakeShellModel model;
  PostQueue post;
  uitest::TestRoot ui;
  MainWindowView* main_ = nullptr;
  std::unique_ptr<ShellView> view;
  int popupsBuilt = 0;
  int panelsBuilt = 0;
  unsigned clickTime = 0;
};

TEST_F(ShellViewTest, ShowsNothingUntilRebuiltAndFoldsNotificationsIntoOneRefresh) {
  EXPECT_TRUE(view->menuBar().menus().empty());
  EXPECT_TRUE(main_->statusBar()->leftItems().empty());
  view->rebuildAll();
  ASSERT_EQ(view->menuBar().menus().size(), 2u);
  EXPECT_EQ(view->menuBar().menus()[0].accessKey, "F");
  EXPECT_EQ(view->menuBar().menus()[0].items[0].shortcut, "Ctrl+O");
  EXPECT_EQ(view->tabItems().size(), 2u);
  const int reads = model.menuReads;
  model.changed();
  model.changed();
  EXPECT_EQ(post.runAll(), 1);
  EXPECT_EQ(model.menuReads, reads + 1);
}

TEST_F(ShellViewTest, MenuChoicesAndTabClicksGoToTheModel) {
  view->rebuildAll();
  view->menuBar().itemActivated({});  // nothing open: ignored by the bar
  view->menuBar().openMenu("file", 0);
  view->menuBar().itemActivated({0});
  click(view->tabItems()[1]);
  view->showPanelButtonMenu("runtime.panel", {100, 500});
  EXPECT_TRUE(view->contextMenu().isOpen());
  view->contextMenu().itemActivated({0});
  view->showPanelButtonMenu("media.devices", {100, 500});  // no entries: no menu
  EXPECT_FALSE(view->contextMenu().isOpen());
  EXPECT_EQ(model.calls, (std::vector<std::string>{"menu file.open", "toggle media.devices",
                                                   "menu runtime.pause"}));
}

TEST_F(ShellViewTest, StatusItemLooksChangeInPlaceAndStructureChangesRebuild) {
  model.left = {status("media.floppy", "软驱", false, {3})};
  view->rebuildAll();
  lumet::ui::StatusBarItem* item = view->statusItem("media.floppy");
  ASSERT_NE(item, nullptr);
  model.left[0].text = "软驱 A";
  refresh();
  EXPECT_EQ(view->statusItem("media.floppy"), item) << "a look change keeps the widget";
  EXPECT_EQ(item->text(), "软驱 A");
  model.left.push_back(status("media.tape", "磁带", true));
  refresh();
  EXPECT_NE(view->statusItem("media.tape"), nullptr);
  click(view->statusItem("media.tape"));
  EXPECT_EQ(model.calls.back(), "status media.tape");
}

struct IconCase {
  const char* name;
  std::vector<std::int32_t> kinds;
  std::string label;
  std::vector<int> first, afterTick;  // toolkit icons drawn
  bool timer;
};

TEST_F(ShellViewTest, IconKindsMapToToolkitIconsAndOnlyListsOfTwoOrMoreBlink) {
  const std::vector<IconCase> cases = {
      {"two kinds alternate", {1, 0}, "x", {49}, {52}, true},
      {"one kind stays", {3}, "x", {60}, {60}, false},
      {"none", {}, "x", {}, {}, false},
      {"out of range", {9}, "", {52}, {52}, false},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.name);
    model.right = {status("s", c.label, false, c.kinds)};
    refresh();
    lumet::ui::StatusBarItem* item = view->statusItem("s");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(view->blinkTimer() != 0, c.timer);
    if (c.timer) {
      // The shared counter may stand anywhere: take the first drawn icon as the phase.
      const std::vector<int> now = iconsDrawn(*item);
      ui.advance(300);
      const std::vector<int> next = iconsDrawn(*item);
      EXPECT_NE(now, next);
      ui.advance(300);
      EXPECT_EQ(iconsDrawn(*item), now);
      EXPECT_NE(view->blinkTimer(), 0u);
    } else {
      EXPECT_EQ(iconsDrawn(*item), c.first);
    }
  }
  model.right.clear();
  refresh();
  EXPECT_EQ(view->blinkTimer(), 0u) << "nothing blinks: no timer";
}

TEST_F(ShellViewTest, PopupsOpenUnderTheirItemAndCloseOnTheSecondClick) {
  model.right = {status("media.printer", "打印机", true, {}, true),
                 status("debug.service", "调试", true, {}, true)};
  view->rebuildAll();
  lumet::ui::StatusBarItem* printer = view->statusItem("media.printer");
  click(printer);
  EXPECT_TRUE(view->flyout().isOpen());
  EXPECT_EQ(view->openPopupId(), "media.printer");
  EXPECT_DOUBLE_EQ(view->flyout().width(), 260);
  click(view->statusItem("debug.service"));
  EXPECT_EQ(view->openPopupId(), "debug.service");
  EXPECT_DOUBLE_EQ(view->flyout().width(), 320) << "a width of 0 opens the default width";
  click(view->statusItem("debug.service"));
  EXPECT_FALSE(view->flyout().isOpen());
  EXPECT_EQ(view->openPopupId(), "");
  EXPECT_TRUE(model.calls.empty()) << "popup items do not run their activate function";

  click(printer);
  ASSERT_TRUE(view->flyout().isOpen());
  // A rebuild that still shows the item keeps the popup, on the new widget.
  model.right.insert(model.right.begin(), status("new.item", "新"));
  refresh();
  EXPECT_TRUE(view->flyout().isOpen());
  EXPECT_EQ(view->flyout().anchor(), view->statusItem("media.printer"));
  // The item's disappearance closes it.
  model.right.erase(model.right.begin() + 1);
  refresh();
  EXPECT_FALSE(view->flyout().isOpen());
  EXPECT_EQ(view->openPopupId(), "");
  post.runAll();
  EXPECT_EQ(view->flyout().content(), nullptr);
}

TEST_F(ShellViewTest, TitleBarProgressUpdatesInPlaceAndButtonChangesRecreate) {
  model.titleItems = {titleItem("update.progress", "", "下载中", 0.25, true),
                      titleItem("update.ready", "更新", "", 0, false)};
  view->rebuildAll();
  auto& items = main_->titleBar().items();
  ASSERT_EQ(items.size(), 2u);
  auto* bar = dynamic_cast<lumet::ui::ProgressBar*>(items[0]);
  ASSERT_NE(bar, nullptr);
  EXPECT_DOUBLE_EQ(bar->value(), 0.25);
  auto* button = dynamic_cast<lumet::ui::Button*>(items[1]);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->tooltip().has_value()) << "an empty tooltip gives none";
  model.titleItems[0].progress = 0.5;
  model.titleItems[0].tooltip = "下载 50%";
  refresh();
  EXPECT_EQ(main_->titleBar().items()[0], bar);
  EXPECT_DOUBLE_EQ(bar->value(), 0.5);
  EXPECT_EQ(bar->tooltip()->text, "下载 50%");
  // The freed button's address is often handed straight back to its successor, so
  // recreation shows as the old button's mark being gone, not as a new pointer.
  button->setTooltip("old button");
  model.titleItems[1].label = "立即更新";
  refresh();
  auto* recreated = dynamic_cast<lumet::ui::Button*>(main_->titleBar().items()[1]);
  ASSERT_NE(recreated, nullptr);
  EXPECT_EQ(recreated->label(), "立即更新");
  EXPECT_FALSE(recreated->tooltip().has_value()) << "the old button was kept";
  static_cast<lumet::ui::Button*>(main_->titleBar().items()[1])->click();
  EXPECT_EQ(model.calls.back(), "title update.ready");
}

TEST_F(ShellViewTest, BottomPanelIsBuiltForTheActiveTabAndAgainOnlyWhenAutoCollapseSwitches) {
  model.active = win32::contracts::ShellActivePanel{"runtime.panel", "运行", true, true};
  view->rebuildAll();
  EXPECT_EQ(panelsBuilt, 1);
  lumet::ui::AppFrame& frame = main_->appFrame();
  EXPECT_TRUE(frame.panelRegion()->visible());
  auto* panel = dynamic_cast<BottomPanelView*>(frame.panelRegion()->children()[0].get());
  ASSERT_NE(panel, nullptr);
  EXPECT_DOUBLE_EQ(frame.panelMaxHeight(), panel->headerHeight() + 8 + 50 + 10 + 1);
  EXPECT_DOUBLE_EQ(frame.panelRegion()->bounds().height, panel->headerHeight() + 8 + 50 + 10 + 1);
  refresh();
  EXPECT_EQ(panelsBuilt, 1) << "nothing changed: the content stays";

  ASSERT_NE(panel->autoCollapseButton(), nullptr);
  EXPECT_EQ(panel->autoCollapseButton()->selected(), std::optional<bool>(true));
  panel->autoCollapseButton()->click();
  EXPECT_EQ(model.calls.back(), "autoCollapse runtime.panel off");
  model.active->autoCollapse = false;
  refresh();
  EXPECT_EQ(panelsBuilt, 2);
  panel = dynamic_cast<BottomPanelView*>(frame.panelRegion()->children()[0].get());
  EXPECT_EQ(panel->autoCollapseButton()->selected(), std::optional<bool>(false));
  panel->closeButton()->click();
  EXPECT_EQ(model.calls.back(), "close");

  model.active = win32::contracts::ShellActivePanel{"media.devices", "设备", false, true};
  refresh();
  panel = dynamic_cast<BottomPanelView*>(frame.panelRegion()->children()[0].get());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->autoCollapseButton(), nullptr)
      << "a tab without auto-collapse has only the close button";
  EXPECT_EQ(panel->titleLabel()->text(), "设备");

  model.active.reset();
  refresh();
  EXPECT_FALSE(frame.panelRegion()->visible());
}

TEST_F(ShellViewTest, FullScreenHidesTheChromeAndMenuChordsOpenNothing) {
  model.active = win32::contracts::ShellActivePanel{"runtime.panel", "运行", true, true};
  view->rebuildAll();
  view->setFullScreen(true);
  lumet::ui::AppFrame& frame = main_->appFrame();
  EXPECT_FALSE(frame.topBar()->visible());
  EXPECT_FALSE(frame.statusBar()->visible());
  EXPECT_FALSE(frame.panelRegion()->visible());
  EXPECT_TRUE(view->handleKeyDown('F', win32::contracts::kModAlt, false));
  EXPECT_EQ(view->menuBar().openId(), "");
  view->setFullScreen(false);
  EXPECT_TRUE(frame.topBar()->visible());
  EXPECT_TRUE(frame.panelRegion()->visible());
  EXPECT_TRUE(view->handleKeyDown('F', win32::contracts::kModAlt, false));
  EXPECT_EQ(view->menuBar().openId(), "file");
}

TEST_F(ShellViewTest, KeysRunShortcutsOnceAndEscapeClosesTheNoticePanelFirst) {
  model.shortcuts = {{"Ctrl+F9", "runtime.power"}, {"Escape", "runtime.releaseMouse"}};
  view->rebuildAll();
  EXPECT_TRUE(view->handleKeyDown(0x78, win32::contracts::kModCtrl, false));
  EXPECT_FALSE(view->handleKeyDown(0x78, win32::contracts::kModCtrl, true))
      << "auto-repeat runs nothing again";
  EXPECT_FALSE(view->handleKeyDown(0x78, 0, false));
  EXPECT_FALSE(view->handleKeyDown(0x10, 0, false)) << "a key without a chord text";
  view->notificationCenter().setPanelOpen(true);
  EXPECT_TRUE(view->handleKeyDown(0x1B, 0, false));
  EXPECT_FALSE(view->notificationCenter().panelOpen());
  EXPECT_EQ(model.calls, (std::vector<std::string>{"run runtime.power"}));
}

TEST_F(ShellViewTest, PressesOutsideThePanelAndItsTabsAutoCollapseIt) {
  view->handleMouseDown({400, 200});
  EXPECT_TRUE(model.calls.empty()) << "no panel: nothing to collapse";
  model.active = win32::contracts::ShellActivePanel{"runtime.panel", "运行", true, true};
  view->rebuildAll();
  const lumet::ui::AppFrame& frame = main_->appFrame();
  const lumet::ui::Rect panel = frame.panelRegion()->bounds();
  const lumet::ui::Rect tab = view->tabItems()[0]->bounds();
  view->handleMouseDown({panel.x + 20, panel.y + 10});
  view->handleMouseDown({10, 10});  // the title bar
  view->handleMouseDown({tab.x + 2, tab.y + 2});
  EXPECT_TRUE(model.calls.empty());
  view->handleMouseDown({400, 200});
  EXPECT_EQ(model.calls, (std::vector<std::string>{"autoCollapsePanel"}));
}

TEST_F(ShellViewTest, ReleasesGiveTheFocusBackOnlyWhenNothingIsOpen) {
  int focusReturns = 0;
  view->setOnMenusClosed([&] { ++focusReturns; });
  view->rebuildAll();
  view->handleMouseUp();
  post.runAll();
  EXPECT_EQ(focusReturns, 1);
  view->menuBar().openMenu("file", 0);
  view->handleMouseUp();
  post.runAll();
  EXPECT_EQ(focusReturns, 1) << "a menu is open";
  view->menuBar().closeMenus(false);
  post.runAll();
  EXPECT_EQ(focusReturns, 2) << "all menus closed: the focus goes back";
  view.reset();  // closures posted before the view went do nothing
}

TEST_F(ShellViewTest, NoticesGoToTheCentreWithTheirTone) {
  view->rebuildAll();
  view->notify("已保存", 1, {});
  view->notify("奇怪", 9, {});
  std::map<std::string, std::uint32_t> tones;
  for (const auto& n : view->notificationCenter().notices()) tones[n.text] = n.tone;
  EXPECT_EQ(tones, (std::map<std::string, std::uint32_t>{{"已保存", 1}, {"奇怪", 0}}));
}

TEST(MainWindowViewTest, OutlineShowsOnlyWithTheBorderAndWhileNotMaximized) {
  uitest::TestRoot ui;
  auto owned = std::make_unique<MainWindowView>("VELBRA");
  MainWindowView* view = owned.get();
  ui.root.setContent(std::move(owned));
  ui.root.setSize({800, 600});
  const auto rings = [&] {
    uitest::RecordingCanvas canvas;
    view->render(canvas);
    int n = 0;
    for (const auto& c : canvas.ops("ring"))
      if (c.rect.width == 800 && c.rect.height == 600) ++n;
    return n;
  };
  EXPECT_EQ(rings(), 0);
  view->setShowBorder(true);
  EXPECT_EQ(rings(), 1);
  int maximizedChanges = 0;
  view->setOnMaximizedChanged([&] { ++maximizedChanges; });
  view->setMaximized(true);
  EXPECT_EQ(rings(), 0);
  view->setMaximized(false);
  EXPECT_EQ(rings(), 1);
  EXPECT_EQ(maximizedChanges, 2);
  EXPECT_EQ(view->titleBar().title(), "VELBRA");
  EXPECT_EQ(view->hitTest({400, 18}), lumet::ui::TitleBar::kHitCaption);
  EXPECT_EQ(view->hitTest({798, 18}), lumet::ui::TitleBar::kHitClose);
  EXPECT_EQ(view->hitTest({400, 300}), 0);
  EXPECT_FALSE(view->appFrame().panelRegion()->visible());
}

TEST(AppLogoTest, RasterisesOncePerDevicePixelSize) {
  std::vector<int> asked;
  win32::ui::AppLogo logo([&](int size) {
    asked.push_back(size);
    return std::vector<unsigned int>(static_cast<std::size_t>(size * size), 0xFF336699u);
  });
  logo.layout({8, 8, 16, 16});
  uitest::RecordingCanvas big(1.5);
  logo.paint(big);
  logo.paint(big);
  EXPECT_EQ(asked, (std::vector<int>{24}));
  EXPECT_EQ(big.ops("bitmap").size(), 2u);
  uitest::RecordingCanvas one(1.0);
  logo.paint(one);
  EXPECT_EQ(asked, (std::vector<int>{24, 16}));

  win32::ui::AppLogo blank([](int) { return std::vector<unsigned int>{}; });
  blank.layout({8, 8, 16, 16});
  blank.paint(one);
  EXPECT_TRUE(one.ops("bitmap").size() == 1u) << "an empty raster draws nothing";
}

TEST(BottomPanelViewTest, HeaderButtonsSitAtTheRightAndTheContentUnderTheHeader) {
  uitest::TestRoot ui;
  auto owned = std::make_unique<BottomPanelView>(
      win32::contracts::ShellActivePanel{"t", "运行", true, true}, [] {}, [] {},
      std::make_unique<Block>(100, nullptr));
  BottomPanelView* panel = owned.get();
  ui.root.setContent(std::move(owned));
  ui.root.setSize({600, 200});
  const double h = panel->headerHeight();
  EXPECT_DOUBLE_EQ(h, std::max(panel->closeButton()->measure({0, 0}).height,
                               panel->titleLabel()->measure({0, 0}).height) +
                          4);
  EXPECT_DOUBLE_EQ(panel->measure({600, 0}).height, h + 8 + 100 + 10);
  const lumet::ui::Rect close = panel->closeButton()->bounds();
  const lumet::ui::Rect autoCollapse = panel->autoCollapseButton()->bounds();
  EXPECT_DOUBLE_EQ(close.x + close.width, 596);
  EXPECT_DOUBLE_EQ(autoCollapse.x + autoCollapse.width, close.x - 4);
  EXPECT_DOUBLE_EQ(panel->titleLabel()->bounds().x, 10);
  const lumet::ui::Rect title = panel->titleLabel()->bounds();
  EXPECT_DOUBLE_EQ(title.y - 4, (h - 4 - title.height) / 2) << "centred in the header";
  const lumet::ui::Rect content = panel->content()->bounds();
  EXPECT_DOUBLE_EQ(content.x, 10);
  EXPECT_DOUBLE_EQ(content.y, h + 8);
  EXPECT_DOUBLE_EQ(content.width, 580);
  EXPECT_DOUBLE_EQ(content.height, 100);
}

}  // namespace
}  // namespace velbra::viewtest
