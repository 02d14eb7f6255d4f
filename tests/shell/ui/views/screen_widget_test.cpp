// The screen widget over a fake presenter, runtime model and screen input: where the picture is
// placed, the pointer forwarding and the mouse capture, the keyboard capture modes, the hints,
// the FPS counter and when the overlay is drawn; and the overlay's box layout.

#include <gtest/gtest.h>

#include <memory>

#include "runtime_fakes.hpp"
#include "velbra/shell/ui/screen_widget.hpp"
#include "widget_support.hpp"

namespace velbra::viewtest {
namespace {

using win32::contracts::RunState;
using win32::contracts::ScreenBounds;
using win32::ui::ScreenOverlayView;
using win32::ui::ScreenWidget;

class ScreenWidgetTest : public ::testing::Test {
 protected:
  ScreenWidget& build(lumet::ui::Size size = {800, 600}) {
    auto widget = std::make_unique<ScreenWidget>(model, host, input);
    widget_ = widget.get();
    widget_->setClock([this] { return clock; });
    ui.root.setContent(std::move(widget));
    ui.root.setSize(size);
    return *widget_;
  }
  void TearDown() override { ui.root.setContent(nullptr); }
  void press(lumet::ui::Point p, int button) { ui.root.mouseDown(p, button, 0, ++time * 1000); }
  void release(lumet::ui::Point p, int button) { ui.root.mouseUp(p, button, 0); }
  void power(RunState state) {
    model.current.runState = state;
    model.changed();
  }

