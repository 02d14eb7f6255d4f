// preferences.pickDirectory, the system requests (log folder, help, updates) and the theme sync.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell_rig.hpp"
#include "velbra/shell/entry/theme_sync.hpp"

namespace velbra::tests::shellrequests {
namespace {

using win32::entry::ThemeSource;
using win32::entry::ThemeSync;

TEST(PreferenceAndSystemHandlers, RefuseBadParamsBeforeTouchingAnything) {
  expectRefused({
      {"preferences.pickDirectory", {{"title", "x"}}, "不认识的字段 title"},
      {"system.openLogDirectory", {{"x", 1}}, "不认识的字段 x"},
      {"system.openHelp", {{"page", "index"}}, "page 的取值不在允许的范围内"},
      {"system.openHelp", {{"page", 3}}, "page 必须是字符串"},
      {"system.openHelp", {{"page", "changelog"}, {"anchor", "v1"}}, "不认识的字段 anchor"},
      {"system.updateStatus", {{"force", true}}, "不认识的字段 force"},
      {"system.checkUpdate", json::array(), "参数必须是对象"},
      {"system.installUpdate", {{"now", 1}}, "不认识的字段 now"},
  });
  ShellRig rig;
  rig.call("system.openHelp", {{"page", "index"}});
  rig.call("system.updateStatus", {{"force", true}});
  rig.call("system.installUpdate", {{"now", 1}});
  EXPECT_TRUE(rig.help.pages.empty());
  EXPECT_EQ(rig.updater.installs, 0);
}

TEST(PreferenceAndSystemHandlers, PickDirectoryAnswersTheChosenFolder) {
  ShellRig rig;
  expectSuccess(rig.call("preferences.pickDirectory")->only(), {{"canceled", true}});
  rig.dialog.choice = "/home/u/out";
  expectSuccess(rig.call("preferences.pickDirectory")->only(),
                {{"canceled", false}, {"path", "/home/u/out"}});
  ASSERT_EQ(rig.dialog.folders.size(), 2u);
  EXPECT_EQ(rig.dialog.folders[1].title, "选择文件夹");
  EXPECT_EQ(rig.dialog.folders[1].purpose, "folder");
  EXPECT_EQ(rig.gateway.total, 0);
}

TEST(PreferenceAndSystemHandlers, LogFolderAndHelpReportTheirAdaptersText) {
  ShellRig rig;
  expectSuccess(rig.call("system.openLogDirectory")->only(), json::object());
  rig.logDirectory.failure = "系统没有打开目录（错误码 2）";
  expectError(rig.call("system.openLogDirectory")->only(), "system.logDirectoryUnavailable",
              "无法打开日志目录：系统没有打开目录（错误码 2）");

  expectSuccess(rig.call("system.openHelp")->only(), json::object());
  expectSuccess(rig.call("system.openHelp", {{"page", "changelog"}})->only(), json::object());
  EXPECT_EQ(rig.help.pages, (std::vector<std::string>{"<start>", "changelog"}));
  rig.help.failure = "原生外壳的帮助文档还没有提供";
  expectError(rig.call("system.openHelp")->only(), "system.helpUnavailable",
              "无法打开帮助文档：原生外壳的帮助文档还没有提供");
  EXPECT_EQ(rig.gateway.total, 0);
}

TEST(PreferenceAndSystemHandlers, UpdateStatusLeavesAbsentFieldsOut) {
  ShellRig rig;
  expectSuccess(rig.call("system.updateStatus")->only(), {{"status", {{"state", "idle"}}}});
  rig.updater.current = {"downloading", std::nullopt, std::nullopt, 0.25};
  expectSuccess(rig.call("system.updateStatus")->only(),
                {{"status", {{"state", "downloading"}, {"progress", 0.25}}}});
  rig.updater.current = {"ready", "2.1.0", std::nullopt, std::nullopt};
  expectSuccess(rig.call("system.updateStatus")->only(),
                {{"status", {{"state", "ready"}, {"version", "2.1.0"}}}});
  rig.updater.current = {"error", std::nullopt, "签名不对", std::nullopt};
  expectSuccess(rig.call("system.updateStatus")->only(),
                {{"status", {{"state", "error"}, {"message", "签名不对"}}}});
  EXPECT_EQ(rig.updater.checks, 0);
}

TEST(PreferenceAndSystemHandlers, CheckAnswersTheStatusAfterTheCallAndInstallNeedsReady) {
  ShellRig rig;
  expectSuccess(rig.call("system.checkUpdate")->only(), {{"status", {{"state", "checking"}}}});
  expectSuccess(rig.call("system.checkUpdate")->only(), {{"status", {{"state", "checking"}}}});
  EXPECT_EQ(rig.updater.checks, 2);

  for (const char* state :
       {"idle", "unsupported", "checking", "upToDate", "downloading", "error"}) {
    SCOPED_TRACE(state);
    rig.updater.current = {state, std::nullopt, std::nullopt, std::nullopt};
    expectError(rig.call("system.installUpdate")->only(), "system.updateNotReady",
                "没有可安装的新版本，或新版本无法启动");
  }
  rig.updater.current = {"ready", "2.1.0", std::nullopt, std::nullopt};
  expectSuccess(rig.call("system.installUpdate")->only(), json::object());
}

struct ThemeProbe {
  std::vector<int> themes;
  std::vector<double> zooms;
  std::vector<std::string> errors;
  int ready = 0;

