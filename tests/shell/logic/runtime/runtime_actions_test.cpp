// The runtime controller's actions: what each sends, under which title its failure is shown,
// what it refreshes afterwards, and the decisions behind power, pause, machine and speed.

#include <gtest/gtest.h>

#include "runtime_fixture.hpp"

namespace velbra::tests::runtime {
namespace {

using win32::contracts::kNoticeError;
using win32::contracts::kNoticeWarning;
using win32::contracts::ScreenColor;

TEST_F(RuntimeFixture, ThePowerButtonPowersOffOnBootsOrDoesNothing) {
  const json machines = json::array({machine("fc", true, false), machine("sb97", true, true, "V1"),
                                     machine("sb2000", true, false), machine("bbg1", false, true)});
  struct Case {
    const char* name;
    std::optional<json> status;
    const char* selected;
    std::optional<json> request;  // {method, params}; none: nothing is sent
  };
  const json fcOff = statusResult({{"power", "off"}, {"mode", "paused"}});
  const json nothingIn =
      statusResult({{"power", "off"}, {"machine", nullptr}, {"cartridge", nullptr}});
  const std::vector<Case> cases = {
      {"no status", std::nullopt, "fc", std::nullopt},
      {"powered: off", statusResult(), "fc", json{"runtime.powerOff", json::object()}},
      {"powered learning machine: off", statusResult({{"machine", "sb97"}}), "sb97",
       json{"runtime.powerOff", json::object()}},
      {"FC with a cartridge: on, running", fcOff, "fc",
       json{"runtime.powerOn", {{"resume", true}}}},
      {"FC without a cartridge: nothing", nothingIn, "fc", std::nullopt},
      {"FC selected, a learning machine off: nothing",
       statusResult({{"power", "off"}, {"machine", "sb97"}}), "fc", std::nullopt},
      {"sb97 with a ROM: boot", nothingIn, "sb97", json{"machines.boot", {{"machine", "sb97"}}}},
      {"sb2000 without a ROM: nothing", nothingIn, "sb2000", std::nullopt},
      {"bbg1 not supported: nothing", nothingIn, "bbg1", std::nullopt},
      {"a machine the list lacks: nothing", nothingIn, "apple2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRig rig(c.selected);
    rig.start(c.status, machines);
    EXPECT_EQ(rig.controller.controls().canPower, c.request.has_value());
    const auto before = rig.core.sent.size();
    rig.controller.powerToggle();
    if (!c.request) {
      EXPECT_EQ(rig.core.sent.size(), before);
      continue;
    }
    ASSERT_EQ(rig.core.sent.size(), before + 1);
    EXPECT_EQ(rig.core.sent.back().method, (*c.request)[0]);
    EXPECT_EQ(rig.core.sent.back().params, (*c.request)[1]);
  }
}

TEST_F(RuntimeFixture, EveryActionShowsItsFailureUnderItsTitleAndRefreshesTheStatusAfterwards) {
  struct Case {
    const char* title;
    std::function<void(RuntimeController&)> act;
    const char* method;
    json params;
    bool refreshesRecent;
  };
  const std::vector<Case> cases = {
      {"断电", [](RuntimeController& c) { c.powerToggle(); }, "runtime.powerOff", json::object(),
       false},
      {"暂停", [](RuntimeController& c) { c.pauseToggle(); }, "runtime.pause", json::object(),
       false},
      {"软复位",
       [](RuntimeController& c) { c.softReset(); },
       "runtime.reset",
       {{"kind", "soft"}},
       false},
      {"硬复位",
       [](RuntimeController& c) { c.hardReset(); },
       "runtime.reset",
       {{"kind", "hard"}},
       false},
      {"Ctrl+复位+TEST（自检）",
       [](RuntimeController& c) { c.softResetHolding("Ctrl+复位+TEST（自检）", {"F8"}); },
       "runtime.reset",
       {{"kind", "soft"}, {"holdKeys", {"F8"}}},
       false},
      {"打开卡带", [](RuntimeController& c) { c.openCartridge(); }, "cartridges.open",
       json::object(), true},
      {"打开卡带",
       [](RuntimeController& c) { c.openDroppedCartridge(7); },
       "cartridges.open",
       {{"droppedId", 7}},
       true},
      {"打开卡带",
       [](RuntimeController& c) { c.openRecent(3); },
       "cartridges.openRecent",
       {{"id", 3}},
       true},
      {"关闭卡带", [](RuntimeController& c) { c.ejectCartridge(); }, "cartridges.eject",
       json::object(), false},
      {"调速",
       [](RuntimeController& c) { c.setSpeed(200); },
       "runtime.setSpeed",
       {{"percent", 200}},
       false},
      {"切换彩色/单色",
       [](RuntimeController& c) { c.toggleColor(); },
       "runtime.setColorSwitch",
       {{"on", false}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + c.method);
    CaseRig rig;
    int focus = 0;
    rig.controller.setFocusHandler([&] { ++focus; });
    rig.start(statusResult({{"colorSwitch", true}}));
    c.act(rig.controller);
    ASSERT_EQ(rig.core.sent.back().method, c.method);
    EXPECT_EQ(rig.core.sent.back().params, c.params);
    const auto before = rig.core.sent.size();
    rig.core.answer(before - 1, ScriptedCore::fail("runtime.notPowered", "机器没有通电"));
    ASSERT_EQ(rig.shell.notices.size(), 1u);
    EXPECT_EQ(rig.shell.notices[0].text, std::string(c.title) + "失败：机器没有通电");
    EXPECT_EQ(rig.shell.notices[0].kind, kNoticeError);
    std::vector<std::string> refreshes = {"runtime.status"};
    if (c.refreshesRecent) refreshes.push_back("cartridges.recent");
    EXPECT_EQ(methodsSince(rig.core, before), refreshes);
    EXPECT_EQ(focus, 1) << "the screen takes the keyboard back";
  }
}

TEST_F(RuntimeFixture, ACancelledOpenDialogIsNoFailure) {
  attach();
  controller.openCartridge();
  const auto before = core.sent.size();
  core.answer("cartridges.open", ScriptedCore::ok({{"canceled", true}}));
  EXPECT_TRUE(shell.notices.empty());
  EXPECT_EQ(methodsFrom(before), (std::vector<std::string>{"runtime.status", "cartridges.recent"}));
}

TEST_F(RuntimeFixture, ActionsWhosePreconditionFailsSendNothing) {
  struct Case {
    const char* name;
    json status;
    std::function<void(RuntimeController&)> act;
  };
  const json off = statusResult({{"power", "off"}, {"mode", "paused"}});
  const std::vector<Case> cases = {
      {"pause while off", off, [](RuntimeController& c) { c.pauseToggle(); }},
      {"soft reset while off", off, [](RuntimeController& c) { c.softReset(); }},
      {"hard reset while off", off, [](RuntimeController& c) { c.hardReset(); }},
      {"held reset while off", off, [](RuntimeController& c) { c.softResetHolding("x", {"F7"}); }},
      {"eject without cartridge", statusResult({{"cartridge", nullptr}}),
       [](RuntimeController& c) { c.ejectCartridge(); }},
      {"colour without the switch", statusResult(), [](RuntimeController& c) { c.toggleColor(); }},
      {"typing while off", off, [](RuntimeController& c) { c.typeClipboardText(); }},
      {"speed already 100", statusResult(), [](RuntimeController& c) { c.setSpeed(100); }},
      {"boot a machine the list lacks", off,
       [](RuntimeController& c) { c.chooseMachine("apple2"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRig rig;
    rig.controller.setClipboardReader([] { return std::optional<std::string>("HELLO"); });
    rig.start(c.status);
    const auto before = rig.core.sent.size();
    c.act(rig.controller);
    EXPECT_EQ(rig.core.sent.size(), before);
  }
}

TEST_F(RuntimeFixture, PauseTogglesByTheStatusAndAlwaysStopsADebuggersRun) {
  attach(statusResult({{"mode", "paused"}}));
  controller.pauseToggle();
  EXPECT_EQ(last().method, "runtime.resume");
  stateChanged("run", statusResult({{"mode", "running"}}));
  stateChanged("runEnded", statusResult({{"mode", "paused"}}));
  ASSERT_TRUE(controller.isDebugDriven());
  controller.pauseToggle();
  EXPECT_EQ(last().method, "runtime.pause") << "the last status says paused, but a run is on";
  EXPECT_FALSE(controller.isDebugDriven());
  EXPECT_TRUE(shell.timers.empty());
  core.answer("runtime.pause", ScriptedCore::ok({{"state", json::object()}}));
  answerStatus(statusResult());
  controller.pauseToggle();
  EXPECT_EQ(last().method, "runtime.pause");
}

TEST_F(RuntimeFixture, ChoosingAMachineSelectsSavesAndBootsItUnlessItAlreadyRuns) {
  const json machines = json::array({machine("sb97", true, true), machine("cec1", true, true)});
  attach(statusResult({{"machine", "sb97"}, {"cartridge", nullptr}}), machines);
  // Nothing was selected at attach ("fc"): choosing sb97 selects it and boots it.
  controller.chooseMachine("sb97");
  EXPECT_EQ(controller.machine(), "sb97");
  EXPECT_EQ(last().method, "machines.boot");
  auto before = core.sent.size();
  controller.chooseMachine("sb97");
  EXPECT_EQ(core.sent.size(), before) << "the running machine is not restarted";

  core.answer("machines.boot", ScriptedCore::ok());
  answerStatus(statusResult({{"machine", "sb97"}, {"power", "off"}, {"cartridge", nullptr}}));
  controller.chooseMachine("sb97");
  EXPECT_EQ(last().method, "machines.boot") << "a machine that is off boots again";
  EXPECT_EQ(last().params, json({{"machine", "sb97"}}));

  controller.chooseMachine("cec1");
  EXPECT_EQ(last().params, json({{"machine", "cec1"}}));
  EXPECT_EQ(state.current.selectedMachine, "cec1");

  // Detached, the choice is still kept, but nothing boots.
  detach();
  before = core.sent.size();
  controller.chooseMachine("sb97");
  EXPECT_EQ(controller.machine(), "sb97");
  EXPECT_EQ(state.current.selectedMachine, "sb97");
  EXPECT_EQ(core.sent.size(), before);
}

TEST_F(RuntimeFixture, SpeedsAreSentWhenTheyDifferAndOnlyMenuStepsAreKept) {
  struct Case {
    const char* name;
    json status;
    std::int32_t percent;
    bool sent;
    std::int32_t kept;  // the shell state's speed afterwards (100 before)
  };
  const std::vector<Case> cases = {
      {"a step", statusResult(), 300, true, 300},
      {"between steps: sent, not kept", statusResult(), 250, true, 100},
      {"above the steps: sent, not kept", statusResult(), 700, true, 100},
      {"the running speed: kept, not sent", statusResult({{"speed", 300}}), 300, false, 300},
      {"unthrottled: any choice is sent", statusResult({{"speed", 300}, {"maxSpeed", true}}), 300,
       true, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRig rig;
    rig.start(c.status);
    const auto before = rig.core.sent.size();
    rig.controller.setSpeed(c.percent);
    EXPECT_EQ(rig.core.sent.size(), before + (c.sent ? 1 : 0));
    if (c.sent) {
      EXPECT_EQ(rig.core.sent.back().params, json({{"percent", c.percent}}));
    }
    EXPECT_EQ(rig.state.current.speedPercent, c.kept);
  }
}

TEST_F(RuntimeFixture, SpeedUpAndDownMoveToTheNeighbouringStep) {
  struct Case {
    std::optional<std::int32_t> speed;  // none: no status
    std::optional<std::int32_t> up;
    std::optional<std::int32_t> down;
  };
  for (const auto& c :
       {Case{100, 200, std::nullopt}, Case{600, std::nullopt, 500}, Case{150, 200, 100},
        Case{1000, std::nullopt, 600}, Case{50, 100, std::nullopt}}) {
    SCOPED_TRACE(c.speed.value_or(-1));
    CaseRig rig;
    rig.start(statusResult({{"speed", *c.speed}}));
    for (const auto& [act, expected] : {std::pair{&RuntimeController::speedUp, c.up},
                                        std::pair{&RuntimeController::speedDown, c.down}}) {
      const auto before = rig.core.sent.size();
      (rig.controller.*act)();
      if (!expected) {
        EXPECT_EQ(rig.core.sent.size(), before);
      } else {
        ASSERT_EQ(rig.core.sent.size(), before + 1);
        EXPECT_EQ(rig.core.sent.back().params, json({{"percent", *expected}}));
      }
    }
  }
}

TEST_F(RuntimeFixture, VolumeFollowsTheSliderAtOnceAndTheNewestReplyWins) {
  attach();
  controller.setVolume(150);
  EXPECT_EQ(view().volume, 100);
  EXPECT_EQ(last().params, json({{"volume", 100}}));
  controller.setVolume(-5);
  EXPECT_EQ(view().volume, 0) << "the slider follows before the reply";
  EXPECT_EQ(last().params, json({{"volume", 0}}));
  controller.setVolume(40);
  // The older replies arrive after the newest one was sent: they are not applied.
  core.answer("output.setVolume", ScriptedCore::ok({{"volume", 100}, {"muted", false}}));
  core.answer("output.setVolume", ScriptedCore::ok({{"volume", 0}, {"muted", false}}));
  EXPECT_EQ(view().volume, 40);
  core.answer("output.setVolume", ScriptedCore::ok({{"volume", 40}, {"muted", false}}));
  EXPECT_EQ(view().volume, 40);

  // Mute changes when the reply comes: two quick toggles both ask for true.
  controller.toggleMute();
  controller.toggleMute();
  EXPECT_EQ(core.sent[core.sent.size() - 2].params, json({{"muted", true}}));
  EXPECT_EQ(last().params, json({{"muted", true}}));
  core.answer("output.setVolume", ScriptedCore::fail("core.internal", "声音设备坏了"));
  core.answer("output.setVolume", ScriptedCore::ok({{"volume", 40}, {"muted", true}}));
  EXPECT_TRUE(view().muted);
  EXPECT_EQ(shell.noticeTexts(), std::vector<std::string>{"调整音量失败：声音设备坏了"});

  // Detached: the slider still follows, nothing is sent.
  detach();
  const auto before = core.sent.size();
  controller.setVolume(70);
  EXPECT_EQ(view().volume, 70);
  EXPECT_EQ(core.sent.size(), before);
}

TEST_F(RuntimeFixture, ClipboardTypingReadsTheClipboardOrStopsTheTypingInProgress) {
  std::optional<std::string> clipboard;
  int reads = 0;
  int focus = 0;
  controller.setClipboardReader([&] {
    ++reads;
    return clipboard;
  });
  controller.setFocusHandler([&] { ++focus; });
  attach();

  for (const auto& empty : {std::optional<std::string>(), std::optional<std::string>("")}) {
    clipboard = empty;
    const auto before = core.sent.size();
    controller.typeClipboardText();
    EXPECT_EQ(core.sent.size(), before);
  }
  EXPECT_EQ(shell.noticeTexts(),
            (std::vector<std::string>{"剪贴板里没有文字", "剪贴板里没有文字"}));
  EXPECT_EQ(shell.notices[0].kind, kNoticeWarning);

  clipboard = "PRINT 1";
  controller.typeClipboardText();
  EXPECT_EQ(last().method, "input.typeText");
  EXPECT_EQ(last().params, json({{"text", "PRINT 1"}}));
  core.answer("input.typeText", ScriptedCore::ok({{"active", true}}));
  EXPECT_EQ(focus, 1);

  // While typing, the same action stops it without reading the clipboard.
  reads = 0;
  controller.typeClipboardText();
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(last().params, json({{"text", ""}}));
  core.answer("input.typeText", ScriptedCore::ok({{"active", false}}));
  controller.typeClipboardText();
  EXPECT_EQ(last().params, json({{"text", "PRINT 1"}}));
  core.answer("input.typeText", ScriptedCore::fail("input.noKeyboard", "这台机器没有键盘"));
  EXPECT_EQ(shell.noticeTexts().back(), "输入剪贴板文字失败：这台机器没有键盘");

  // A typing that ends, or a core that stops, clears the flag: the clipboard is read again.
  controller.typeClipboardText();
  core.answer("input.typeText", ScriptedCore::ok({{"active", true}}));
  core.emit("input.typingFinished", {{"typed", 7}, {"skipped", 0}, {"aborted", false}});
  reads = 0;
  controller.typeClipboardText();
  EXPECT_EQ(reads, 1);
}

TEST_F(RuntimeFixture, TheFamilyKeyboardToggleAsksForTheOppositeAndTakesTheReply) {
  attach();
  controller.toggleFamilyKeyboard();
  EXPECT_EQ(last().params, json({{"connected", true}}));
  core.answer("input.setFamilyKeyboard", ScriptedCore::ok({{"connected", true}}));
  EXPECT_TRUE(controller.familyKeyboardConnected());
  controller.toggleFamilyKeyboard();
  EXPECT_EQ(last().params, json({{"connected", false}}));
  core.answer("input.setFamilyKeyboard", ScriptedCore::fail("core.internal", "不行"));
  EXPECT_TRUE(controller.familyKeyboardConnected());
  EXPECT_EQ(shell.noticeTexts(), std::vector<std::string>{"设置 Family BASIC 键盘失败：不行"});
}

TEST_F(RuntimeFixture, ScreenColourAndFrameRateAreKeptInTheShellState) {
  attach();
  int changes = shell.viewChanges;
  controller.setScreenColor(ScreenColor::colour);
  EXPECT_EQ(state.saves, 0) << "the same colour changes nothing";
  controller.setScreenColor(ScreenColor::greenMonitor);
  EXPECT_EQ(state.current.screenColor, ScreenColor::greenMonitor);
  EXPECT_EQ(view().display.screenColor, ScreenColor::greenMonitor);
  EXPECT_EQ(shell.viewChanges, changes + 1);
  controller.toggleShowFps();
  EXPECT_TRUE(view().showFps);
  controller.toggleShowFps();
  EXPECT_FALSE(state.current.showFps);
  // Both work detached too.
  detach();
  controller.toggleShowFps();
  EXPECT_TRUE(state.current.showFps);
}

TEST_F(RuntimeFixture, TheReleaseMouseHookCallsTheScreensHandler) {
  controller.releaseMouse();  // no handler: nothing
  int released = 0;
  controller.setReleaseMouseHandler([&] { ++released; });
  controller.releaseMouse();
  EXPECT_EQ(released, 1);
}

}  // namespace
}  // namespace velbra::tests::runtime
