// The screen input controller: the message stream it hands the gateway for keys, the free and
// the captured mouse, and polled gamepads.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell_kit/scripted_core.hpp"
#include "velbra/shell/logic/runtime/input_controller.hpp"

namespace velbra::tests::runtime {
namespace {

using nlohmann::json;
using testsupport::ScriptedCore;
using win32::contracts::GamepadState;
using win32::contracts::kPointerButtonsDown;
using win32::contracts::kPointerLeave;
using win32::contracts::kPointerMove;
using win32::contracts::kPointerWheel;
using win32::logic::InputController;

json keyMessage(const std::string& code, bool down) {
  return {{"type", "key"}, {"code", code}, {"down", down}};
}

json mouseMessage(const std::string& kind, double x, double y, double dx, double dy, int buttons,
                  double wheel) {
  return {{"type", "mouse"}, {"kind", kind},       {"x", x},        {"y", y}, {"dx", dx},
          {"dy", dy},        {"buttons", buttons}, {"wheel", wheel}};
}

GamepadState pad(int index, std::vector<bool> buttons = {false, true},
                 std::vector<double> axes = {0, -0.5}, std::string id = "Xbox 360 Controller") {
  return {index, std::move(id), true, std::move(buttons), std::move(axes)};
}

class InputControllerTest : public ::testing::Test {
 protected:
  // The messages sent since the last call.
  std::vector<json> take() {
    auto out = std::move(core.inputs);
    core.inputs.clear();
    return out;
  }
  ScriptedCore core;
  InputController input{core};
};

TEST_F(InputControllerTest, KeysAreReportedDownOnceAndUpOnlyWhenHeld) {
  input.key("KeyA", true);
  input.key("KeyA", true);  // auto-repeat
  input.key("KeyA", false);
  input.key("KeyA", false);
  input.key("KeyZ", false);  // never pressed
  input.key("", true);
  EXPECT_EQ(take(), (std::vector<json>{keyMessage("KeyA", true), keyMessage("KeyA", false)}));

  // Releasing all sends ups in byte order, once.
  input.key("KeyB", true);
  input.key("KeyA", true);
  take();
  input.releaseKeys();
  EXPECT_EQ(take(), (std::vector<json>{keyMessage("KeyA", false), keyMessage("KeyB", false)}));
  input.releaseKeys();
  EXPECT_TRUE(take().empty());
  input.key("KeyA", true);
  EXPECT_EQ(take(), std::vector<json>{keyMessage("KeyA", true)})
      << "a released key goes down again";
}

TEST_F(InputControllerTest, TheFreeMouseSendsItsPositionAndTheMovementSinceTheLastEvent) {
  input.pointer(kPointerMove, 100, 50, 0, 0);
  input.pointer(kPointerMove, 110.004, 50, 0, 0);
  input.pointer(kPointerButtonsDown, 110.004, 49.996, 15, 0);
  input.pointer(9, -3.5, 300, 1, 0);  // outside the picture, an unknown kind
  input.pointer(kPointerWheel, -3.5, 300, 0, 2.5);
  const auto sent = take();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], mouseMessage("move", 100, 50, 0, 0, 0, 0))
      << "the first event has no movement";
  EXPECT_EQ(sent[1], mouseMessage("move", 110.004, 50, 10.0, 0, 0, 0))
      << "the position is not rounded";
  EXPECT_EQ(sent[2], mouseMessage("down", 110.004, 49.996, 0, 0, 7, 0)) << "only three buttons";
  EXPECT_EQ(sent[3]["kind"], "move");
  EXPECT_EQ(sent[3]["x"], -3.5);
  EXPECT_EQ(sent[3]["dx"], -113.5);
  EXPECT_EQ(sent[4]["kind"], "wheel");
  EXPECT_EQ(sent[4]["wheel"], 2.5);
}

