// The media controller over a scripted core: what it asks and when, which replies it keeps, the
// 400 ms printer poll, its notices, and each user action's request and failure text.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "media_fakes.hpp"
#include "shell_kit/fake_shell_api.hpp"
#include "shell_kit/scripted_core.hpp"
#include "velbra/shell/logic/media/media_controller.hpp"

namespace velbra::tests::shellmedia {
namespace {

using nlohmann::json;
using testsupport::FakeShellApi;
using testsupport::ScriptedCore;
using win32::contracts::CoreStatus;
using win32::logic::MediaController;

using Methods = std::vector<std::string>;
const Methods kRefreshAll = {"media.floppyStatus", "media.printerStatus", "media.tapeStatus",
                             "runtime.status"};

Methods concat(std::initializer_list<Methods> parts) {
  Methods all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class MediaControllerTest : public ::testing::Test {
 protected:
  MediaControllerTest() {
    unsubscribe = controller.subscribe([this] { ++changes; });
  }

  // Attaches and answers everything the attachment asked with empty successes.
  void attachQuietly() {
    detach = controller.attach(shell);
    settle();
    changes = 0;
    shell.viewChanges = 0;
    first = core.sent.size();
  }
  // Answers every pending request, and those the answers cause, from `replies` (by method;
  // an empty success otherwise).
  void settle(const std::map<std::string, ScriptedCore::Reply>& replies = {}) {
    for (int round = 0; round < 100; ++round) {
      bool any = false;
      for (std::size_t i = 0; i < core.sent.size(); ++i) {
        if (core.sent[i].answered) continue;
        const auto found = replies.find(core.sent[i].method);
        core.answer(i, found == replies.end() ? ScriptedCore::ok() : found->second);
        any = true;
      }
      if (!any) return;
    }
    FAIL() << "requests kept causing requests";
  }
  // Methods sent since the last mark.
  Methods sentSince() {
    Methods methods;
    for (std::size_t i = first; i < core.sent.size(); ++i) methods.push_back(core.sent[i].method);
    first = core.sent.size();
    return methods;
  }
  const json& lastParams(const std::string& method) {
    for (auto i = core.sent.size(); i-- > 0;)
      if (core.sent[i].method == method) return core.sent[i].params;
    static const json none;
    ADD_FAILURE() << method << " was not sent";
    return none;
  }

  ScriptedCore core;
  FakeShellApi shell;
  MemoryShellState state;
  MediaController controller{core, core, state};
  std::function<void()> unsubscribe;
  std::function<void()> detach;
  int changes = 0;
  std::size_t first = 0;
};

const json kDiskIn = {
    {"drives", {{{"drive", 0}, {"inserted", true}, {"fileName", "dos.dsk"}}, {{"drive", 1}}}}};

TEST_F(MediaControllerTest, AttachPushesThePrinterChoiceWhenTheCoreRunsThenRefreshesEverything) {
  state.current.printerModel = "pins24";
  state.current.printerPaper = "wide";
  detach = controller.attach(shell);
  EXPECT_EQ(sentSince(), concat({{"media.printerSetPaper", "media.printerSetModel"}, kRefreshAll}));
  EXPECT_EQ(lastParams("media.printerSetPaper"), (json{{"paper", "wide"}}));
  EXPECT_EQ(lastParams("media.printerSetModel"), (json{{"model", "pins24"}}));
  EXPECT_TRUE(shell.timers.empty()) << "attach does not start the printer poll";
  settle();
  EXPECT_EQ(sentSince(), (Methods{"media.printerStatus", "machines.list"}))
      << "a printer refresh follows the model, the machine list runtime.status";

  // A core that is still starting gets no printer choice yet.
  core.setStatus(CoreStatus::starting);
  sentSince();
  controller.attach(shell);
  EXPECT_EQ(sentSince(), kRefreshAll);
  EXPECT_EQ(core.subscriptions(), 2u) << "a second attach replaces the first";
}

TEST_F(MediaControllerTest, ThePrinterPollAsksEvery400MsAndRedrawsOnlyOnChange) {
  state.current.printerModel = "pins9";
  attachQuietly();
  core.setStatus(CoreStatus::running);
  EXPECT_EQ(sentSince(), concat({{"media.printerSetPaper", "media.printerSetModel"}, kRefreshAll}));
  ASSERT_EQ(shell.timers.size(), 1u);
  EXPECT_EQ(shell.timers.begin()->second.delayMs, 400u);
  settle();
  sentSince();

  const json idle = {{"status", {{"state", "idle"}, {"model", "pins9"}}}};
  const json printing = {
      {"status", {{"state", "printing"}, {"model", "pins9"}, {"hasContent", true}}}};
  struct Tick {
    json reply;
    int changes;
  } ticks[] = {{idle, 1}, {idle, 0}, {idle, 0}, {printing, 1}, {printing, 0}, {idle, 1}};
  for (const auto& tick : ticks) {
    changes = 0;
    shell.viewChanges = 0;
    ASSERT_EQ(shell.fireAll(400), 1);
    EXPECT_EQ(sentSince(), (Methods{"media.printerStatus"}));
    EXPECT_EQ(shell.timers.size(), 1u) << "the poll re-arms itself";
    core.answer("media.printerStatus", ScriptedCore::ok(tick.reply));
    EXPECT_EQ(changes, tick.changes) << tick.reply.dump();
    EXPECT_EQ(shell.viewChanges, tick.changes) << tick.reply.dump();
  }

  // Two polls in flight: the older reply, arriving last, is dropped.
  shell.fireAll(400);
  shell.fireAll(400);
  core.answer(core.sent.size() - 1, ScriptedCore::ok(printing));
  changes = 0;
  core.answer(core.sent.size() - 2, ScriptedCore::ok(idle));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(controller.view().printer.stateText, "打印中");

  // A second running report keeps one poll pending.
  core.setStatus(CoreStatus::running);
  EXPECT_EQ(shell.timers.size(), 1u);
}

TEST_F(MediaControllerTest, ACoreThatLeavesTheRunningStateClearsEverythingOnceAndStopsThePoll) {
  state.current.selectedMachine = "cec2000";
  detach = controller.attach(shell);
  core.setStatus(CoreStatus::running);
  settle({{"media.floppyStatus", ScriptedCore::ok(kDiskIn)},
          {"media.printerStatus",
           ScriptedCore::ok({{"status", {{"state", "printing"}, {"model", "pins9"}}}})},
          {"media.tapeStatus",
           ScriptedCore::ok({{"status", {{"mode", "stopped"}, {"loaded", true}, {"serial", 3}}}})},
          {"media.tapeTimeline",
           ScriptedCore::ok({{"timeline", {{"serial", 3}, {"state", "ready"}}}})},
          {"machines.list", ScriptedCore::ok({{"machines",
                                               {{{"id", "cec2000"},
                                                 {"expansionSlots", 2},
                                                 {"z80CardAvailable", true},
                                                 {"secondFloppy", false}}}}})}});
  ASSERT_EQ(controller.view().drives[0].fileText, "dos.dsk");
  ASSERT_EQ(controller.view().expansion.expansionSlots, 2);
  ASSERT_TRUE(controller.timeline().ready);

  controller.poll();  // replies still on their way when the core goes
  changes = 0;
  core.setStatus(CoreStatus::starting);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(shell.timers.empty()) << "the poll is cancelled";
  settle({{"media.floppyStatus", ScriptedCore::ok(kDiskIn)}});
  EXPECT_EQ(changes, 1) << "the replies of the gone core are dropped";
  const auto view = controller.view();
  EXPECT_TRUE(controller.drives().empty());
  EXPECT_FALSE(controller.printer());
  EXPECT_EQ(view.drives[0].fileText, "空");
  EXPECT_EQ(view.tape.stateText, "无磁带");
  EXPECT_EQ(view.printer.stateText, "未接");
  EXPECT_EQ(view.expansion,
            (win32::contracts::ExpansionCards{0, false, false, false, false, "不支持", true}));
  EXPECT_FALSE(controller.timeline().available);
  controller.setZ80Card(true);
  EXPECT_EQ(core.count("machines.setCard"), 0u) << "the machine id went with the core";
}

TEST_F(MediaControllerTest, RepliesOfAnEarlierRefreshOrAttachmentAreDropped) {
  attachQuietly();
  controller.poll();
  controller.poll();
  const auto older = *core.pending("media.floppyStatus");
  core.answer(older + 4, ScriptedCore::ok({{"drives", json::array()}}));
  core.answer(older, ScriptedCore::ok(kDiskIn));
  EXPECT_EQ(controller.view().drives[0].fileText, "空") << "the first refresh's reply arrived last";

  controller.poll();
  detach();
  settle({{"media.floppyStatus", ScriptedCore::ok(kDiskIn)}});
  EXPECT_EQ(controller.view().drives[0].fileText, "空");
  EXPECT_EQ(core.subscriptions(), 0u);
  sentSince();
  controller.poll();
  controller.ejectFloppy(0);
  controller.playTape();
  controller.flushPrinter();
  EXPECT_TRUE(sentSince().empty()) << "nothing is sent while detached";
  core.emit("media.changed");
  EXPECT_TRUE(sentSince().empty());
}

TEST_F(MediaControllerTest, EventsRefreshWhatTheyConcern) {
  attachQuietly();
  struct Case {
    const char* event;
    json payload;
    Methods sent;
  } cases[] = {
      {"media.changed", {{"device", "floppy"}, {"drive", 0}}, kRefreshAll},
      {"runtime.stateChanged", {{"reason", "pause"}}, kRefreshAll},
      {"runtime.stateChanged", nullptr, kRefreshAll},
      {"runtime.stateChanged", {{"reason", "run"}}, {}},
      {"runtime.stateChanged", {{"reason", "runEnded"}}, {}},
      {"machines.changed", {{"machine", "fc"}}, kRefreshAll},
      {"devices.attachmentsChanged", json::object(), kRefreshAll},
      {"media.printed",
       {{"fileName", "p.png"}, {"page", 1}, {"updated", true}},
       {"media.printerStatus"}},
      {"media.tapeAnalyzed", {{"serial", 1}}, {"media.tapeTimeline"}},
      {"media.printFailed", {{"message", "满了"}}, {}},
      {"filemanager.treeChanged", json::object(), {}},
  };
  for (const auto& c : cases) {
    core.emit(c.event, c.payload);
    EXPECT_EQ(sentSince(), c.sent) << c.event << " " << c.payload.dump();
    settle();
    sentSince();
  }
}

TEST_F(MediaControllerTest, NoticesOfPrintedPagesAndOfFailuresTheCoreReports) {
  attachQuietly();
  struct Case {
    const char* event;
    json payload;
    const char* text;  // nullptr: no notice
    unsigned kind;
  } cases[] = {
      {"media.printed",
       {{"fileName", "page.png"}, {"page", 3}, {"updated", false}},
       "打印机输出了第 3 页：page.png",
       0},
      {"media.printed",
       {{"fileName", "page.png"}, {"page", 3u}},
       "打印机输出了第 3 页：page.png",
       0},
      {"media.printed", {{"fileName", "page.png"}, {"page", 3.0}}, nullptr, 0},
      {"media.printed", {{"fileName", "page.png"}, {"page", 3}, {"updated", true}}, nullptr, 0},
      {"media.printed", {{"page", 3}}, nullptr, 0},
      {"media.printFailed", {{"message", "磁盘已满"}}, "打印机输出失败：磁盘已满", 3},
      {"media.printFailed", {{"message", 5}}, "打印机输出失败：", 3},
      {"media.floppySaveFailed",
       {{"drive", 0}, {"message", "只读"}},
       "自动保存软盘镜像失败：只读",
       3},
      {"media.floppySaveFailed", json::array(), "自动保存软盘镜像失败：", 3},
  };
  for (const auto& c : cases) {
    shell.notices.clear();
    core.emit(c.event, c.payload);
    settle();
    if (!c.text) {
      EXPECT_TRUE(shell.notices.empty()) << c.payload.dump();
      continue;
    }
    ASSERT_EQ(shell.notices.size(), 1u) << c.payload.dump();
    EXPECT_EQ(shell.notices[0].text, c.text);
    EXPECT_EQ(shell.notices[0].kind, c.kind);
    EXPECT_EQ(shell.notices[0].actionLabel, c.kind == 0 ? "打开图片目录" : "");
  }

  // The page notice's action opens the folder; its failure shows the message alone.
  shell.notices.clear();
  core.emit("media.printed", {{"fileName", "page.png"}, {"page", 4}});
  settle();
  auto action = shell.notices.at(0).action;
  sentSince();
  action();
  EXPECT_EQ(sentSince(), (Methods{"media.openPrinterDirectory"}));
  core.answer("media.openPrinterDirectory", ScriptedCore::fail("media.printerDirectoryUnavailable",
                                                               "无法打开图片目录：没有权限"));
  EXPECT_EQ(shell.notices.back().text, "无法打开图片目录：没有权限");
  EXPECT_EQ(shell.notices.back().kind, 3u);
  EXPECT_TRUE(sentSince().empty()) << "nothing is refreshed";
  action();
  core.answer("media.openPrinterDirectory", ScriptedCore::ok());
  EXPECT_EQ(shell.notices.size(), 2u);
  sentSince();
  detach();
  action();
  EXPECT_TRUE(sentSince().empty()) << "the action does nothing once detached";
}

TEST_F(MediaControllerTest, TheCardsAreThoseOfTheRunningMachineOrOfTheChosenOne) {
  attachQuietly();
  const json list = {{"machines",
                      {{{"id", "apple2"},
                        {"expansionSlots", 2},
                        {"z80CardAvailable", true},
                        {"secondFloppy", true}},
                       {{"id", "sb2000"}, {"expansionSlots", 0}}}}};
  struct Case {
    json status;
    std::optional<std::string> selected;
    const char* machine;
    std::int32_t slots;
    bool secondFloppy;
  } cases[] = {
      {{{"machine", "apple2"}}, "sb2000", "apple2", 2, true},
      {{{"machine", ""}}, "sb2000", "sb2000", 0, false},
      {{{"machine", 7}}, "sb2000", "sb2000", 0, false},
      {json::object(), std::nullopt, "", 0, true},
  };
  for (const auto& c : cases) {
    state.current.selectedMachine = c.selected;
    controller.poll();
    core.answer("runtime.status", ScriptedCore::ok(c.status));
    core.answer("machines.list", ScriptedCore::ok(list));
    settle();
    EXPECT_EQ(controller.view().expansion.expansionSlots, c.slots) << c.status.dump();
    EXPECT_EQ(controller.view().expansion.secondFloppy, c.secondFloppy) << c.status.dump();
    controller.setRam128Card(true);
    if (*c.machine) {
      EXPECT_EQ(lastParams("machines.setCard"),
                (json{{"machine", c.machine}, {"card", "ram128"}, {"installed", true}}));
    } else {
      EXPECT_FALSE(core.pending("machines.setCard")) << "no machine is known: nothing is sent";
    }
    settle({{"machines.setCard", ScriptedCore::fail("x", "y")}});
    shell.notices.clear();
  }

  // A failed runtime.status ends the refresh; a newer refresh makes the older machine list stale.
  controller.poll();
  core.answer("runtime.status", ScriptedCore::fail("core.unavailable", "没有"));
  EXPECT_FALSE(core.pending("machines.list"));
  settle();
  controller.poll();
  core.answer("runtime.status", ScriptedCore::ok({{"machine", "apple2"}}));
  const auto stale = *core.pending("machines.list");
  controller.poll();
  core.answer(stale, ScriptedCore::ok(list));
  EXPECT_EQ(controller.view().expansion.expansionSlots, 0);
  EXPECT_TRUE(shell.notices.empty()) << "failed refreshes show nothing";
}

TEST_F(MediaControllerTest, TheTimelineIsAskedWhileTheAnalysisRunsAndDroppedWithTheTape) {
  attachQuietly();
  const json loaded = {
      {"status", {{"mode", "stopped"}, {"loaded", true}, {"serial", 9}, {"fileName", "t.wav"}}}};
  auto tapeRefresh = [&](const json& tape) {
    controller.poll();
    core.answer("media.tapeStatus", ScriptedCore::ok(tape));
  };
  tapeRefresh(loaded);
  ASSERT_TRUE(core.answer(
      "media.tapeTimeline",
      ScriptedCore::ok(
          {{"timeline", {{"serial", 9}, {"state", "analyzing"}, {"progress", 0.25}}}})));
  EXPECT_EQ(controller.timeline().text, "分析中 25%");
  tapeRefresh(loaded);
  ASSERT_TRUE(core.answer(
      "media.tapeTimeline",
      ScriptedCore::ok({{"timeline", {{"serial", 9}, {"state", "ready"}, {"peaks", {10, 20}}}}})));
  EXPECT_TRUE(controller.timeline().ready);
  tapeRefresh(loaded);
  EXPECT_FALSE(core.pending("media.tapeTimeline"))
      << "a finished analysis of this tape is not asked again";
  core.emit("media.tapeAnalyzed", {{"serial", 9}});
  ASSERT_TRUE(core.answer(
      "media.tapeTimeline",
      ScriptedCore::ok({{"timeline", {{"serial", 9}, {"state", "ready"}, {"peaks", {10, 20}}}}})));
  settle();
  ASSERT_TRUE(controller.timeline().ready);

  // The tape goes: the timeline goes with it, and the listeners hear of it once.
  changes = 0;
  tapeRefresh({{"status", {{"mode", "stopped"}, {"loaded", false}, {"serial", 9}}}});
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(core.pending("media.tapeTimeline"));
  settle();
  // Even under the same serial, the timeline that went with the tape is asked for again.
  tapeRefresh(loaded);
  EXPECT_TRUE(core.pending("media.tapeTimeline"));
  EXPECT_EQ(controller.timeline().text, "分析中 0%");
}

struct Action {
  const char* what;
  std::function<void(MediaController&)> run;
  const char* method;
  json params;
  const char* title;
};

TEST_F(MediaControllerTest, EachActionSendsItsRequestAndAFailureShowsItsTitleThenRefreshes) {
  attachQuietly();
  // A loaded tape, so that play goes straight to media.tapePlay.
  controller.poll();
  settle({{"media.tapeStatus",
           ScriptedCore::ok({{"status", {{"mode", "stopped"}, {"loaded", true}}}})},
          {"media.tapeTimeline", ScriptedCore::ok({{"timeline", {{"state", "ready"}}}})}});
  sentSince();
  const std::vector<Action> actions = {
      {"openFloppy",
       [](auto& c) { c.openFloppy(1); },
       "media.openFloppy",
       {{"drive", 1}},
       "载入软盘镜像"},
      {"openDroppedFloppy",
       [](auto& c) { c.openDroppedFloppy(42); },
       "media.openFloppy",
       {{"drive", 0}, {"droppedId", 42}},
       "载入软盘镜像"},
      {"ejectFloppy",
       [](auto& c) { c.ejectFloppy(0); },
       "media.floppyEject",
       {{"drive", 0}},
       "取出软盘"},
      {"setWriteProtect",
       [](auto& c) { c.setWriteProtect(1, true); },
       "media.floppyWriteProtect",
       {{"drive", 1}, {"writeProtected", true}},
       "设置写保护"},
      {"ejectTape", [](auto& c) { c.ejectTape(); }, "media.tapeEject", json::object(), "取出磁带"},
      {"playTape", [](auto& c) { c.playTape(); }, "media.tapePlay", json::object(), "播放磁带"},
      {"openDroppedTape",
       [](auto& c) { c.openDroppedTape(7); },
       "media.openTape",
       {{"droppedId", 7}},
       "载入磁带"},
      {"recordTape", [](auto& c) { c.recordTape(); }, "media.openTapeRecording", json::object(),
       "磁带录音"},
      {"stopTape", [](auto& c) { c.stopTape(); }, "media.tapeStop", json::object(), "停止磁带"},
      {"seekTape",
       [](auto& c) { c.seekTape(12.5); },
       "media.tapeSeek",
       {{"position", 12.5}},
       "磁带定位"},
      {"flushPrinter", [](auto& c) { c.flushPrinter(); }, "media.printerFlush", json::object(),
       "退纸"},
  };
  for (const auto& action : actions) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(std::string(action.what) + (fails ? " failing" : ""));
      shell.notices.clear();
      action.run(controller);
      ASSERT_EQ(sentSince(), (Methods{action.method}));
      EXPECT_EQ(lastParams(action.method), action.params);
      core.answer(action.method,
                  fails ? ScriptedCore::fail("media.x", "出了问题") : ScriptedCore::ok());
      EXPECT_EQ(sentSince(), kRefreshAll) << "a refresh follows success and failure alike";
      ASSERT_EQ(shell.notices.size(), fails ? 1u : 0u);
      if (fails) {
        EXPECT_EQ(shell.notices[0].text, std::string(action.title) + "失败：出了问题");
        EXPECT_EQ(shell.notices[0].kind, 3u);
        EXPECT_EQ(shell.notices[0].actionLabel, "");
      }
      settle({{"media.tapeStatus",
               ScriptedCore::ok({{"status", {{"mode", "stopped"}, {"loaded", true}}}})}});
      sentSince();
    }
  }
  EXPECT_TRUE(lastParams("media.tapeSeek")["position"].is_number_float());
}

TEST_F(MediaControllerTest, PlayingWithoutATapeLoadsOneFirstAndPlaysItOnAPoweredMachine) {
  attachQuietly();
  struct Case {
    const char* what;
    ScriptedCore::Reply openReply;
    Methods after;  // what follows the load's reply
    const char* notice;
  } cases[] = {
      {"loaded onto a connected deck",
       ScriptedCore::ok({{"canceled", false},
                         {"status", {{"mode", "stopped"}, {"loaded", true}, {"connected", true}}}}),
       {"media.tapePlay"},
       nullptr},
      {"cancelled", ScriptedCore::ok({{"canceled", true}}), kRefreshAll, nullptr},
      {"no powered machine",
       ScriptedCore::ok({{"canceled", false}, {"status", {{"mode", "stopped"}, {"loaded", true}}}}),
       kRefreshAll, nullptr},
      {"no status in the reply", ScriptedCore::ok({{"canceled", false}}), kRefreshAll, nullptr},
      {"the load failed", ScriptedCore::fail("media.fileUnreadable", "读不出来"), kRefreshAll,
       "播放磁带失败：读不出来"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shell.notices.clear();
    controller.playTape();
    EXPECT_EQ(sentSince(), (Methods{"media.openTape"}));
    EXPECT_EQ(lastParams("media.openTape"), json::object());
    core.answer("media.openTape", c.openReply);
    EXPECT_EQ(sentSince(), c.after);
    EXPECT_EQ(shell.noticeTexts(),
              c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
    if (c.after.front() == "media.tapePlay") {
      core.answer("media.tapePlay", ScriptedCore::ok());
      EXPECT_EQ(sentSince(), kRefreshAll);
    }
    settle();
    sentSince();
  }
}

TEST_F(MediaControllerTest, ACardChangeBootsTheMachineAgain) {
  attachQuietly();
  controller.setZ80Card(true);
  EXPECT_TRUE(sentSince().empty()) << "no machine id is known yet";

  state.current.selectedMachine = "cec2000";
  controller.poll();
  settle();
  sentSince();
  controller.setRam128Card(false);
  EXPECT_EQ(sentSince(), (Methods{"machines.setCard"}));
  EXPECT_EQ(lastParams("machines.setCard"),
            (json{{"machine", "cec2000"}, {"card", "ram128"}, {"installed", false}}));
  core.answer("machines.setCard", ScriptedCore::ok());
  EXPECT_EQ(sentSince(), (Methods{"machines.boot"}));
  EXPECT_EQ(lastParams("machines.boot"), (json{{"machine", "cec2000"}}));
  core.answer("machines.boot", ScriptedCore::fail("machines.noRom", "还没有加入 ROM"));
  EXPECT_EQ(sentSince(), kRefreshAll);
  EXPECT_EQ(shell.noticeTexts(), (std::vector<std::string>{"开机失败：还没有加入 ROM"}));
  settle();
  sentSince();

  for (const auto& [run, title] : {std::pair<std::function<void()>, std::string>{
                                       [&] { controller.setZ80Card(true); }, "Z80 卡"},
                                   {[&] { controller.setRam128Card(true); }, "汉卡"}}) {
    shell.notices.clear();
    run();
    core.answer("machines.setCard",
                ScriptedCore::fail("machines.cardUnsupported", "这台机器不能装"));
    EXPECT_EQ(shell.noticeTexts(), (std::vector<std::string>{title + "失败：这台机器不能装"}));
    EXPECT_TRUE(sentSince() == Methods{"machines.setCard"})
        << "no boot and no refresh after a failed card change";
  }
}

TEST_F(MediaControllerTest, ThePrinterChoiceIsStoredAndPushedAndShownAtOnce) {
  attachQuietly();
  controller.setPrinterModel("none");
  EXPECT_TRUE(sentSince().empty()) << "the stored value";
  EXPECT_EQ(state.saves, 0);

  controller.setPrinterModel("pins9");
  EXPECT_EQ(state.current.printerModel, "pins9");
  EXPECT_EQ(state.saves, 1);
  EXPECT_EQ(changes, 1) << "listeners hear before the reply";
  EXPECT_EQ(controller.view().printer.model, "pins9");
  EXPECT_EQ(sentSince(), (Methods{"media.printerSetModel"}));
  core.answer("media.printerSetModel", ScriptedCore::fail("core.invalidParams", "型号不对"));
  EXPECT_EQ(shell.noticeTexts(), (std::vector<std::string>{"选择打印机失败：型号不对"}));
  EXPECT_EQ(sentSince(), (Methods{"media.printerStatus"}));
  settle();

  for (const bool wide : {true, false}) {
    controller.setPrinterPaper(wide);
    EXPECT_EQ(lastParams("media.printerSetPaper"), (json{{"paper", wide ? "wide" : "narrow"}}));
    EXPECT_EQ(state.current.printerPaper, wide ? "wide" : "narrow");
    EXPECT_EQ(controller.view().printer.widePaper, wide);
    core.answer("media.printerSetPaper",
                wide ? ScriptedCore::ok() : ScriptedCore::fail("x", "纸不对"));
    EXPECT_EQ(sentSince(), (Methods{"media.printerSetPaper"})) << "no refresh after the paper";
  }
  EXPECT_EQ(shell.noticeTexts().back(), "选择打印纸失败：纸不对");

  // Detached, the choice is still stored and reaches the core when it next runs.
  detach();
  controller.setPrinterModel("pins24");
  EXPECT_TRUE(sentSince().empty());
  EXPECT_EQ(state.current.printerModel, "pins24");
  controller.attach(shell);
  EXPECT_EQ(lastParams("media.printerSetModel"), (json{{"model", "pins24"}}));
}

TEST_F(MediaControllerTest, AListenerRemovedDuringANotificationIsNotCalled) {
  attachQuietly();
  std::vector<std::string> calls;
  std::function<void()> second;
  auto firstListener = controller.subscribe([&] {
    calls.push_back("first");
    if (second) second();
  });
  second = controller.subscribe([&] { calls.push_back("second"); });
  controller.poll();
  core.answer("media.floppyStatus", ScriptedCore::ok(kDiskIn));
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  EXPECT_EQ(changes, 1);
  unsubscribe();
  unsubscribe();  // twice is harmless
  second();
  firstListener();
}

}  // namespace
}  // namespace velbra::tests::shellmedia

namespace velbra::tests::shellmedia {
namespace {

TEST(MediaControllerLifetime, AGoneControllerIgnoresLateRepliesAndTheFunctionsItHandedOut) {
  ScriptedCore core;
  FakeShellApi shell;
  MemoryShellState state;
  auto controller = std::make_unique<MediaController>(core, core, state);
  int calls = 0;
  auto unsubscribe = controller->subscribe([&] { ++calls; });
  auto detach = controller->attach(shell);
  core.emit("media.printed", {{"fileName", "p.png"}, {"page", 2}});
  ASSERT_EQ(shell.notices.size(), 1u);
  auto action = shell.notices[0].action;
  controller->poll();
  detach();
  controller->attach(shell);
  controller->poll();
  controller.reset();
  EXPECT_EQ(core.subscriptions(), 0u);
  const auto before = core.sent.size();
  for (std::size_t i = 0; i < before; ++i) {
    core.answer(i, ScriptedCore::ok({{"drives", {{{"drive", 0}, {"inserted", true}}}}}));
  }
  action();
  unsubscribe();
  detach();
  core.emit("media.changed");
  core.setStatus(CoreStatus::starting);
  EXPECT_EQ(core.sent.size(), before);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace velbra::tests::shellmedia
