// The machine and mapper requests: ROM files and folders, the ROM folder, the ROM-pack download
// and plug-in packages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell_rig.hpp"

namespace velbra::tests::shellrequests {
namespace {

TEST(MachineHandlers, RefuseBadParamsBeforeTouchingAnything) {
  expectRefused({
      {"machines.openRom", json::object(), "machine 缺少"},
      {"machines.openRom", {{"machine", ""}}, "machine 不能为空"},
      {"machines.openRom", {{"machine", 3}}, "machine 必须是字符串"},
      {"machines.openRom", {{"machine", "sb97"}, {"path", "/x.rom"}}, "不认识的字段 path"},
      {"machines.openRoms", {{"path", "/roms"}}, "不认识的字段 path"},
      {"machines.openRomDirectory", {{"x", 1}}, "不认识的字段 x"},
      {"machines.downloadRoms", {{"url", "https://x"}}, "不认识的字段 url"},
      {"mappers.openPackage", {{"path", "/x.emap"}}, "不认识的字段 path"},
      {"mappers.openPackage", "x", "参数必须是对象"},
  });
}

TEST(MachineHandlers, OpenRomChoosesInTheRomFolderAndSetsTheRom) {
  ShellRig rig;
  expectSuccess(rig.call("machines.openRom", {{"machine", "sb97"}})->only(), {{"canceled", true}});
  EXPECT_EQ(rig.gateway.total, 0);
  ASSERT_EQ(rig.dialog.opened.size(), 1u);
  EXPECT_EQ(dialogJson(rig.dialog.opened[0]),
            dialog("添加 ROM", {filter("ROM 文件", {"rom"})}, "rom", "/data/roms"));

  rig.dialog.choice = "/home/u/sb97.rom";
  auto set = rig.call("machines.openRom", {{"machine", "sb97"}});
  const json info = {{"id", "sb97"}, {"romPresent", true}};
  rig.gateway.succeed("machines.setRom", {{"machine", info}},
                      json{{"machine", "sb97"}, {"path", "/home/u/sb97.rom"}});
  expectSuccess(set->only(), {{"canceled", false}, {"machine", info}});

  auto bare = rig.call("machines.openRom", {{"machine", "sb97"}});
  rig.gateway.succeed("machines.setRom", json::object());
  expectSuccess(bare->only(), {{"canceled", false}, {"machine", nullptr}});

  auto invalid = rig.call("machines.openRom", {{"machine", "sb97"}});
  rig.gateway.fail("machines.setRom", "machines.romInvalid", "ROM 的大小不对");
  expectError(invalid->only(), "machines.romInvalid", "ROM 的大小不对");
}

TEST(MachineHandlers, OpenRomsPassesAddedAndSkippedButNotVersions) {
  ShellRig rig;
  expectSuccess(rig.call("machines.openRoms")->only(), {{"canceled", true}});
  ASSERT_EQ(rig.dialog.folders.size(), 1u);
  EXPECT_EQ(rig.dialog.folders[0].title, "从目录添加 ROM");
  EXPECT_EQ(rig.dialog.folders[0].purpose, "romFolder");

  rig.dialog.choice = "/home/u/roms";
  auto full = rig.call("machines.openRoms");
  rig.gateway.succeed("machines.setRoms",
                      {{"added", {"a.rom"}}, {"versions", 2}, {"skipped", {{{"file", "b.rom"}}}}},
                      json{{"path", "/home/u/roms"}});
  expectSuccess(full->only(),
                {{"canceled", false}, {"added", {"a.rom"}}, {"skipped", {{{"file", "b.rom"}}}}});

  auto sparse = rig.call("machines.openRoms");
  rig.gateway.succeed("machines.setRoms", {{"versions", 0}});
  expectSuccess(sparse->only(),
                {{"canceled", false}, {"added", json::array()}, {"skipped", json::array()}});

  auto unreadable = rig.call("machines.openRoms");
  rig.gateway.fail("machines.setRoms", "machines.fileUnreadable", "读不出文件");
  expectError(unreadable->only(), "machines.fileUnreadable", "读不出文件");
}

TEST(MachineHandlers, OpenRomDirectoryReportsTheOpenersText) {
  ShellRig rig;
  expectSuccess(rig.call("machines.openRomDirectory")->only(), json::object());
  rig.romDirectory.failure = "无法创建目录（错误码 13）";
  expectError(rig.call("machines.openRomDirectory")->only(), "machines.romDirectoryUnavailable",
              "无法打开 ROM 目录：无法创建目录（错误码 13）");
  EXPECT_EQ(rig.romDirectory.opens, 2);
  EXPECT_EQ(rig.gateway.total, 0);
}

TEST(MachineHandlers, DownloadRomsHandsTheFolderToTheCoreAndDiscardsAfterwards) {
  ShellRig rig;
  auto failed = rig.call("machines.downloadRoms");
  EXPECT_TRUE(failed->received.empty());
  rig.romArchive.finish({false, "下载 ROM 包失败：连接超时", {}});
  expectError(failed->only(), "machines.downloadFailed", "下载 ROM 包失败：连接超时");
  EXPECT_EQ(rig.romArchive.log, (std::vector<std::string>{"start", "discard"}));
  EXPECT_EQ(rig.gateway.total, 0);

  for (const bool coreAccepts : {true, false}) {
    SCOPED_TRACE(coreAccepts);
    rig.romArchive.log.clear();
    auto done = rig.call("machines.downloadRoms");
    rig.romArchive.finish({true, "", "/data/roms-download/unpacked"});
    EXPECT_EQ(rig.romArchive.log, (std::vector<std::string>{"start"}));
    if (coreAccepts) {
      const json result = {{"added", {"x.rom"}}, {"versions", 1}, {"skipped", json::array()}};
      rig.gateway.succeed("machines.setRoms", result,
                          json{{"path", "/data/roms-download/unpacked"}});
      expectSuccess(done->only(), result);
    } else {
      rig.gateway.fail("machines.setRoms", "core.unavailable", "核心尚未就绪或已停止");
      expectError(done->only(), "core.unavailable", "核心尚未就绪或已停止");
    }
    EXPECT_EQ(rig.romArchive.log, (std::vector<std::string>{"start", "discard"}));
  }
}

TEST(MachineHandlers, ASecondDownloadIsRefusedWithoutDiscardingTheFirst) {
  ShellRig rig;
  auto first = rig.call("machines.downloadRoms");
  auto second = rig.call("machines.downloadRoms");
  expectError(second->only(), "machines.downloadFailed", "已有一次下载在进行");
  EXPECT_EQ(rig.romArchive.log, (std::vector<std::string>{"start", "refused"}));
  rig.romArchive.finish({true, "", "/d/unpacked"});
  rig.gateway.succeed("machines.setRoms", {{"added", json::array()}});
  EXPECT_EQ(first->only().ok, true);
  EXPECT_EQ(rig.romArchive.log, (std::vector<std::string>{"start", "refused", "discard"}));
}

TEST(MapperHandlers, OpenPackageInstallsTheChosenPackage) {
  ShellRig rig;
  expectSuccess(rig.call("mappers.openPackage")->only(), {{"canceled", true}});
  ASSERT_EQ(rig.dialog.opened.size(), 1u);
  EXPECT_EQ(
      dialogJson(rig.dialog.opened[0]),
      dialog("安装 mapper 插件", {filter("mapper 插件包", {"emap"}), filter("所有文件", {"*"})},
             "mapperPackage"));

  rig.dialog.choice = "/home/u/board.emap";
  auto installed = rig.call("mappers.openPackage");
  const json plugin = {{"id", "board"}, {"enabled", true}};
  rig.gateway.succeed("mappers.install", {{"plugin", plugin}},
                      json{{"path", "/home/u/board.emap"}});
  expectSuccess(installed->only(), {{"canceled", false}, {"plugin", plugin}});

  auto bare = rig.call("mappers.openPackage");
  rig.gateway.succeed("mappers.install", json::object());
  expectSuccess(bare->only(), {{"canceled", false}, {"plugin", nullptr}});

  auto invalid = rig.call("mappers.openPackage");
  rig.gateway.fail("mappers.install", "mappers.invalidPackage", "插件包无效");
  expectError(invalid->only(), "mappers.invalidPackage", "插件包无效");
}

}  // namespace
}  // namespace velbra::tests::shellrequests
