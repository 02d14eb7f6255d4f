// The file-name rule and the debug files written into the output folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "failure_text.hpp"
#include "infra/output/debug_text_file_writer.hpp"
#include "infra/output/output_directory.hpp"
#include "infra/output/output_files.hpp"
#include "infra/preferences/preference_registry.hpp"
#include "output_failures.hpp"
#include "text_files.hpp"

namespace {

using namespace velbra;
using infra::output::DebugTextFileWriter;
using infra::output::isValidFileName;
using testsupport::failureOf;
using testsupport::readText;
namespace fs = std::filesystem;

using velbra::outputtest::kInvalidName;

TEST(FileNameRule, Table) {
  struct Case {
    std::string name;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"a", true},
      {std::string(100, 'a'), true},
      {std::string(101, 'a'), false},
      {"trace 1_a-b.txt", true},
      {".hidden", false},
      {"trace.", false},
      {" trace", false},
      {"trace ", false},
      {"a..b", false},
      {"a.b.c", true},
      {"dir/a.txt", false},
      {"dir\\a.txt", false},
      {"c:a.txt", false},
      {"caf\xC3\xA9.txt", false},
      {"\x80", false},
      {"tab\there", false},
      {"con", false},
      {"CON", false},
      {"Nul.txt", false},
      {"LPT9.txt", false},
      {"lpt1", false},
      {"com9.log.txt", false},
      {"prn.a", false},
      {"aux", false},
      {"COM0", true},
      {"LPT0.txt", true},
      {"CONX", true},
      {"COM10", true},
      {"xcon", true},
      {"console.txt", true},
      {"nul_trace.txt", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidFileName(c.name), c.valid) << "name \"" << c.name << "\"";
  }
  EXPECT_EQ(failureOf([] { infra::output::checkFileName("con"); }), kInvalidName);
  EXPECT_EQ(failureOf([] { infra::output::checkFileName("trace.txt"); }), "");
}

class DebugFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("velbra-debug-files-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    folder_ = root_ / "debug-output";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The names in a folder, sorted.
  static std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  fs::path folder_;
  DebugTextFileWriter writer_{[this] { return folder_; }};
};

TEST_F(DebugFilesTest, WritesLinesEndedByLineFeeds) {
  const std::string path = writer_.writeLines("trace.txt", {"C000 LDA #$01", "C002 STA $2000"});
  EXPECT_EQ(path, (folder_ / "trace.txt").string());
  EXPECT_TRUE(fs::path(path).is_absolute());
  EXPECT_EQ(readText(path), "C000 LDA #$01\nC002 STA $2000\n");
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"trace.txt"});

  writer_.writeLines("empty.txt", {});
  EXPECT_TRUE(fs::exists(folder_ / "empty.txt"));
  EXPECT_EQ(fs::file_size(folder_ / "empty.txt"), 0u);
}

TEST_F(DebugFilesTest, WritesBytesUnchangedAndReplacesAnOldFile) {
  const std::vector<std::uint8_t> first = {0x00, 0x0D, 0x0A, 0xFF};
  const std::string path = writer_.writeBytes("cdl.bin", first);
  EXPECT_EQ(readText(path), std::string("\x00\x0D\x0A\xFF", 4));
  const std::vector<std::uint8_t> second = {0x41};
  EXPECT_EQ(writer_.writeBytes("cdl.bin", second), path);
  EXPECT_EQ(readText(path), "A");
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"cdl.bin"});
}

TEST_F(DebugFilesTest, AsksForTheFolderOnEveryWrite) {
  writer_.writeLines("a.txt", {"1"});
  folder_ = root_ / "elsewhere" / "deeper";
  const std::string path = writer_.writeLines("a.txt", {"2"});
  EXPECT_EQ(path, (root_ / "elsewhere" / "deeper" / "a.txt").string());
  EXPECT_EQ(readText(root_ / "debug-output" / "a.txt"), "1\n");
}

TEST_F(DebugFilesTest, ARelativeFolderGivesAnAbsolutePath) {
  const fs::path before = fs::current_path();
  fs::create_directories(root_);
  fs::current_path(root_);
  folder_ = "relative";
  const std::string path = writer_.writeLines("a.txt", {});
  fs::current_path(before);
  EXPECT_EQ(path, (root_ / "relative" / "a.txt").string());
}

TEST_F(DebugFilesTest, ARefusedNameTouchesNothing) {
  for (const char* name : {"../escape.txt", "con.txt", ""}) {
    EXPECT_EQ(failureOf([&] { writer_.writeLines(name, {"x"}); }), kInvalidName) << name;
    EXPECT_EQ(failureOf([&] { writer_.writeBytes(name, {}); }), kInvalidName) << name;
    EXPECT_EQ(failureOf([&] { writer_.checkFileName(name); }), kInvalidName) << name;
  }
  EXPECT_FALSE(fs::exists(root_));
}