  FakeRuntimeModel model;
  FakeScreenHost host;
  FakeScreenInput input;
  uitest::TestRoot ui;
  ScreenWidget* widget_ = nullptr;
  double clock = 100;
  unsigned time = 0;
};

TEST_F(ScreenWidgetTest, PictureIsFittedCentredAndRoundedToDevicePixels) {
  ScreenWidget& w = build();
  w.setEdgeInset(1);
  EXPECT_DOUBLE_EQ(w.pictureRect().x, 1);
  EXPECT_DOUBLE_EQ(w.pictureRect().y, 0.75);
  EXPECT_DOUBLE_EQ(w.pictureRect().width, 798);
  EXPECT_DOUBLE_EQ(w.pictureRect().height, 598.5);
  EXPECT_EQ(host.bounds.back(), (ScreenBounds{1, 1, 798, 598}));
  EXPECT_FALSE(host.pictureVisible) << "hidden until the first runtime view";

  // Full screen with stretch fills the widget whatever the aspect; with keep it fits.
  model.current.display.fullScreen = win32::contracts::FullScreenFit::stretch;
  model.changed();
  w.setFullScreen(true);
  EXPECT_EQ(host.bounds.back(), (ScreenBounds{0, 0, 800, 600}));
  EXPECT_EQ(host.display[1], 2);
  model.current.display.fullScreen = win32::contracts::FullScreenFit::keep;
  model.changed();
  EXPECT_EQ(host.bounds.back(), (ScreenBounds{0, 0, 800, 600})) << "4:3 fills 800 x 600 exactly";
  EXPECT_EQ(host.display[1], 0);

  ui.root.setSize({800, 0});
  EXPECT_EQ(host.bounds.back(), (ScreenBounds{}));
}

TEST_F(ScreenWidgetTest, ButtonsAndTheWheelReachTheMachineWithTheirMasks) {
  build();
  const lumet::ui::Point p{400, 300};
  ui.root.mouseMove(p, 0);
  press(p, 1);
  press(p, 2);
  release(p, 1);
  EXPECT_EQ(ui.root.captureWidget(), widget_) << "a button is still held";
  release(p, 2);
  EXPECT_EQ(ui.root.captureWidget(), nullptr);
  ui.root.wheel(p, 1, 0);
  ASSERT_EQ(input.pointers.size(), 6u);
  const std::vector<std::pair<int, std::uint32_t>> expected = {{0, 0}, {1, 1}, {1, 3},
                                                               {2, 2}, {2, 0}, {3, 0}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(input.pointers[i].kind, expected[i].first) << i;
    EXPECT_EQ(input.pointers[i].buttons, expected[i].second) << i;
  }
  EXPECT_DOUBLE_EQ(input.pointers[5].wheel, -1);
  EXPECT_TRUE(widget_->focused()) << "a press takes the focus";
}

TEST_F(ScreenWidgetTest, CaptureModeArmsThenAPressCapturesAndTheReleaseHandlerFreesIt) {
  model.current.mouseCapture = true;
  model.current.runState = win32::contracts::RunState::off;
  build();
  model.changed();
  ui.root.mouseMove({400, 300}, 0);
  EXPECT_TRUE(input.pointers.empty()) << "armed: absolute motion is dropped";
  press({400, 300}, 1);
  EXPECT_FALSE(widget_->mouseCaptured()) << "a machine that is off never takes the mouse";
  EXPECT_FALSE(host.mouseCaptured);
  EXPECT_TRUE(input.events.empty());
  model.current.runState = win32::contracts::RunState::running;
  model.changed();

  host.captureWorks = false;
  press({400, 300}, 1);
  EXPECT_FALSE(widget_->mouseCaptured()) << "a refused capture stays armed";
  EXPECT_TRUE(input.events.empty());

  host.captureWorks = true;
  press({400, 300}, 1);
  EXPECT_TRUE(widget_->mouseCaptured());
  EXPECT_EQ(input.events, (std::vector<std::string>{"motion 0 0.000000 0.000000 0"}));
  EXPECT_TRUE(input.pointers.empty()) << "the press itself goes no other way";

  model.releaseMouse();
  EXPECT_FALSE(widget_->mouseCaptured());
  EXPECT_FALSE(host.mouseCaptured);
  EXPECT_EQ(input.events.back(), "leave 0");

  press({400, 300}, 1);
  ASSERT_TRUE(widget_->mouseCaptured());
  widget_->setWindowActive(false);  // losing the window releases it
  EXPECT_FALSE(widget_->mouseCaptured());
  EXPECT_EQ(widget_->keyboardMode(), 0);

  // So does the focus going anywhere else in the window (a menu, a dialog's owner).
  widget_->setWindowActive(true);
  press({400, 300}, 1);
  ASSERT_TRUE(widget_->mouseCaptured());
  ui.root.setFocus(nullptr, 0);
  EXPECT_FALSE(widget_->mouseCaptured());
  EXPECT_FALSE(host.mouseCaptured);

  // Turning the machine off while captured frees the pointer too.
  press({400, 300}, 1);
  ASSERT_TRUE(widget_->mouseCaptured());
  model.current.runState = win32::contracts::RunState::off;
  model.changed();
  press({400, 300}, 1);
  EXPECT_FALSE(host.mouseCaptured) << "not taken again by a press on the powered-off picture";
}

// The windowing layer tells of the focus a moment after the press that gave it (SDL holds a
// focus change back for a while), so the press on the picture comes to a window that still
// counts as inactive: it takes the mouse once the window hears that it is active, unless the
// focus or the machine went meanwhile.
TEST_F(ScreenWidgetTest, APressBeforeTheWindowHearsItIsActiveCapturesOnceItIs) {
  model.current.mouseCapture = true;
  model.current.runState = RunState::running;
  build();
  model.changed();
  widget_->setWindowActive(false);
  press({400, 300}, 1);
  release({400, 300}, 1);
  EXPECT_FALSE(host.mouseCaptured) << "taken by a window that is not active";
  EXPECT_TRUE(widget_->mouseCapturePending());
  widget_->setWindowActive(true);
  EXPECT_TRUE(widget_->mouseCaptured());
  EXPECT_TRUE(host.mouseCaptured);
  EXPECT_EQ(widget_->keyboardMode(), 1);
  EXPECT_FALSE(widget_->mouseCapturePending());

  const auto pendingPress = [&] {
    widget_->setWindowActive(false);
    EXPECT_FALSE(host.mouseCaptured);
    press({400, 300}, 1);
    ASSERT_TRUE(widget_->mouseCapturePending());
  };
  pendingPress();
  ui.root.setFocus(nullptr, 0);  // the focus went elsewhere in the window
  widget_->setWindowActive(true);
  EXPECT_FALSE(host.mouseCaptured) << "taken after the focus had gone";

  pendingPress();
  power(RunState::off);
  power(RunState::running);
  widget_->setWindowActive(true);
  EXPECT_FALSE(host.mouseCaptured) << "taken after the machine was turned off";
}

TEST_F(ScreenWidgetTest, KeyboardCaptureNeedsTheFocusAndAnActiveWindow) {
  build();
  EXPECT_EQ(widget_->keyboardMode(), 0);
  widget_->takeFocus();
  EXPECT_EQ(widget_->keyboardMode(), 1);
  model.current.machineKeyboard = true;
  model.changed();
  EXPECT_EQ(widget_->keyboardMode(), 2);
  widget_->setWindowActive(false);
  EXPECT_EQ(widget_->keyboardMode(), 0);
  widget_->setWindowActive(true);
  EXPECT_EQ(host.keyboardModes, (std::vector<int>{1, 2, 0, 2}));
  model.focusHandler();  // the controller hands the focus back the same way
  EXPECT_EQ(widget_->keyboardMode(), 2);
}

TEST_F(ScreenWidgetTest, HintsShowAtPowerOnAndAgainAfterAResetThenGoAfterFourSeconds) {
  model.current.mouseCapture = true;
  model.current.machineKeyboard = true;
  build();
  widget_->setCaptureHintProvider([] { return std::string("点击捕获鼠标，按 Ctrl+F12 释放"); });
  power(RunState::running);
  EXPECT_TRUE(widget_->mouseHintShown());
  EXPECT_TRUE(widget_->keyboardHintShown());
  ui.advance(3999);
  EXPECT_TRUE(widget_->mouseHintShown());
  ui.advance(1);
  EXPECT_FALSE(widget_->mouseHintShown());
  EXPECT_FALSE(widget_->keyboardHintShown());
  model.changed();
  EXPECT_FALSE(widget_->mouseHintShown()) << "the conditions still hold: nothing new";
  model.current.resetSerial += 1;
  model.changed();
  EXPECT_TRUE(widget_->mouseHintShown());
  EXPECT_TRUE(widget_->keyboardHintShown());

  model.current.padNotes = {"手柄 2 已被打印机占用"};
  ui.advance(3000);
  model.changed();  // newly shown: the shared timer starts again
  ui.advance(3000);
  EXPECT_TRUE(widget_->noticesShown());
  EXPECT_TRUE(widget_->mouseHintShown());
  ui.advance(1000);
  EXPECT_FALSE(widget_->noticesShown());

  // Taking the mouse tells again how to give it back.
  ASSERT_FALSE(widget_->mouseHintShown());
  press({400, 300}, 1);
  ASSERT_TRUE(widget_->mouseCaptured());
  EXPECT_TRUE(widget_->mouseHintShown());
  ui.advance(4000);
  EXPECT_FALSE(widget_->mouseHintShown());
}

TEST_F(ScreenWidgetTest, FpsShowsDashesForTheFirstSecondThenTheRate) {
  build();
  model.current.runState = RunState::running;
  model.current.showFps = true;
  host.published = 1000;
  model.changed();
  EXPECT_EQ(widget_->fpsText(), "-- FPS");
  host.published = 1060;
  clock += 1.0;
  ui.advance(1000);
  EXPECT_EQ(widget_->fpsText(), "60 FPS");
  clock += 1.0;  // the machine stalled
  ui.advance(1000);
  EXPECT_EQ(widget_->fpsText(), "0 FPS");
  model.current.showFps = false;
  model.changed();
  EXPECT_EQ(widget_->fpsText(), "");
  EXPECT_TRUE(ui.due.empty()) << "no timer while the counter is off";
}

TEST_F(ScreenWidgetTest, OverlayIsDrawnOnlyWhenItsContentChanges) {
  build();
  power(RunState::off);
  const int renders = widget_->overlayRenders();
  EXPECT_GE(renders, 1);
  EXPECT_EQ(host.overlayWidth, host.bounds.back().width);
  EXPECT_EQ(host.overlayHeight, host.bounds.back().height);
  model.changed();
  EXPECT_EQ(widget_->overlayRenders(), renders) << "the same content is not drawn again";
  power(RunState::running);
  EXPECT_EQ(widget_->overlayRenders(), renders) << "nothing to show: no drawing";
  EXPECT_EQ(host.overlayWidth, 0) << "and the presenter's overlay is cleared";
  EXPECT_TRUE(host.pictureVisible);
  power(RunState::paused);
  EXPECT_EQ(widget_->overlayRenders(), renders + 1);
  EXPECT_TRUE(host.glass.empty()) << "the status card has no glass box";
}

TEST_F(ScreenWidgetTest, DestructionReleasesEverythingItTook) {
  build();
  widget_->takeFocus();
  ui.root.setContent(nullptr);
  EXPECT_EQ(host.keyboardModes.back(), 0);
  EXPECT_EQ(host.bounds.back(), (ScreenBounds{}));
  EXPECT_FALSE(host.captureEnd);
  EXPECT_FALSE(model.focusHandler);
  EXPECT_TRUE(model.listeners.empty());
}

TEST(ScreenOverlayViewTest, HintsStackUpFromTheBottomRightAndFpsSitsAtTheTop) {
  uitest::TestRoot ui;
  auto owned = std::make_unique<ScreenOverlayView>(
      0, "点击捕获鼠标", true, std::vector<std::string>{"手柄 1 已被鼠标占用"}, "60 FPS");
  ScreenOverlayView* view = owned.get();
  ui.root.setContent(std::move(owned));
  ui.root.setSize({640, 480});
  const auto boxes = view->layoutBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, "60 FPS");
  EXPECT_DOUBLE_EQ(boxes[0].rect.y, 8);
  EXPECT_DOUBLE_EQ(boxes[0].rect.x + boxes[0].rect.width, 632);
  EXPECT_EQ(boxes[1].text, "手柄 1 已被鼠标占用");
  EXPECT_EQ(boxes[3].text, "点击捕获鼠标");
  // 14-DIP lines: boxes 26 high, 6 apart, the lowest ending 8 above the bottom.
  EXPECT_DOUBLE_EQ(boxes[3].rect.y + boxes[3].rect.height, 472);
  EXPECT_DOUBLE_EQ(boxes[2].rect.y + boxes[2].rect.height, boxes[3].rect.y - 6);
  EXPECT_DOUBLE_EQ(boxes[1].rect.y + boxes[1].rect.height, boxes[2].rect.y - 6);
  EXPECT_DOUBLE_EQ(boxes[3].rect.width, 6 * 6 + 16);
  EXPECT_EQ(view->glassRects().size(), 4u);
}

}  // namespace
}  // namespace velbra::viewtest
