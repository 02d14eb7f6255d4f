// The ROM controller over a scripted core: the machine list and the rules for which replies
// count, the version chooser, file, folder and ROM-pack imports, removal and their notices.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "machines_fakes.hpp"
#include "shell_kit/fake_shell_api.hpp"
#include "shell_kit/scripted_core.hpp"
#include "velbra/shell/logic/machines/rom_controller.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::CoreStatus;
using contracts::kNoticeError;
using contracts::kNoticeSuccess;
using contracts::kNoticeWarning;
using contracts::kRomListFailed;
using contracts::kRomListIdle;
using contracts::kRomListReady;
using nlohmann::json;
using tests::shellmachines::FakeRomArchive;
using testsupport::FakeShellApi;
using testsupport::ScriptedCore;

json machineList() {
  return json::parse(R"({"machines": [
      {"id": "fc", "name": "经典 FC", "needsRom": false, "supported": true},
      {"id": "sb2000", "name": "小霸王 2000", "needsRom": true, "supported": true,
       "rom": {"fileName": "sb2000.rom", "size": 262144, "label": "SB2000"}},
      {"id": "bbg1", "name": "步步高 软驱一号", "needsRom": true, "supported": true}]})");
}

json versions(bool firstSelected = true) {
  return {
      {"versions",
       {{{"fileName", "a.rom"}, {"size", 262144}, {"label", "SB2000"}, {"selected", firstSelected}},
        {{"fileName", "b.rom"}, {"size", 262144}, {"label", "b.rom"}, {"selected", false}}}}};
}

class RomControllerTest : public ::testing::Test {
 protected:
  RomControllerTest() {
    unsubscribe_ = controller_->subscribe([this] { ++changes_; });
  }
  // Attached, with the machine list loaded.
  void attachLoaded() {
    detach_ = controller_->attach(shell_);
    ASSERT_TRUE(core_.answer("machines.list", ScriptedCore::ok(machineList())));
    ASSERT_EQ(controller_->view().status, kRomListReady);
  }
  std::vector<std::string> rowIds() const {
    std::vector<std::string> ids;
    for (const auto& row : controller_->view().machines) ids.push_back(row.id);
    return ids;
  }

  ScriptedCore core_;
  FakeShellApi shell_;
  FakeRomArchive archive_;
  std::unique_ptr<RomController> controller_ =
      std::make_unique<RomController>(core_, core_, archive_);
  std::function<void()> unsubscribe_;
  std::function<void()> detach_;
  int changes_ = 0;
};

TEST_F(RomControllerTest, TheMachineListFollowsEventsAndTheCoreStatusAndOnlyTheNewestLoadCounts) {
  EXPECT_EQ(controller_->view().status, kRomListIdle);
  detach_ = controller_->attach(shell_);
  ASSERT_EQ(core_.methods(), (std::vector<std::string>{"machines.list"}));
  EXPECT_EQ(core_.sent[0].params, json::object());
  EXPECT_EQ(archive_.subscribers.size(), 1u);

  // An event naming a change reloads; the older reply, arriving last, is dropped.
  core_.emit("machines.changed", {{"machine", "sb2000"}});
  core_.emit("machines.other");
  ASSERT_EQ(core_.count("machines.list"), 2u);
  core_.answer(1, ScriptedCore::ok(machineList()));
  core_.answer(0, ScriptedCore::ok(json::parse(R"({"machines": []})")));
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"sb2000", "bbg1"}));
  EXPECT_EQ(controller_->view().machines[0].romText, "sb2000.rom（256 KB）");

  // Failures: the reply's message, or the fixed sentence for an unreadable result; no notice.
  core_.emit("machines.changed");
  core_.answer(2, ScriptedCore::fail("core.internal", "机型清单读不出来"));
  EXPECT_EQ(controller_->view().status, kRomListFailed);
  EXPECT_EQ(controller_->view().errorText, "机型清单读不出来");
  EXPECT_TRUE(controller_->view().machines.empty());
  core_.emit("machines.changed");
  core_.answer(3, ScriptedCore::ok({{"machines", "none"}}));
  EXPECT_EQ(controller_->view().errorText, "操作失败。");
  core_.emit("machines.changed");
  core_.answer(4, ScriptedCore::fail("core.internal", ""));
  EXPECT_EQ(controller_->view().errorText, "操作失败。");
  EXPECT_TRUE(shell_.notices.empty());

  // The core stopping empties the rows at once and drops the reply of a load still out.
  core_.emit("machines.changed");
  const int before = changes_;
  core_.setStatus(CoreStatus::stopped);
  EXPECT_EQ(changes_, before + 1);
  core_.answer(5, ScriptedCore::ok(machineList()));
  EXPECT_EQ(controller_->view().status, kRomListIdle);
  EXPECT_EQ(controller_->view().errorText, "");
  core_.setStatus(CoreStatus::running);
  ASSERT_EQ(core_.count("machines.list"), 7u);
  core_.answer(6, ScriptedCore::ok(machineList()));
  EXPECT_EQ(controller_->view().status, kRomListReady);
}