TEST_F(InputControllerTest, CapturedMotionStartsAtTheCentreAndStaysInsideThePicture) {
  struct Step {
    double dx, dy;
    double x, y;  // the position sent
  };
  input.pointerMotion(kPointerMove, 5, -3, 0, 0);
  input.pointerMotion(kPointerMove, 1000, 0.004, 2, 0);
  input.pointerMotion(kPointerMove, -1000.126, -1000, 0, 0);
  input.pointerMotion(kPointerMove, std::numeric_limits<double>::quiet_NaN(), 0.333, 0, 0);
  const auto sent = take();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], mouseMessage("move", 133, 117, 5, -3, 0, 0));
  EXPECT_EQ(sent[1], mouseMessage("move", 256, 117, 1000, 0, 2, 0))
      << "the movement is sent unclamped";
  EXPECT_EQ(sent[2], mouseMessage("move", 0, 0, -1000.13, -1000, 0, 0));
  EXPECT_EQ(sent[3]["x"], 0) << "not a number lands on the edge";
  EXPECT_EQ(sent[3]["y"], 0.33);

  // Leaving sends the last position and forgets it: the next capture starts at the centre.
  input.pointerLeave(3);
  input.pointerLeave(0);
  input.pointerMotion(kPointerMove, 0, 0, 0, 0);
  const auto after = take();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], mouseMessage("leave", 0, 0.33, 0, 0, 3, 0));
  EXPECT_EQ(after[1], mouseMessage("leave", 0, 0, 0, 0, 0, 0)) << "no position known";
  EXPECT_EQ(after[2], mouseMessage("move", 128, 120, 0, 0, 0, 0));
  input.pointerMotion(kPointerLeave, 0, 0, 0, 0);
  EXPECT_EQ(take()[0]["kind"], "leave");
}

TEST_F(InputControllerTest, APadIsSentWhenItsRoundedStateChanges) {
  input.gamepads({pad(0, {true}, {0.501})});
  input.gamepads({pad(0, {true}, {0.501})});
  input.gamepads({pad(0, {true}, {0.504})});  // both round to 0.5
  input.gamepads({pad(0, {true}, {0.506})});
  const auto sent = take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], json({{"type", "gamepad"},
                           {"index", 0},
                           {"id", "Xbox 360 Controller"},
                           {"connected", true},
                           {"buttons", {true}},
                           {"axes", {0.5}}}));
  EXPECT_EQ(sent[1]["axes"], json({0.51}));
}

TEST_F(InputControllerTest, PadButtonsAxesAndIdsAreCutToTheirLimits) {
  std::vector<bool> buttons(40, false);
  buttons[31] = true;
  buttons[32] = true;
  std::vector<double> axes(20, 0.25);
  axes[0] = 1.7;
  axes[1] = -0.3333;
  axes[2] = -4;
  axes[3] = std::numeric_limits<double>::quiet_NaN();
  // 254 ASCII bytes, then a three-byte character across the 256-byte mark.
  std::string id(254, 'a');
  id += "手柄控制器";
  ASSERT_GT(id.size(), 256u);
  input.gamepads({pad(2, buttons, axes, id)});
  const auto sent = take();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0]["buttons"].size(), 32u);
  EXPECT_EQ(sent[0]["buttons"][31], true);
  ASSERT_EQ(sent[0]["axes"].size(), 16u);
  EXPECT_EQ(sent[0]["axes"][0], 1.0);
  EXPECT_EQ(sent[0]["axes"][1], -0.33);
  EXPECT_EQ(sent[0]["axes"][2], -1.0);
  EXPECT_EQ(sent[0]["axes"][3], 1.0);
  EXPECT_EQ(sent[0]["id"], std::string(254, 'a')) << "cut before the character, not through it";

  // An id whose bytes are not UTF-8 still gives a message the gateway can write.
  input.gamepads({pad(2, buttons, axes, id), pad(3, {}, {}, "bad\xff\xfeid")});
  const auto bad = take();
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_NO_THROW((void)bad[0].dump());
  EXPECT_EQ(bad[0]["index"], 3);
}

TEST_F(InputControllerTest, AMissingPadIsReportedDisconnectedOnceAndInFullWhenItReturns) {
  input.gamepads({pad(0), pad(1, {true}, {}, "Pad B")});
  take();
  input.gamepads({pad(0)});
  const json goneB = {
      {"type", "gamepad"},        {"index", 1},           {"id", "Pad B"}, {"connected", false},
      {"buttons", json::array()}, {"axes", json::array()}};
  EXPECT_EQ(take(), std::vector<json>{goneB});
  input.gamepads({pad(0)});
  EXPECT_TRUE(take().empty());
  input.gamepads({pad(0), pad(1, {true}, {}, "Pad B")});
  const auto back = take();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]["connected"], true);

  // An empty poll disconnects every known pad, in index order; then there is nothing to do.
  input.gamepads({});
  const auto gone = take();
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0]["index"], 0);
  EXPECT_EQ(gone[1], goneB);
  input.disconnectGamepads();
  EXPECT_TRUE(take().empty());

  input.gamepads({pad(5)});
  take();
  input.disconnectGamepads();
  const auto disconnected = take();
  ASSERT_EQ(disconnected.size(), 1u);
  EXPECT_EQ(disconnected[0]["connected"], false);
  input.gamepads({pad(5)});
  EXPECT_EQ(take().size(), 1u) << "after disconnecting, the same state is news again";
}

}  // namespace
}  // namespace velbra::tests::runtime