  std::unique_ptr<ThemeSync> make(FakeGateway& gateway, bool withZoom = true) {
    return std::make_unique<ThemeSync>(
        gateway, [this](ThemeSource s) { themes.push_back(static_cast<int>(s)); },
        [this](const std::string& e) { errors.push_back(e); }, [this] { ++ready; },
        withZoom ? std::function<void(double)>([this](double z) { zooms.push_back(z); }) : nullptr);
  }
};

json settings(json list) {
  return {{"settings", std::move(list)}};
}

TEST(ThemeSyncTest, ReadsBothSettingsEachTimeTheCoreRunsAndIsReadyOnce) {
  FakeGateway gateway;
  ThemeProbe probe;
  auto sync = probe.make(gateway);
  EXPECT_EQ(gateway.total, 0);  // not running yet
  gateway.setStatus(CoreStatus::starting);
  EXPECT_EQ(gateway.total, 0);
  gateway.setStatus(CoreStatus::running);
  gateway.succeed("preferences.list",
                  settings({{{"id", "appearance.theme"}, {"value", "dark"}},
                            {{"id", "appearance.zoom"}, {"value", "larger"}},
                            {{"id", "sound.volume"}, {"value", 80}},
                            {{"id", "appearance.theme"}, {"value", "Dark"}},
                            {{"id", "appearance.theme"}, {"value", "light"}},
                            {{"id", "appearance.zoom"}, {"value", 2}},
                            "junk",
                            {{"id", "appearance.zoom"}}}),
                  json::object());
  EXPECT_EQ(probe.themes, (std::vector<int>{1, 2}));
  EXPECT_EQ(probe.zooms, (std::vector<double>{1.5}));
  EXPECT_EQ(probe.ready, 1);

  gateway.setStatus(CoreStatus::running);
  gateway.succeed("preferences.list", settings({{{"id", "appearance.theme"}, {"value", "system"}},
                                                {{"id", "appearance.zoom"}, {"value", "large"}}}));
  EXPECT_EQ(probe.themes, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(probe.zooms, (std::vector<double>{1.5, 1.25}));
  EXPECT_EQ(probe.ready, 1);
  EXPECT_TRUE(probe.errors.empty());
}

TEST(ThemeSyncTest, FollowsChangesAndIgnoresOtherEvents) {
  FakeGateway gateway;
  gateway.current.state = CoreStatus::running;
  ThemeProbe probe;
  auto sync = probe.make(gateway);
  gateway.succeed("preferences.list", json::object());  // asked at once: already running
  EXPECT_EQ(probe.ready, 1);

  gateway.publish("preferences.changed", {{"id", "appearance.theme"}, {"value", "light"}});
  gateway.publish("preferences.changed", {{"id", "appearance.zoom"}, {"value", "system"}});
  gateway.publish("preferences.changed", {{"id", "appearance.theme"}, {"value", "auto"}});
  gateway.publish("preferences.changed", {{"id", "appearance.theme"}});
  gateway.publish("preferences.changed", "dark");
  gateway.publish("runtime.stateChanged", {{"id", "appearance.theme"}, {"value", "dark"}});
  gateway.publish("preferences.changed", {{"id", "sound.volume"}, {"value", "dark"}});
  EXPECT_EQ(probe.themes, (std::vector<int>{2}));
  EXPECT_EQ(probe.zooms, (std::vector<double>{1.0}));
}

TEST(ThemeSyncTest, WithoutAZoomReceiverTheZoomIsNotExamined) {
  FakeGateway gateway;
  gateway.current.state = CoreStatus::running;
  ThemeProbe probe;
  auto sync = probe.make(gateway, false);
  gateway.succeed("preferences.list", settings({{{"id", "appearance.zoom"}, {"value", "larger"}},
                                                {{"id", "appearance.theme"}, {"value", "dark"}}}));
  gateway.publish("preferences.changed", {{"id", "appearance.zoom"}, {"value", "large"}});
  EXPECT_EQ(probe.themes, (std::vector<int>{1}));
  EXPECT_TRUE(probe.zooms.empty());
}

TEST(ThemeSyncTest, FailuresReportTheCodeAndAFailedStartIsReadyWithoutError) {
  FakeGateway gateway;
  ThemeProbe probe;
  auto sync = probe.make(gateway);
  gateway.setStatus(CoreStatus::running);
  gateway.fail("preferences.list", "core.unavailable", "核心尚未就绪或已停止");
  gateway.setStatus(CoreStatus::running);
  gateway.fail("preferences.list", "core.cancelled", "请求已取消");
  EXPECT_EQ(probe.errors, (std::vector<std::string>{"读取主题设置失败：core.unavailable",
                                                    "读取主题设置失败：core.cancelled"}));
  EXPECT_EQ(probe.ready, 1);

  FakeGateway failing;
  ThemeProbe other;
  auto failedSync = other.make(failing);
  failing.setStatus(CoreStatus::starting);
  failing.setStatus(CoreStatus::failed);
  failing.setStatus(CoreStatus::failed);
  EXPECT_EQ(other.ready, 1);
  EXPECT_TRUE(other.errors.empty());
  EXPECT_EQ(failing.total, 0);
}

TEST(ThemeSyncTest, AReplyAfterDestructionCallsNothingAndSubscriptionsEnd) {
  FakeGateway gateway;
  gateway.current.state = CoreStatus::running;
  ThemeProbe probe;
  auto sync = probe.make(gateway);
  EXPECT_EQ(gateway.eventSubscribers.size(), 1u);
  EXPECT_EQ(gateway.statusSubscribers.size(), 1u);
  sync.reset();
  EXPECT_TRUE(gateway.eventSubscribers.empty());
  EXPECT_TRUE(gateway.statusSubscribers.empty());
  gateway.succeed("preferences.list", settings({{{"id", "appearance.theme"}, {"value", "dark"}}}));
  EXPECT_TRUE(probe.themes.empty());
  EXPECT_EQ(probe.ready, 0);
}

}  // namespace
}  // namespace velbra::tests::shellrequests