TEST_F(RomControllerTest, ChoosingAMachineWithoutVersionsAsksForAFileAtOnce) {
  attachLoaded();
  controller_->choose("bbg1");
  ASSERT_TRUE(core_.pending("machines.listRoms"));
  EXPECT_EQ(core_.sent.back().params, json({{"machine", "bbg1"}}));
  core_.answer("machines.listRoms", ScriptedCore::ok({{"versions", json::array()}}));
  ASSERT_TRUE(core_.pending("machines.openRom"));
  EXPECT_EQ(core_.sent.back().params, json({{"machine", "bbg1"}}));
  EXPECT_TRUE(shell_.calls.empty()) << "the version chooser never opened";

  // The file dialog answers; a machine without a ROM before reads "已添加".
  core_.answer(
      "machines.openRom",
      ScriptedCore::ok(
          {{"canceled", false},
           {"machine", {{"id", "bbg1"}, {"rom", {{"fileName", "bbg.rom"}, {"size", 1}}}}}}));
  EXPECT_EQ(shell_.noticeTexts(),
            (std::vector<std::string>{"已添加 步步高 软驱一号 的 ROM：bbg.rom"}));
  EXPECT_EQ(shell_.notices[0].kind, kNoticeSuccess);

  // Closed dialogs, results without a ROM and failures.
  struct Case {
    ScriptedCore::Reply reply;
    std::vector<std::string> notices;
  };
  const std::vector<Case> cases = {
      {ScriptedCore::ok({{"canceled", true}}), {}},
      {ScriptedCore::ok(json::array()), {}},
      {ScriptedCore::ok({{"canceled", false}, {"machine", {{"id", "bbg1"}}}}), {}},
      {ScriptedCore::ok({{"canceled", false}}), {}},
      {ScriptedCore::fail("machines.romInvalid", "ROM 文件的扩展名必须是 .rom：x.bin"),
       {"ROM 文件的扩展名必须是 .rom：x.bin"}},
      {ScriptedCore::fail("core.invalidParams", ""), {"操作失败。"}},
  };
  for (const auto& c : cases) {
    shell_.notices.clear();
    controller_->choose("sb2000");
    core_.answer("machines.listRoms", ScriptedCore::ok({{"versions", json::array()}}));
    core_.answer("machines.openRom", c.reply);
    EXPECT_EQ(shell_.noticeTexts(), c.notices) << c.reply.result.dump() << c.reply.message;
  }

  // A listing that fails or cannot be read is reported and asks for nothing.
  shell_.notices.clear();
  const auto openRoms = core_.count("machines.openRom");
  controller_->choose("sb2000");
  core_.answer("machines.listRoms",
               ScriptedCore::fail("machines.romAccessFailed", "ROM 目录读不了"));
  controller_->choose("sb2000");
  core_.answer("machines.listRoms", ScriptedCore::ok({{"versions", 3}}));
  EXPECT_EQ(shell_.noticeTexts(), (std::vector<std::string>{"ROM 目录读不了", "操作失败。"}));
  EXPECT_EQ(shell_.notices[1].kind, kNoticeError);
  EXPECT_EQ(core_.count("machines.openRom"), openRoms);
}

