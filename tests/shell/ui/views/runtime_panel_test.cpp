// The runtime panel over a fake runtime model: captions, icons and enabling by run state, the
// mute button, the volume slider and label, and the line that never wraps.

#include <gtest/gtest.h>

#include <memory>

#include "lumet/ui/button.hpp"
#include "lumet/ui/flex_box.hpp"
#include "lumet/ui/label.hpp"
#include "lumet/ui/slider.hpp"
#include "runtime_fakes.hpp"
#include "velbra/shell/ui/runtime_panel.hpp"
#include "widget_support.hpp"

namespace velbra::viewtest {
namespace {

using win32::contracts::RunState;
using win32::ui::RuntimePanelContent;

class RuntimePanelTest : public ::testing::Test {
 protected:
  RuntimePanelContent& build(double width = 900) {
    auto panel = std::make_unique<RuntimePanelContent>(model);
    panel_ = panel.get();
    ui.root.setContent(std::move(panel));
    ui.root.setSize({width, 60});
    return *panel_;
  }
  FakeRuntimeModel model;
  uitest::TestRoot ui;
  RuntimePanelContent* panel_ = nullptr;
};

struct StateCase {
  RunState state;
  const char* power;
  const char* pause;
  bool canPause;
  int pauseIcon;
};

TEST_F(RuntimePanelTest, ButtonsFollowTheRunState) {
  RuntimePanelContent& panel = build();
  const std::vector<StateCase> cases = {
      {RunState::noMachine, "开机", "继续", false, 55},
      {RunState::off, "开机", "继续", false, 55},
      {RunState::paused, "断电", "继续", true, 55},
      {RunState::running, "断电", "暂停", true, 54},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.power + std::string(" ") + c.pause);
    model.current.runState = c.state;
    model.current.powerTitle = c.power;
    model.current.pauseTitle = c.pause;
    model.current.controls = {true, c.canPause, c.canPause, c.canPause, false};
    model.changed();
    EXPECT_EQ(panel.powerButton()->label(), c.power);
    EXPECT_EQ(panel.pauseButton()->label(), c.pause);
    EXPECT_EQ(panel.pauseButton()->effectiveIcon()->first, c.pauseIcon);
    EXPECT_EQ(panel.pauseButton()->enabled(), c.canPause);
    EXPECT_EQ(panel.softResetButton()->enabled(), c.canPause);
    EXPECT_EQ(panel.hardResetButton()->enabled(), c.canPause);
  }
  panel.powerButton()->click();
  panel.pauseButton()->click();
  panel.softResetButton()->click();
  panel.hardResetButton()->click();
  panel.muteButton()->click();
  EXPECT_EQ(model.calls,
            (std::vector<std::string>{"power", "pause", "softReset", "hardReset", "toggleMute"}));
}

TEST_F(RuntimePanelTest, MuteAndVolumeShowTheModelsSound) {
  RuntimePanelContent& panel = build();
  EXPECT_DOUBLE_EQ(panel.volumeSlider()->value(), 100)
      << "before the output reports, the volume is 100";
  EXPECT_EQ(panel.volumeLabel()->text(), "100%");
  EXPECT_EQ(panel.muteButton()->effectiveIcon()->first, 77);
  model.current.muted = true;
  model.changed();
  EXPECT_EQ(panel.muteButton()->effectiveIcon()->first, 78);
  EXPECT_EQ(panel.muteButton()->selected(), std::optional<bool>(true));

  panel.volumeSlider()->onChange(35.7);
  EXPECT_EQ(model.calls, (std::vector<std::string>{"setVolume 35"}));
  EXPECT_EQ(panel.volumeLabel()->text(), "100%") << "the label waits for the model";
  model.current.volume = 35;
  model.changed();
  EXPECT_EQ(panel.volumeLabel()->text(), "35%");
  EXPECT_DOUBLE_EQ(panel.volumeSlider()->value(), 35);
}

TEST_F(RuntimePanelTest, ANarrowPanelCutsTheRowInsteadOfWrapping) {
  RuntimePanelContent& panel = build(200);
  const lumet::ui::Size natural = panel.row()->measure({0, 0});
  EXPECT_GT(natural.width, 200);
  EXPECT_DOUBLE_EQ(panel.measure({200, 0}).height, natural.height);
  EXPECT_DOUBLE_EQ(panel.row()->bounds().width, natural.width);
  EXPECT_DOUBLE_EQ(
      panel.powerButton()->bounds().y,
      panel.volumeLabel()->bounds().y +
          (panel.volumeLabel()->bounds().height - panel.powerButton()->bounds().height) / 2)
      << "all on one line";
  ui.root.setContent(nullptr);
  EXPECT_TRUE(model.listeners.empty());
}

}  // namespace
}  // namespace velbra::viewtest