TEST_F(DebugFilesTest, FailuresLeaveNothingBehind) {
  // The folder would lie below a regular file.
  testsupport::writeText(root_ / "plain", "keep");
  folder_ = root_ / "plain" / "sub";
  const std::string belowFile = failureOf([&] { writer_.writeLines("a.txt", {"x"}); });
  EXPECT_TRUE(belowFile.starts_with("output.fileFailed 无法保存文件：")) << belowFile;
  EXPECT_GT(belowFile.size(), std::string("output.fileFailed 无法保存文件：").size());
  EXPECT_EQ(readText(root_ / "plain"), "keep");
  EXPECT_EQ(namesIn(root_), std::vector<std::string>{"plain"});

  // The target is a folder, so the rename fails: the temporary file goes, the folder stays.
  folder_ = root_ / "out";
  fs::create_directories(folder_ / "taken.txt");
  const std::string renamed = failureOf([&] { writer_.writeLines("taken.txt", {"x"}); });
  EXPECT_TRUE(renamed.starts_with("output.fileFailed 无法保存文件：")) << renamed;
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"taken.txt"});
  EXPECT_TRUE(fs::is_directory(folder_ / "taken.txt"));

  // The temporary name is taken by a folder: the file cannot be opened, and that folder is not
  // the writer's to remove.
  fs::create_directories(folder_ / "busy.txt.tmp");
  EXPECT_EQ(failureOf([&] { writer_.writeLines("busy.txt", {"x"}); }),
            "output.fileFailed 无法保存文件：无法写入文件");
  EXPECT_TRUE(fs::is_directory(folder_ / "busy.txt.tmp"));
  EXPECT_FALSE(fs::exists(folder_ / "busy.txt"));
}

TEST_F(DebugFilesTest, WithoutAFolderProviderTheWriteFails) {
  DebugTextFileWriter orphan{infra::output::OutputDirectoryProvider{}};
  const std::string failure = failureOf([&] { orphan.writeLines("a.txt", {}); });
  EXPECT_TRUE(failure.starts_with("output.fileFailed 无法保存文件：")) << failure;
}

TEST_F(DebugFilesTest, SimultaneousWritesOfOneNameEachLandWhole) {
  const std::vector<std::string> a(2000, "aaaaaaaaaaaaaaaa");
  const std::vector<std::string> b(3000, "bbbbbbbb");
  std::atomic<int> failures{0};
  auto writeMany = [&](const std::vector<std::string>& lines) {
    for (int i = 0; i < 40; ++i) {
      if (!failureOf([&] { writer_.writeLines("shared.txt", lines); }).empty()) ++failures;
    }
  };
  std::thread first(writeMany, a);
  std::thread second(writeMany, b);
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string text = readText(folder_ / "shared.txt");
  std::string wholeA, wholeB;
  for (const auto& line : a) wholeA += line + "\n";
  for (const auto& line : b) wholeB += line + "\n";
  EXPECT_TRUE(text == wholeA || text == wholeB) << "a file of " << text.size() << " bytes";
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"shared.txt"});
}

TEST(DebugOutputDirectory, FollowsThePreferenceOnEveryCall) {
  using contracts::preferences::PreferenceDeclaration;
  auto preferences = std::make_shared<infra::preferences::PreferenceRegistry>(
      infra::preferences::PreferenceRegistrySettings{{}, nullptr, nullptr, {}});
  const auto provider =
      infra::output::debugOutputDirectory(preferences, "/home/u/.local/share/velbra");
  // Not declared yet: the save that asks fails, naming the setting.
  EXPECT_EQ(failureOf([&] { provider(); }),
            "preferences.unknown 没有这个设置项：debug.outputDirectory");

  preferences->registerGroup({"debug", "调试"});
  PreferenceDeclaration folder;
  folder.id = "debug.outputDirectory";
  folder.group = "debug";
  folder.label = "调试输出位置";
  folder.kind = contracts::preferences::PreferenceKind::kText;
  folder.maxLength = 260;
  folder.picker = "directory";
  folder.defaultValue = std::string();
  preferences->registerItem(folder);
  EXPECT_EQ(provider(), fs::path("/home/u/.local/share/velbra/debug-output"));
  preferences->set("debug.outputDirectory", std::string("/srv/调试"));
  EXPECT_EQ(provider(), fs::path("/srv/调试"));
  preferences->set("debug.outputDirectory", std::string());
  EXPECT_EQ(provider(), fs::path("/home/u/.local/share/velbra/debug-output"));

  EXPECT_EQ(infra::output::debugOutputDirectory(nullptr, "/data")(),
            fs::path("/data/debug-output"));
}

}  // namespace