TEST_F(RomControllerTest, TheVersionChooserOpensWithTheListingAndPicksOrFallsBackToAFile) {
  attachLoaded();
  controller_->choose("sb2000");
  core_.answer("machines.listRoms", ScriptedCore::ok(versions()));
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"openDialog machines.versions"}));
  const auto choice = controller_->choiceView();
  EXPECT_EQ(choice.machine, "sb2000");
  EXPECT_EQ(choice.machineName, "小霸王 2000");
  ASSERT_EQ(choice.versions.size(), 2u);
  EXPECT_EQ(choice.versions[0].title, "SB2000");
  EXPECT_EQ(choice.versions[0].detail, "a.rom（256 KB）");
  EXPECT_EQ(choice.versions[1].title, "b.rom");
  EXPECT_EQ(choice.versions[1].detail, "256 KB");

  // The current version only closes the chooser.
  const auto sent = core_.sent.size();
  controller_->pickVersion("a.rom");
  EXPECT_EQ(shell_.calls.back(), "toggleDialog machines.versions");
  EXPECT_EQ(core_.sent.size(), sent);
  EXPECT_TRUE(shell_.notices.empty());

  // Another version of a machine that had a ROM is a replacement.
  controller_->pickVersion("b.rom");
  ASSERT_TRUE(core_.pending("machines.selectRom"));
  EXPECT_EQ(core_.sent.back().params, json({{"machine", "sb2000"}, {"fileName", "b.rom"}}));
  core_.answer("machines.selectRom", ScriptedCore::ok({{"machine", json::object()}}));
  controller_->pickVersion("b.rom");
  core_.answer("machines.selectRom", ScriptedCore::fail("machines.romInvalid", "ROM 文件坏了"));
  EXPECT_EQ(shell_.noticeTexts(),
            (std::vector<std::string>{"已替换 小霸王 2000 的 ROM：b.rom", "ROM 文件坏了"}));

  // A machine the list does not hold shows its id and counts as one without a ROM.
  shell_.notices.clear();
  controller_->choose("yuxing98");
  core_.answer("machines.listRoms", ScriptedCore::ok(versions(false)));
  EXPECT_EQ(controller_->choiceView().machineName, "yuxing98");
  controller_->pickVersion("a.rom");
  core_.answer("machines.selectRom", ScriptedCore::ok());
  EXPECT_EQ(shell_.noticeTexts(), (std::vector<std::string>{"已添加 yuxing98 的 ROM：a.rom"}));

  // "Another file" closes the chooser and asks for a file for the chosen machine.
  controller_->addFileManually();
  EXPECT_EQ(shell_.calls.back(), "toggleDialog machines.versions");
  ASSERT_TRUE(core_.pending("machines.openRom"));
  EXPECT_EQ(core_.sent.back().params, json({{"machine", "yuxing98"}}));

  // The choice outlives the core stopping; detaching empties it.
  core_.setStatus(CoreStatus::stopped);
  EXPECT_EQ(controller_->choiceView().machine, "yuxing98");
  EXPECT_TRUE(controller_->view().machines.empty());
  detach_();
  EXPECT_EQ(controller_->choiceView().machine, "");
  EXPECT_TRUE(controller_->choiceView().versions.empty());
}

TEST_F(RomControllerTest, FolderImportsRemovalAndTheRomFolder) {
  attachLoaded();
  struct Case {
    ScriptedCore::Reply reply;
    std::vector<std::string> notices;
    unsigned kind;
  };
  const std::vector<Case> cases = {
      {ScriptedCore::ok({{"canceled", false},
                         {"added", {{{"id", "sb2000"}}, {{"id", "bbg1"}}}},
                         {"versions", 3},
                         {"skipped", {{{"fileName", "x.rom"}, {"reason", "unrecognized"}}}}}),
       {"已从目录添加 2 个机型的 ROM；1 个文件认不出是哪个机型的 ROM，已跳过"},
       kNoticeSuccess},
      {ScriptedCore::ok({{"canceled", false},
                         {"added", json::array()},
                         {"skipped", {json::object(), json::object()}}}),
       {"目录里没有可添加的 ROM；2 个文件认不出是哪个机型的 ROM，已跳过"},
       kNoticeWarning},
      {ScriptedCore::ok({{"canceled", true}}), {}, 0},
      {ScriptedCore::ok({{"canceled", false}, {"added", json::array()}}), {}, 0},
      {ScriptedCore::fail("machines.fileNotFound", "找不到目录：/x"),
       {"找不到目录：/x"},
       kNoticeError},
  };
  for (const auto& c : cases) {
    shell_.notices.clear();
    controller_->chooseDirectory();
    ASSERT_TRUE(core_.pending("machines.openRoms"));
    EXPECT_EQ(core_.sent.back().params, json::object());
    core_.answer("machines.openRoms", c.reply);
    EXPECT_EQ(shell_.noticeTexts(), c.notices) << c.reply.result.dump();
    if (!c.notices.empty()) {
      EXPECT_EQ(shell_.notices[0].kind, c.kind);
    }
  }

  // Removal goes out at once, without a question, and names the machine.
  shell_.notices.clear();
  controller_->remove("sb2000");
  ASSERT_TRUE(core_.pending("machines.removeRom"));
  EXPECT_EQ(core_.sent.back().params, json({{"machine", "sb2000"}}));
  core_.answer("machines.removeRom", ScriptedCore::ok({{"machine", json::object()}}));
  controller_->remove("apple9");
  core_.answer("machines.removeRom",
               ScriptedCore::fail("machines.notFound", "没有这个机型：apple9"));
  EXPECT_EQ(shell_.noticeTexts(),
            (std::vector<std::string>{"已移除 小霸王 2000 的 ROM", "没有这个机型：apple9"}));
  EXPECT_EQ(core_.count("machines.list"), 1u) << "the core's event, not the controller, reloads";

  shell_.notices.clear();
  controller_->openDirectory();
  core_.answer("machines.openRomDirectory", ScriptedCore::ok());
  controller_->openDirectory();
  core_.answer(
      "machines.openRomDirectory",
      ScriptedCore::fail("machines.romDirectoryUnavailable", "无法打开 ROM 目录：没有文件管理器"));
  EXPECT_EQ(shell_.noticeTexts(), (std::vector<std::string>{"无法打开 ROM 目录：没有文件管理器"}));
}

