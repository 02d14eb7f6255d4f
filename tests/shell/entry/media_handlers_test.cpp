// The media requests: floppy images and tape files chosen or dropped, recordings, the printer's
// picture folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell_rig.hpp"

namespace velbra::tests::shellrequests {
namespace {

json tapeStatus(bool attached, bool loaded) {
  return {{"status", {{"loaded", loaded}, {"physical", {{"attached", attached}}}}}};
}

const char* kPhysical =
    "磁带机已接入物理设备，不能载入磁带；在“设置→设备接入”里改回虚拟磁带机后使用";

TEST(MediaHandlers, RefuseBadParamsBeforeTouchingAnything) {
  expectRefused({
      {"media.openFloppy", json::object(), "drive 缺少"},
      {"media.openFloppy", {{"drive", 4}}, "drive 超出范围"},
      {"media.openFloppy", {{"drive", -1}}, "drive 超出范围"},
      {"media.openFloppy", {{"drive", "0"}}, "drive 必须是整数"},
      {"media.openFloppy", {{"drive", 0}, {"droppedId", 0}}, "droppedId 超出范围"},
      {"media.openFloppy", {{"drive", 0}, {"path", "/a.dsk"}}, "不认识的字段 path"},
      {"media.openTape", {{"droppedId", 0}}, "droppedId 超出范围"},
      {"media.openTape", {{"droppedId", 2.0}}, "droppedId 必须是整数"},
      {"media.openTapeRecording", {{"path", "/r.wav"}}, "不认识的字段 path"},
      {"media.openPrinterDirectory", nullptr, "参数必须是对象"},
  });
}

TEST(MediaHandlers, OpenFloppyFromTheDialogOrADrop) {
  ShellRig rig;
  expectSuccess(rig.call("media.openFloppy", {{"drive", 0}})->only(), {{"canceled", true}});
  ASSERT_EQ(rig.dialog.opened.size(), 1u);
  EXPECT_EQ(dialogJson(rig.dialog.opened[0]),
            dialog("载入软盘镜像",
                   {filter("软盘镜像", {"img", "ima", "vfd", "dsk", "flp", "do", "po", "d13", "2mg",
                                        "2img", "nib", "woz"}),
                    filter("所有文件", {"*"})},
                   "floppy"));
  EXPECT_EQ(rig.gateway.total, 0);

  rig.dialog.choice = "/disks/dos.dsk";
  auto chosen = rig.call("media.openFloppy", {{"drive", 3}});
  const json status = {{"drive", 3}, {"inserted", true}};
  rig.gateway.succeed("media.floppyInsert", {{"status", status}},
                      json{{"drive", 3}, {"path", "/disks/dos.dsk"}});
  expectSuccess(chosen->only(), {{"canceled", false}, {"status", status}});

  rig.dropped.paths = {{5, "/in/GAME.IMG"}, {6, "/in/game.nes"}};
  auto dropped = rig.call("media.openFloppy", {{"drive", 0}, {"droppedId", 5}});
  rig.gateway.succeed("media.floppyInsert", json::object(),
                      json{{"drive", 0}, {"path", "/in/GAME.IMG"}});
  expectSuccess(dropped->only(), {{"canceled", false}, {"status", nullptr}});

  for (const int id : {6, 7}) {
    auto refused = rig.call("media.openFloppy", {{"drive", 0}, {"droppedId", id}});
    expectError(refused->only(), "media.droppedNotFound",
                "拖入的文件已失效或不是软盘镜像，请重新拖入");
  }
  auto invalid = rig.call("media.openFloppy", {{"drive", 1}, {"droppedId", 5}});
  rig.gateway.fail("media.floppyInsert", "media.noDrive", "没有这个软驱");
  expectError(invalid->only(), "media.noDrive", "没有这个软驱");
  EXPECT_EQ(rig.dialog.shown(), 2u);
}

TEST(MediaHandlers, OpenTapeAsksTheDeckFirst) {
  ShellRig rig;
  rig.dropped.paths = {{1, "/in/Side A.MP3"}, {2, "/in/a.dsk"}};
  rig.dialog.choice = "/tapes/t.wav";

  // On a physical device neither the drop is looked up nor a dialog shown.
  auto physical = rig.call("media.openTape", {{"droppedId", 1}});
  rig.gateway.succeed("media.tapeStatus", tapeStatus(true, false), json::object());
  expectError(physical->only(), "media.physicalAttached", kPhysical);
  EXPECT_EQ(rig.dropped.lookups, 0);
  EXPECT_EQ(rig.dialog.shown(), 0u);
  EXPECT_TRUE(rig.gateway.sent.empty());

  auto dropped = rig.call("media.openTape", {{"droppedId", 1}});
  rig.gateway.succeed("media.tapeStatus", {{"status", {{"loaded", false}}}});
  rig.gateway.succeed("media.tapeLoad", {{"status", {{"loaded", true}}}},
                      json{{"path", "/in/Side A.MP3"}});
  expectSuccess(dropped->only(), {{"canceled", false}, {"status", {{"loaded", true}}}});

  auto wrongKind = rig.call("media.openTape", {{"droppedId", 2}});
  rig.gateway.succeed("media.tapeStatus", tapeStatus(false, false));
  expectError(wrongKind->only(), "media.droppedNotFound",
              "拖入的文件已失效或不是声音文件，请重新拖入");

  auto chosen = rig.call("media.openTape");
  rig.gateway.succeed("media.tapeStatus", json::object());
  ASSERT_EQ(rig.dialog.opened.size(), 1u);
  EXPECT_EQ(
      dialogJson(rig.dialog.opened[0]),
      dialog("载入磁带",
             {filter("声音文件", {"m4a", "mp3", "wav", "aac", "flac", "ogg", "opus", "mp4", "mka"}),
              filter("所有文件", {"*"})},
             "tape"));
  rig.gateway.fail("media.tapeLoad", "media.physicalAttached", "核心的文字");
  expectError(chosen->only(), "media.physicalAttached", "核心的文字");

  rig.dialog.choice.reset();
  auto canceled = rig.call("media.openTape");
  rig.gateway.succeed("media.tapeStatus", tapeStatus(false, true));
  expectSuccess(canceled->only(), {{"canceled", true}});

  auto statusFailed = rig.call("media.openTape");
  rig.gateway.fail("media.tapeStatus", "core.unavailable", "核心尚未就绪或已停止");
  expectError(statusFailed->only(), "core.unavailable", "核心尚未就绪或已停止");
  EXPECT_TRUE(rig.gateway.sent.empty());
}

TEST(MediaHandlers, OpenTapeRecordingChoosesBetweenTheLoadedTapeAndANewFile) {
  struct Case {
    const char* name;
    json status;
    bool dialog;
  };
  const std::vector<Case> cases = {
      {"tape loaded", tapeStatus(false, true), false},
      {"no tape", tapeStatus(false, false), true},
      {"physical device reports loaded", tapeStatus(true, true), true},
      {"no status", json::object(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellRig rig;
    rig.dialog.choice = "/rec/new.wav";
    auto replies = rig.call("media.openTapeRecording");
    rig.gateway.succeed("media.tapeStatus", c.status, json::object());
    EXPECT_EQ(rig.dialog.saved.size(), c.dialog ? 1u : 0u);
    const json sent = c.dialog ? json{{"path", "/rec/new.wav"}} : json::object();
    rig.gateway.succeed("media.tapeRecord", {{"status", {{"recording", true}}}}, sent);
    expectSuccess(replies->only(), {{"canceled", false}, {"status", {{"recording", true}}}});
    if (c.dialog) {
      EXPECT_EQ(dialogJson(rig.dialog.saved[0]),
                dialog("保存录音", {filter("WAV 声音文件", {"wav"})}, "tapeRecording"));
    }
  }
  ShellRig rig;
  auto canceled = rig.call("media.openTapeRecording");
  rig.gateway.succeed("media.tapeStatus", tapeStatus(true, true));
  expectSuccess(canceled->only(), {{"canceled", true}});
  auto busy = rig.call("media.openTapeRecording");
  rig.gateway.succeed("media.tapeStatus", tapeStatus(false, true));
  rig.gateway.fail("media.tapeRecord", "media.tapeBusy", "磁带机正忙");
  expectError(busy->only(), "media.tapeBusy", "磁带机正忙");
  EXPECT_TRUE(rig.gateway.sent.empty());
}

TEST(MediaHandlers, OpenPrinterDirectoryOpensTheReportedFolder) {
  ShellRig rig;
  auto opened = rig.call("media.openPrinterDirectory");
  rig.gateway.succeed("media.printerStatus", {{"status", {{"directory", "/data/printer-output"}}}},
                      json::object());
  expectSuccess(opened->only(), json::object());
  EXPECT_EQ(rig.opener.calls, (std::vector<std::string>{"openDirectory /data/printer-output"}));

  for (const json& result : {json{{"status", {{"directory", ""}}}}, json{{"status", "x"}},
                             json{{"status", {{"directory", 3}}}}, json::array()}) {
    SCOPED_TRACE(result.dump());
    auto unknown = rig.call("media.openPrinterDirectory");
    rig.gateway.succeed("media.printerStatus", result);
    expectError(unknown->only(), "media.printerDirectoryUnavailable",
                "无法打开图片目录：读不到打印机的保存位置");
  }
  rig.opener.failure = "无法创建目录（错误码 13）";
  auto failed = rig.call("media.openPrinterDirectory");
  rig.gateway.succeed("media.printerStatus", {{"status", {{"directory", "/ro/out"}}}});
  expectError(failed->only(), "media.printerDirectoryUnavailable",
              "无法打开图片目录：无法创建目录（错误码 13）");

  auto coreFailed = rig.call("media.openPrinterDirectory");
  rig.gateway.fail("media.printerStatus", "media.noPrinter", "没有打印机");
  expectError(coreFailed->only(), "media.noPrinter", "没有打印机");
  EXPECT_EQ(rig.opener.calls.size(), 2u);
}

}  // namespace
}  // namespace velbra::tests::shellrequests
