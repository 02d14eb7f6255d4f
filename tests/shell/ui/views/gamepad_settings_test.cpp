// The gamepad settings view over a fake model: what each load state shows, the player tabs,
// the pad field, the locked diagram, the calls of its controls, the poll period and when a new
// layout is asked for.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "lumet/ui/button.hpp"
#include "lumet/ui/callout.hpp"
#include "lumet/ui/field.hpp"
#include "lumet/ui/flex_box.hpp"
#include "lumet/ui/radio_group.hpp"
#include "lumet/ui/select.hpp"
#include "lumet/ui/tabs.hpp"
#include "velbra/shell/ui/gamepad_settings_content.hpp"
#include "widget_support.hpp"

namespace velbra::viewtest {
namespace {

using win32::contracts::GamepadPlayerView;
using win32::ui::GamepadSettingsContent;

class FakeGamepadModel final : public win32::contracts::GamepadSettingsModel {
 public:
  win32::contracts::GamepadSettingsView current;
  std::vector<std::string> calls;
  unsigned interval = 500;
  int polls = 0;
  std::map<int, std::function<void()>> listeners;

  void changed() {
    auto copy = listeners;
    for (auto& [id, fn] : copy) fn();
  }
  win32::contracts::GamepadSettingsView view() override { return current; }
  void selectPlayer(int player) override {
    calls.push_back("selectPlayer " + std::to_string(player));
  }
  void setSource(int player, int source) override {
    calls.push_back("setSource " + std::to_string(player) + " " + std::to_string(source));
  }
  void beginCapture(int player, const std::string& button) override {
    calls.push_back("beginCapture " + std::to_string(player) + " " + button);
  }
  void clearButton(int player) override {
    calls.push_back("clearButton " + std::to_string(player));
  }
  void setPad(int player, const std::string& key) override {
    calls.push_back("setPad " + std::to_string(player) + " " + key);
  }
  void reset() override { calls.push_back("reset"); }
  void cancelCapture() override { calls.push_back("cancelCapture"); }
  bool captureKey(const std::string&) override { return false; }
  bool isCapturingKey() override { return false; }
  void pollGamepads() override { ++polls; }
  unsigned int pollInterval() override { return interval; }
  std::function<void()> subscribe(std::function<void()> listener) override {
    const int id = next++;
    listeners[id] = std::move(listener);
    return [this, id] { listeners.erase(id); };
  }
  int next = 1;
};

GamepadPlayerView keyboardPlayer() {
  GamepadPlayerView p;
  p.ready = true;
  p.hint = "点手柄上的键，再按下键盘上的键来设置。";
  for (const char* key :
       {"up", "down", "left", "right", "select", "start", "turboB", "turboA", "b", "a"}) {
    win32::contracts::GamepadButtonRow row;
    row.button = key;
    row.label = key;
    row.text = "未绑定";
    row.unbound = true;
    p.rows.push_back(row);
  }
  return p;
}

class GamepadSettingsTest : public ::testing::Test {
 protected:
  GamepadSettingsContent& build() {
    auto content = std::make_unique<GamepadSettingsContent>(model);
    content_ = content.get();
    ui.root.setContent(std::move(content));
    ui.root.setSize({640, 600});
    return *content_;
  }
  void loaded() {
    model.current.state = 1;
    model.current.players = {keyboardPlayer(), keyboardPlayer()};
  }
  FakeGamepadModel model;
  uitest::TestRoot ui;
  GamepadSettingsContent* content_ = nullptr;
};

TEST_F(GamepadSettingsTest, EachLoadStateShowsItsOwnParts) {
  GamepadSettingsContent& view = build();
  EXPECT_FALSE(view.errorState()->visible());
  EXPECT_FALSE(view.tabs()->visible());
  EXPECT_FALSE(view.resetRow()->visible());

  model.current.state = 2;
  model.current.errorText = "读取按键设置失败";
  model.changed();
  EXPECT_TRUE(view.errorState()->visible());
  EXPECT_TRUE(view.errorState()->error());
  EXPECT_FALSE(view.tabs()->visible());

  loaded();
  model.changed();
  EXPECT_FALSE(view.errorState()->visible());
  EXPECT_TRUE(view.tabs()->visible());
  EXPECT_TRUE(view.resetRow()->visible());
  ASSERT_EQ(view.tabs()->tabs().size(), 2u);
  EXPECT_EQ(view.tabs()->tabs()[0].id, "slot0");
  EXPECT_EQ(view.tabs()->tabs()[1].label, "玩家 2");
}

TEST_F(GamepadSettingsTest, SelectedPlayerIsClampedToTheTwoTabs) {
  GamepadSettingsContent& view = build();
  loaded();
  for (auto [selected, tab] :
       std::vector<std::pair<int, std::size_t>>{{5, 1}, {-1, 0}, {1, 1}, {0, 0}}) {
    model.current.selectedPlayer = selected;
    model.changed();
    EXPECT_EQ(view.tabs()->selectedIndex(), tab) << selected;
  }
  EXPECT_TRUE(model.calls.empty()) << "selecting from the view record reports nothing";
  view.tabs()->selectIndex(1);
  EXPECT_EQ(model.calls, (std::vector<std::string>{"selectPlayer 1"}));
}

TEST_F(GamepadSettingsTest, PadSourceShowsThePadFieldAndAsksForANewLayout) {
  GamepadSettingsContent& view = build();
  loaded();
  model.changed();
  const int layouts = view.layoutRequests();
  EXPECT_FALSE(view.players()[0].padField->visible());
  model.changed();
  EXPECT_EQ(view.layoutRequests(), layouts) << "same signature: only a redraw";

  model.current.players[0].source = 1;
  model.current.players[0].usesGamepad = true;
  model.current.players[0].ready = false;  // the chosen pad is not connected
  model.current.players[0].choices = {{"0:Pad", "Pad（未连接）"}};
  model.current.players[0].selectedPadKey = "0:Pad";
  model.changed();
  const auto& p = view.players()[0];
  EXPECT_EQ(view.layoutRequests(), layouts + 1);
  EXPECT_TRUE(p.padField->visible());
  EXPECT_EQ(p.kindChoice->value(), "pad");
  EXPECT_EQ(p.padSelect->value(), "0:Pad");
  EXPECT_EQ(p.padSelect->shownLabel(), "Pad（未连接）");
  EXPECT_TRUE(p.diagram->locked());
  EXPECT_FALSE(view.players()[1].diagram->locked());
}

TEST_F(GamepadSettingsTest, ControlsCallTheModelForTheirPlayer) {
  GamepadSettingsContent& view = build();
  loaded();
  model.current.players[1].canClear = true;
  model.changed();
  const auto& p = view.players()[1];
  p.kindChoice->onChange("pad");
  p.padSelect->onChange("");
  p.clearButton->click();
  view.resetButton()->click();
  EXPECT_EQ(model.calls,
            (std::vector<std::string>{"setSource 1 1", "setPad 1 ", "clearButton 1", "reset"}));
  EXPECT_FALSE(view.players()[0].clearButton->enabled());
}

TEST_F(GamepadSettingsTest, AClickOnADrawnKeyStartsItsCapture) {
  GamepadSettingsContent& view = build();
  loaded();
  model.changed();
  ui.root.setSize({640, 600});
  lumet::ui::Widget* a = nullptr;
  for (lumet::ui::PadKeyButton* b : view.players()[0].diagram->buttons())
    if (b->id() == "a") a = b;
  ASSERT_NE(a, nullptr);
  const lumet::ui::Point p{a->bounds().x + a->bounds().width / 2,
                           a->bounds().y + a->bounds().height / 2};
  ui.root.mouseMove(p, 0);
  ui.root.mouseDown(p, 1, 0, 0);
  ui.root.mouseUp(p, 1, 0);
  EXPECT_EQ(model.calls, (std::vector<std::string>{"beginCapture 0 a"}));
}

TEST_F(GamepadSettingsTest, PollsAtTheModelsPeriodAndRestartsWhenItChanges) {
  GamepadSettingsContent& view = build();
  EXPECT_EQ(view.pollPeriod(), 500u);
  ui.advance(500);
  EXPECT_EQ(model.polls, 1);
  model.interval = 16;  // a gamepad capture waits
  model.changed();
  EXPECT_EQ(view.pollPeriod(), 16u);
  ui.advance(16 * 5);
  EXPECT_EQ(model.polls, 6);
  model.interval = 500;
  model.changed();
  ui.advance(499);
  EXPECT_EQ(model.polls, 6);
  ui.advance(1);
  EXPECT_EQ(model.polls, 7);
  ui.root.setContent(nullptr);
  EXPECT_TRUE(ui.due.empty());
  EXPECT_TRUE(model.listeners.empty());
}

TEST_F(GamepadSettingsTest, MinimumSizeLeavesRoomForThePadFields) {
  GamepadSettingsContent& view = build();
  loaded();
  model.changed();
  const lumet::ui::Size min = view.minimumSize();
  EXPECT_GE(min.width, 560);
  EXPECT_FALSE(view.players()[0].padField->visible()) << "the fields' visibility is restored";
  model.current.players[0].usesGamepad = true;
  model.changed();
  EXPECT_LE(view.measure({min.width, 0}).height, min.height);
}

TEST(PadLayoutTest, KeysOfTheStandardPad) {
  const lumet::ui::PadDescription d = win32::ui::standardPadLayout();
  EXPECT_DOUBLE_EQ(d.imageWidth, 560);
  EXPECT_DOUBLE_EQ(d.imageHeight, 220);
  ASSERT_EQ(d.keys.size(), 10u);
  EXPECT_EQ(d.keys[6].id, "turboB");
  EXPECT_TRUE(d.keys[6].round);
  EXPECT_FALSE(d.keys[4].round);
  EXPECT_DOUBLE_EQ(d.keys[9].centerX, 500);
  EXPECT_DOUBLE_EQ(d.keys[9].centerY, 140);
}

}  // namespace
}  // namespace velbra::viewtest
