// The media reply readers, the composed view records and their texts: what a reply of the core
// turns into on the media panel, the printer popup and the tape timeline.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/logic/media/media_records.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::ExpansionCards;
using nlohmann::json;

ExpansionCards twoDrives() {
  return ExpansionCards{};
}

ExpansionCards oneDrive() {
  ExpansionCards cards;
  cards.secondFloppy = false;
  return cards;
}

contracts::MediaView compose(const json& floppyStatus, const ExpansionCards& cards = twoDrives()) {
  return composeMediaView(readFloppyDrives(floppyStatus), std::nullopt, {}, cards);
}

std::string rowsText(const contracts::MediaView& view) {
  std::string text;
  for (const auto& row : view.drives) {
    text += std::to_string(row.drive) + " " + row.name + "|" + row.fileText + "|" + row.stateText +
            "|" + (row.writeProtected ? "W" : "-") + (row.canWriteProtect ? "P" : "-") +
            (row.canLoad ? "L" : "-") + (row.canEject ? "E" : "-") + "\n";
  }
  return text;
}

TEST(MediaDriveRows, RowsFollowDriveNumbersWithTheirTextsAndFlags) {
  const json disk = {
      {"drive", 0}, {"inserted", true}, {"fileName", "dos.dsk"}, {"writeProtected", true}};
  struct Case {
    const char* what;
    json reply;
    ExpansionCards cards;
    const char* rows;
  } cases[] = {
      {"no reply object: the two default rows", json::array(), twoDrives(),
       "0 软驱 A|空|无盘片|----\n1 软驱 B|空|无盘片|----\n"},
      {"one drive reported: B has no state and cannot load",
       {{"drives", {{{"drive", 0}}}}},
       twoDrives(),
       "0 软驱 A|空|无盘片|--L-\n1 软驱 B|空|无盘片|----\n"},
      {"one drive on a machine without B",
       {{"drives", {{{"drive", 0}}}}},
       oneDrive(),
       "0 软驱 A|空|无盘片|--L-\n1 软驱 B|空|此机型不支持|----\n"},
      {"drives 2 and 0 in that order give three rows by number",
       {{"drives", {{{"drive", 2}}, disk}}},
       twoDrives(),
       "0 软驱 A|dos.dsk|空闲|WPLE\n1 软驱 B|空|无盘片|----\n2 软驱 C|空|无盘片|--L-\n"},
      {"a floating-point and a text drive number are skipped",
       {{"drives",
         {{{"drive", 1.0}, {"inserted", true}}, {{"drive", "1"}, {"inserted", true}}, json(3)}}},
       twoDrives(),
       "0 软驱 A|空|无盘片|----\n1 软驱 B|空|无盘片|----\n"},
      {"B with a disk on a machine without B: eject only",
       {{"drives", {{{"drive", 1}, {"inserted", true}, {"fileName", "b.dsk"}}}}},
       oneDrive(),
       "0 软驱 A|空|无盘片|----\n1 软驱 B|b.dsk|此机型不支持|---E\n"},
      {"unsaved changes and a turning motor",
       {{"drives",
         {{{"drive", 0},
           {"inserted", true},
           {"fileName", "a.dsk"},
           {"modified", true},
           {"motor", true},
           {"cylinder", 17}}}}},
       twoDrives(),
       "0 软驱 A|a.dsk（有未保存的修改）|读写中（磁道 17）|-PLE\n1 软驱 B|空|无盘片|----\n"},
      {"a drive number no machine has is not a reason for millions of rows",
       {{"drives", {{{"drive", 2147483647}}, {{"drive", -1}}}}},
       twoDrives(),
       "0 软驱 A|空|无盘片|----\n1 软驱 B|空|无盘片|----\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rowsText(compose(c.reply, c.cards)), c.rows) << c.what;
  }
}

TEST(MediaDriveRows, ReaderTakesLenientFieldsAndSortsByDrive) {
  const auto drives =
      readFloppyDrives({{"drives",
                         {{{"drive", 3}, {"inserted", "yes"}, {"cylinder", 12.9}, {"fileName", 5}},
                          {{"drive", 1u}, {"inserted", true}, {"cylinder", -2.7}}}}});
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].drive, 1);
  EXPECT_TRUE(drives[0].inserted);
  EXPECT_EQ(drives[0].cylinder, -2) << "truncated toward zero";
  EXPECT_EQ(drives[1].drive, 3);
  EXPECT_FALSE(drives[1].inserted) << "only the boolean true counts";
  EXPECT_EQ(drives[1].cylinder, 12);
  EXPECT_EQ(drives[1].fileName, "");
}