TEST_F(RomControllerTest, OneDownloadAtATimeWithItsProgress) {
  attachLoaded();
  archive_.report(0.5);  // no download runs: ignored
  EXPECT_EQ(controller_->view().progress, 0);

  controller_->download();
  controller_->download();
  EXPECT_EQ(core_.count("machines.downloadRoms"), 1u);
  EXPECT_EQ(core_.sent.back().params, json::object());
  EXPECT_TRUE(controller_->view().downloading);
  const int before = changes_;
  archive_.report(0.25);
  EXPECT_EQ(controller_->view().progress, 0.25);
  EXPECT_EQ(changes_, before + 1);

  core_.answer(
      "machines.downloadRoms",
      ScriptedCore::ok({{"added", json::array()}, {"versions", 4}, {"skipped", json::array()}}));
  EXPECT_FALSE(controller_->view().downloading);
  EXPECT_EQ(controller_->view().progress, 0);
  EXPECT_EQ(shell_.noticeTexts(),
            (std::vector<std::string>{"已下载 4 个 ROM 文件，各机型已有 ROM，可点“替换”选择版本"}));
  archive_.report(0.5);
  EXPECT_EQ(controller_->view().progress, 0);

  controller_->download();
  archive_.report(0.1);
  core_.answer("machines.downloadRoms",
               ScriptedCore::fail("machines.downloadFailed", "下载 ROM 包失败：超时"));
  EXPECT_EQ(shell_.noticeTexts().back(), "下载 ROM 包失败：超时");
  EXPECT_EQ(shell_.notices.back().kind, kNoticeError);
  EXPECT_FALSE(controller_->view().downloading);

  // Detaching during a download clears it; the late reply is dropped and nothing more is sent.
  shell_.notices.clear();
  controller_->download();
  archive_.report(0.3);
  detach_();
  EXPECT_FALSE(controller_->view().downloading);
  EXPECT_EQ(controller_->view().progress, 0);
  EXPECT_TRUE(archive_.subscribers.empty());
  core_.answer("machines.downloadRoms",
               ScriptedCore::ok({{"added", {json::object()}}, {"skipped", json::array()}}));
  EXPECT_TRUE(shell_.notices.empty());
  const auto sent = core_.sent.size();
  controller_->download();
  controller_->choose("sb2000");
  controller_->chooseDirectory();
  controller_->remove("sb2000");
  controller_->openDirectory();
  controller_->pickVersion("a.rom");
  controller_->addFileManually();
  EXPECT_EQ(core_.sent.size(), sent) << "a detached controller sends nothing";
  EXPECT_FALSE(controller_->view().downloading);
}

TEST_F(RomControllerTest, RepliesAndUnsubscribesAfterDestructionDoNothing) {
  attachLoaded();
  controller_->choose("sb2000");
  controller_->download();
  core_.emit("machines.changed");
  controller_.reset();
  EXPECT_EQ(core_.subscriptions(), 0u);
  EXPECT_TRUE(archive_.subscribers.empty());
  core_.answer("machines.listRoms", ScriptedCore::ok(versions()));
  core_.answer("machines.downloadRoms", ScriptedCore::fail("machines.downloadFailed", "x"));
  core_.answer("machines.list", ScriptedCore::ok(machineList()));
  unsubscribe_();
  detach_();
  EXPECT_TRUE(shell_.calls.empty());
  EXPECT_TRUE(shell_.notices.empty());
}

}  // namespace
}  // namespace velbra::win32::logic
