// The composition root's adapters and rules: notifications before the view exists are lost,
// window requests before the window exists do nothing, the dialog table for the dialog host, the
// cartridge of a forwarded command line and the frame-statistics file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "velbra/shell/bootstrap/shell_wiring.hpp"

namespace velbra::programtest {
namespace {

namespace bootstrap = win32::bootstrap;
namespace contracts = win32::contracts;

struct RecordingNotifier : contracts::ShellNotifier {
  std::vector<std::string> texts;
  void notify(const std::string& text, unsigned,
              const contracts::ShellNotificationAction&) override {
    texts.push_back(text);
  }
};

TEST(ShellWiring, ForwardersDoNothingUntilTheirTargetsExist) {
  bootstrap::ForwardingNotifier notifier;
  bool ran = false;
  notifier.notify("早", contracts::kNoticeInfo, {"看看", [&] { ran = true; }});
  RecordingNotifier view;
  notifier.setTarget(&view);
  notifier.notify("晚", contracts::kNoticeInfo, {});
  EXPECT_EQ(view.texts, std::vector<std::string>{"晚"});
  EXPECT_FALSE(ran);

  bootstrap::ForwardingWindowControl control;
  control.toggleFullScreen();
  control.toggleAlwaysOnTop();
  control.setScreenSize(2);
  control.setScreenColor(contracts::ScreenColor::colour);
  control.quit();
  int step = 0, quits = 0;
  control.setScreenSizeFunction([&](std::int32_t s) { step = s; });
  control.setQuit([&] { ++quits; });
  control.setScreenSize(4);
  control.quit();
  EXPECT_EQ(step, 4);
  EXPECT_EQ(quits, 1);
}

TEST(ShellWiring, TheMediaLibraryDocksAndTheOthersAreOwned) {
  std::map<std::string, contracts::ShellDialogDefinition> dialogs;
  contracts::ShellDialogDefinition library{
      "filemanager.dialog", "媒体库", 260, 560, 0, 360, true, false, true, true};
  contracts::ShellDialogDefinition about{"system.about", "关于", 0,     560,  0, 320,
                                         false,          false,  false, false};
  contracts::ShellDialogDefinition own{"x.own", "独立", 0, 0, 0, 0, false, false, true, false};
  for (const auto& d : {library, about, own}) dialogs.emplace(d.id, d);
  const auto out = bootstrap::dialogDescriptors(dialogs);
  ASSERT_EQ(out.size(), 3u);
  const auto& l = out.at("filemanager.dialog");
  EXPECT_EQ(l.title, "媒体库");
  EXPECT_EQ(l.width, 260);
  EXPECT_EQ(l.height, 560);
  EXPECT_EQ(l.minHeight, 360);
  EXPECT_TRUE(l.minWidthFromContent);
  EXPECT_TRUE(l.independent);
  EXPECT_TRUE(l.docked);
  EXPECT_FALSE(out.at("system.about").independent);
  EXPECT_FALSE(out.at("system.about").docked);
  EXPECT_TRUE(out.at("x.own").independent);
  EXPECT_FALSE(out.at("x.own").docked);
}

TEST(ShellWiring, AForwardedCartridgeIsFoundFromTheSendersFolder) {
  EXPECT_EQ(bootstrap::forwardedCartridge("/home/u/games", {"game.nes"}), "/home/u/games/game.nes");
  EXPECT_EQ(bootstrap::forwardedCartridge("/home/u/games", {"sub/g.NES"}),
            "/home/u/games/sub/g.NES");
  EXPECT_EQ(bootstrap::forwardedCartridge("/home/u/games", {"/roms/a.nes"}), "/roms/a.nes");
  EXPECT_EQ(bootstrap::forwardedCartridge("/w", {"--cartridge=x.nes", "--debug-port=80"}),
            "/w/x.nes");
  EXPECT_FALSE(bootstrap::forwardedCartridge("/home/u", {}));
  EXPECT_FALSE(
      bootstrap::forwardedCartridge("/home/u", {"readme.txt", "--user-data-dir", "d.nes"}));
  // A relative path with no folder to find it in (the sender's folder was no text).
  EXPECT_FALSE(bootstrap::forwardedCartridge("", {"game.nes"}));
}

TEST(ShellWiring, TheFrameStatisticsFileHoldsSortedKeysAndNoFinalLineBreak) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velbra-diag-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  bootstrap::FrameDiagnostics d;
  d.seconds = 2;
  d.published = 120;
  d.consumed = 118;
  d.dropped = 2;
  d.latencyCount = 118;
  d.averageMs = 1.5;
  d.p95Ms = 3.25;
  d.maxMs = 7;
  const auto file = dir / "frames.json";
  bootstrap::writeFrameDiagnostics(file, d);
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(
      text.str(),
      "{\n  \"consumed\": 118,\n  \"dropped\": 2,\n  \"latency\": {\n    \"averageMs\": 1.5,\n"
      "    \"count\": 118,\n    \"maxMs\": 7.0,\n    \"p95Ms\": 3.25\n  },\n  \"published\": 120,\n"
      "  \"seconds\": 2.0\n}");
  // Nothing recorded: zeros, and a file whose folder is missing is simply not written.
  bootstrap::writeFrameDiagnostics(dir / "missing" / "frames.json", {});
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_EQ(bootstrap::frameDiagnosticsJson({})["latency"]["count"], 0);
  std::filesystem::remove_all(dir);
}

TEST(ShellWiring, ReportsNameTheirSource) {
  const contracts::ErrorEntry e =
      bootstrap::shellReport("launchCartridge", "指定的卡带加载失败：cartridges.fileNotFound");
  EXPECT_FALSE(e.module);
  EXPECT_EQ(e.code, "shell.mainError");
  EXPECT_EQ(e.context, (nlohmann::json{{"source", "launchCartridge"}}));
}

struct RecordingLog : contracts::ErrorLogger {
  std::vector<contracts::ErrorEntry> entries;
  void report(const contracts::ErrorEntry& entry) override { entries.push_back(entry); }
};

// A cartridge from the command line that fails: the log keeps its code, the user reads its
// message in an error notice, as when it is opened with the dialog; a loaded one says nothing.
TEST(ShellWiring, ALaunchCartridgeThatFailsIsLoggedAndShown) {
  RecordingLog log;
  struct : contracts::ShellNotifier {
    std::vector<std::pair<std::string, unsigned>> notices;
    void notify(const std::string& text, unsigned kind,
                const contracts::ShellNotificationAction&) override {
      notices.emplace_back(text, kind);
    }
  } view;
  const contracts::ReplyFunction handler = bootstrap::launchCartridgeReplyHandler(log, view);
  handler(contracts::successReply(nlohmann::json::object()));
  EXPECT_TRUE(log.entries.empty());
  EXPECT_TRUE(view.notices.empty());

  handler(contracts::errorReply("cartridges.truncated", "卡带文件不完整"));
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].code, "shell.mainError");
  EXPECT_EQ(log.entries[0].message, "指定的卡带加载失败：cartridges.truncated");
  EXPECT_EQ(log.entries[0].context, (nlohmann::json{{"source", "launchCartridge"}}));
  ASSERT_EQ(view.notices.size(), 1u);
  EXPECT_EQ(view.notices[0].first, "打开卡带失败：卡带文件不完整");
  EXPECT_EQ(view.notices[0].second, contracts::kNoticeError);
}

TEST(ShellWiring, TheVersionHasThreeNumbersAndTheBuildTimeDateAndTime) {
  const std::string& v = bootstrap::programVersion();
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
  EXPECT_EQ(bootstrap::buildTimeText().size(), 19u) << bootstrap::buildTimeText();
}

}  // namespace
}  // namespace velbra::programtest