contracts::PrinterView printerView(const std::string& model, const std::string& paper,
                                   const json& reply) {
  return composePrinterView(model, paper, readPrinterState(reply));
}

TEST(MediaPrinterTexts, ViewAndStatusItemFollowTheStoredModelAndTheCoreState) {
  struct Case {
    const char* model;
    json status;  // the "status" object; null: no reply record
    const char* state;
    const char* output;
    const char* lastPage;
    bool canFlush;
    const char* item;
  } cases[] = {
      {"none",
       {{"state", "printing"}, {"model", "pins9"}, {"hasContent", true}},
       "未接",
       "还没有输出",
       "最近一页：—",
       false,
       "打印机：未接"},
      {"pins9",
       {{"state", "waiting"},
        {"model", "pins9"},
        {"pages", 3},
        {"lastFile", "page.png"},
        {"hasContent", true}},
       "停在撕纸位置",
       "已输出 3 页",
       "最近一页：page.png",
       true,
       "打印机：9 针（停在撕纸位置）"},
      {"pins24",
       {{"state", "printing"}, {"model", "pins24"}, {"pages", 2.9}},
       "打印中",
       "已输出 2 页",
       "最近一页：—",
       false,
       "打印机：24 针（打印中）"},
      {"pins24",
       {{"state", "done"}, {"model", "pins24"}, {"pages", 0}},
       "打印完成",
       "还没有输出",
       "最近一页：—",
       false,
       "打印机：24 针（打印完成）"},
      {"pins9",
       {{"state", "jammed"}, {"model", "pins9"}},
       "空闲",
       "还没有输出",
       "最近一页：—",
       false,
       "打印机：9 针（空闲）"},
      {"pins9",
       {{"state", "printing"}, {"model", "none"}},
       "未接",
       "还没有输出",
       "最近一页：—",
       false,
       "打印机：未接"},
      {"pins9", nullptr, "空闲", "还没有输出", "最近一页：—", false, "打印机：9 针（空闲）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.status.dump());
    const json reply = c.status.is_null() ? json{{"status", "broken"}} : json{{"status", c.status}};
    const auto state = readPrinterState(reply);
    EXPECT_EQ(state.has_value(), !c.status.is_null());
    const auto view = composePrinterView(c.model, "narrow", state);
    EXPECT_EQ(view.stateText, c.state);
    EXPECT_EQ(view.outputText, c.output);
    EXPECT_EQ(view.lastPageText, c.lastPage);
    EXPECT_EQ(view.canFlush, c.canFlush);
    EXPECT_EQ(view.model, c.model);
    EXPECT_EQ(printerStatusItemText(c.model, state ? std::optional(state->activity) : std::nullopt),
              c.item);
  }
  EXPECT_TRUE(printerView("pins24", "wide", nullptr).widePaper);
  EXPECT_TRUE(printerView("pins24", "wide", nullptr).pins24);
  EXPECT_FALSE(printerView("pins9", "narrow", nullptr).widePaper);
  EXPECT_FALSE(printerView("pins9", "narrow", nullptr).pins24);
}

TEST(MediaTapeTexts, TimesAreMinutesAndSecondsWithHoursOnlyWhenThereAreAny) {
  const std::pair<double, const char*> cases[] = {
      {-5, "0:00"},           {0, "0:00"},       {5, "0:05"},
      {65.9, "1:05"},         {600, "10:00"},    {3599.99, "59:59"},
      {3600, "1:00:00"},      {3723, "1:02:03"}, {36061, "10:01:01"},
      {std::nan(""), "0:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formatTapeTime(seconds), text) << seconds;
}

struct TapeRow {
  std::string title, detail, state, buttons, note;
  bool timeline = false;
};

TapeRow tapeRow(const json& status) {
  const auto view = composeMediaView({}, readTapeDeckState(status), {}, {}).tape;
  return {view.title,
          view.detail,
          view.stateText,
          std::string(view.canEject ? "E" : "-") + (view.canPlay ? "P" : "-") +
              (view.canRecord ? "R" : "-") + (view.canStop ? "S" : "-"),
          view.note.empty() ? "" : "note",
          view.timelineAvailable};
}

TEST(MediaTapeTexts, TheTapeRowByDeckState) {
  const json virtualTape = {
      {"mode", "stopped"}, {"connected", true}, {"loaded", true}, {"fileName", "game.wav"},
      {"position", 5},     {"duration", 95},    {"serial", 4}};
  auto with = [&](json changes) {
    json status = virtualTape;
    status.update(changes);
    return status;
  };
  struct Case {
    const char* what;
    json status;
    TapeRow row;
  } cases[] = {
      {"no status (no mode)", {{"loaded", true}}, {"空", "—", "无磁带", "----", "", false}},
      {"virtual deck without a tape on a powered machine",
       {{"mode", "stopped"}, {"connected", true}},
       {"空", "—", "无磁带", "-PR-", "", false}},
      {"virtual deck without a tape, machine off",
       {{"mode", "stopped"}},
       {"空", "—", "无磁带", "-P--", "", false}},
      {"stopped tape", virtualTape, {"game.wav", "0:05 / 1:35", "已停止", "EPR-", "", true}},
      {"length not known yet",
       with({{"duration", 0}}),
       {"game.wav", "0:05", "已停止", "EPR-", "", true}},
      {"playing",
       with({{"mode", "playing"}}),
       {"game.wav", "0:05 / 1:35", "播放中", "E--S", "", true}},
      {"recording: no timeline",
       with({{"mode", "recording"}}),
       {"game.wav", "0:05 / 1:35", "录音中", "E--S", "", false}},
      {"stopped tape, machine off",
       with({{"connected", false}}),
       {"game.wav", "0:05 / 1:35", "已停止", "E---", "", true}},
      {"an unknown mode reads as stopped",
       with({{"mode", 7}}),
       {"game.wav", "0:05 / 1:35", "已停止", "EPR-", "", true}},
      {"physical input Line In, no output device",
       {{"mode", "stopped"},
        {"loaded", true},
        {"physical", {{"attached", true}, {"inputName", "Line In"}, {"inputConnected", true}}}},
       {"已接入物理设备：输入 Line In，输出 不接", "—", "物理设备", "--R-", "note", false}},
      {"physical devices not available, recording",
       {{"mode", "stopped"},
        {"loaded", true},
        {"physical",
         {{"attached", true},
          {"inputName", "Mic"},
          {"outputName", "Speakers"},
          {"recording", true},
          {"recordedSeconds", 61}}}},
       {"已接入物理设备：输入 Mic（未连接），输出 Speakers（未连接）", "1:01", "录音中", "---S",
        "note", false}},
  };
  for (const auto& c : cases) {
    const auto row = tapeRow(c.status);
    EXPECT_EQ(row.title, c.row.title) << c.what;
    EXPECT_EQ(row.detail, c.row.detail) << c.what;
    EXPECT_EQ(row.state, c.row.state) << c.what;
    EXPECT_EQ(row.buttons, c.row.buttons) << c.what;
    EXPECT_EQ(row.note, c.row.note) << c.what;
    EXPECT_EQ(row.timeline, c.row.timeline) << c.what;
  }
  EXPECT_EQ(
      composeMediaView(
          {}, readTapeDeckState({{"mode", "stopped"}, {"physical", {{"attached", true}}}}), {}, {})
          .tape.note,
      "磁带机已接入物理设备：载入、取出、播放和定位不可用，播放由真录音机控制；机器开机且声音输入已"
      "连接时，"
      "点录音可以把声音输入保存成 WAV；在“设置→设备接入”里改回虚拟磁带机后才能用磁带功能");
}

json timelineReply(json fields) {
  return {{"timeline", std::move(fields)}};
}

TEST(MediaTimeline, TheTimelineViewFollowsTheTapesSerialAndTheAnalysis) {
  const auto tape = readTapeDeckState({{"mode", "stopped"},
                                       {"loaded", true},
                                       {"connected", true},
                                       {"serial", 7},
                                       {"position", 3},
                                       {"duration", 0}});
  struct Case {
    const char* what;
    json timeline;
    const char* text;
    bool ready;
    double duration;
  } cases[] = {
      {"no timeline record", json::object(), "分析中 0%", false, 0},
      {"another tape's timeline",
       {{"serial", 6}, {"state", "analyzing"}, {"progress", 0.5}},
       "分析中 0%",
       false,
       0},
      {"analysing",
       {{"serial", 7}, {"state", "analyzing"}, {"progress", 0.427}},
       "分析中 42%",
       false,
       0},
      {"progress past the end",
       {{"serial", 7}, {"state", "analyzing"}, {"progress", 1.7}},
       "分析中 100%",
       false,
       0},
      {"negative progress",
       {{"serial", 7}, {"state", "analyzing"}, {"progress", -1}},
       "分析中 0%",
       false,
       0},
      {"not started", {{"serial", 7}, {"state", "none"}, {"progress", 0.9}}, "分析中 0%", false, 0},
      {"failed", {{"serial", 7}, {"state", "failed"}}, "无法分析这盘磁带的声音", false, 0},
      {"ready: the duration comes from the timeline",
       {{"serial", 7}, {"state", "ready"}, {"duration", 12.5}},
       "",
       true,
       12.5},
  };
  for (const auto& c : cases) {
    const auto view = composeTimelineView(tape, readTapeTimeline(timelineReply(c.timeline)));
    EXPECT_TRUE(view.available) << c.what;
    EXPECT_EQ(view.text, c.text) << c.what;
    EXPECT_EQ(view.ready, c.ready) << c.what;
    EXPECT_EQ(view.duration, c.duration) << c.what;
    EXPECT_EQ(view.position, 3) << c.what;
    EXPECT_EQ(view.serial, 7u) << c.what;
  }
}

TEST(MediaTimeline, PeaksAreClampedPercentsAndBlanksKeepTheirOrder) {
  const auto timeline = readTapeTimeline(
      timelineReply({{"serial", 2},
                     {"state", "ready"},
                     {"step", 0.25},
                     {"peaks", {120, -3, 55.9, "x", 100u, 0}},
                     {"blanks", {{{"start", 4}, {"end", 2.5}}, 9, {{"end", 1}}}}}));
  ASSERT_TRUE(timeline);
  EXPECT_EQ(timeline->peaks, (std::vector<std::uint8_t>{100, 0, 55, 0, 100, 0}));
  ASSERT_EQ(timeline->blanks.size(), 2u);
  EXPECT_EQ(timeline->blanks[0], (contracts::TimelineBlank{4, 2.5}));
  EXPECT_EQ(timeline->blanks[1], (contracts::TimelineBlank{0, 1}));

  const auto tape =
      readTapeDeckState({{"mode", "playing"}, {"loaded", true}, {"serial", 2}, {"duration", 30}});
  const auto view = composeTimelineView(tape, timeline);
  EXPECT_TRUE(view.ready);
  EXPECT_EQ(view.duration, 30) << "the tape's own length wins when it is known";
  EXPECT_EQ(view.step, 0.25);
  EXPECT_EQ(view.peaks, timeline->peaks);
  EXPECT_EQ(view.blanks, timeline->blanks);

  // No view for a recording tape, a physical deck or no tape: every field stays empty.
  for (const json& status : {json{{"mode", "recording"}, {"loaded", true}, {"serial", 2}},
                             json{{"mode", "stopped"},
                                  {"loaded", true},
                                  {"serial", 2},
                                  {"physical", {{"attached", true}}}},
                             json{{"mode", "stopped"}, {"serial", 2}}}) {
    const auto none = composeTimelineView(readTapeDeckState(status), timeline);
    EXPECT_FALSE(none.available) << status.dump();
    EXPECT_FALSE(none.ready);
    EXPECT_TRUE(none.peaks.empty());
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.serial, 0u);
  }
  for (const json& broken :
       {json::array(), json{{"timeline", 1}}, json{{"timeline", {{"serial", 2}}}}}) {
    EXPECT_FALSE(readTapeTimeline(broken)) << broken.dump();
  }
}

TEST(MediaTimeline, TheTimelineIsAskedUntilTheCurrentTapesAnalysisEnded) {
  const auto tape = readTapeDeckState({{"mode", "stopped"}, {"loaded", true}, {"serial", 5}});
  auto timeline = [](std::int64_t serial, const char* state) {
    return readTapeTimeline(timelineReply({{"serial", serial}, {"state", state}}));
  };
  EXPECT_TRUE(needsTimelineRefresh(tape, std::nullopt));
  EXPECT_TRUE(needsTimelineRefresh(tape, timeline(5, "analyzing")));
  EXPECT_FALSE(needsTimelineRefresh(tape, timeline(5, "ready")));
  EXPECT_FALSE(needsTimelineRefresh(tape, timeline(5, "failed")));
  EXPECT_FALSE(needsTimelineRefresh(tape, timeline(5, "none")));
  EXPECT_TRUE(needsTimelineRefresh(tape, timeline(4, "ready"))) << "the serial changed";
  EXPECT_FALSE(
      needsTimelineRefresh(readTapeDeckState({{"mode", "stopped"}, {"serial", 5}}), std::nullopt));
  EXPECT_FALSE(needsTimelineRefresh(
      readTapeDeckState(
          {{"mode", "stopped"}, {"loaded", true}, {"physical", {{"attached", true}}}}),
      std::nullopt));
  EXPECT_FALSE(needsTimelineRefresh(std::nullopt, std::nullopt));
}

TEST(MediaExpansion, TheCurrentMachinesEntrySuppliesTheCardsAndTheNote) {
  const json list = {{"machines",
                      {{{"id", "fc"}, {"expansionSlots", 0}, {"secondFloppy", false}},
                       "junk",
                       {{"id", "cec2000"},
                        {"expansionSlots", 2},
                        {"z80CardAvailable", true},
                        {"z80Card", true},
                        {"ramCard128Available", true},
                        {"secondFloppy", true}},
                       {{"id", "pec9588"}, {"expansionSlots", 2}},
                       {{"id", "bung"}, {"expansionSlots", 0}, {"z80CardAvailable", true}},
                       {{"id", "twice"}, {"expansionSlots", 1}, {"secondFloppy", true}},
                       {{"id", "twice"}, {"expansionSlots", 2}}}}};
  struct Case {
    const char* machine;
    std::int32_t slots;
    bool z80Available, z80, ramAvailable, second;
    const char* note;
  } cases[] = {
      {"cec2000", 2, true, true, true, true, ""},
      {"pec9588", 2, false, false, false, false, "暂无可用扩展卡"},
      {"bung", 0, true, false, false, false, "不支持"},
      {"fc", 0, false, false, false, false, "不支持"},
      {"twice", 2, false, false, false, false, "暂无可用扩展卡"},  // the last match counts
      {"apple2", 0, false, false, false, true, "不支持"},          // no entry: the defaults
      {"", 0, false, false, false, true, "不支持"},
  };
  for (const auto& c : cases) {
    const auto cards = readExpansionCards(list, c.machine);
    EXPECT_EQ(cards.note, "") << "the reader never fills the note";
    const auto view = composeMediaView({}, std::nullopt, {}, cards).expansion;
    EXPECT_EQ(view.expansionSlots, c.slots) << c.machine;
    EXPECT_EQ(view.z80CardAvailable, c.z80Available) << c.machine;
    EXPECT_EQ(view.z80Card, c.z80) << c.machine;
    EXPECT_EQ(view.ramCard128Available, c.ramAvailable) << c.machine;
    EXPECT_EQ(view.secondFloppy, c.second) << c.machine;
    EXPECT_EQ(view.note, c.note) << c.machine;
  }
  EXPECT_EQ(readExpansionCards(json::object(), "fc"), ExpansionCards{});
  EXPECT_EQ(readExpansionCards({{"machines", {{{"expansionSlots", 2}}}}}, ""), ExpansionCards{})
      << "an entry without an id is no machine's";
}

}  // namespace
}  // namespace velbra::win32::logic
