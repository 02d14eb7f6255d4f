#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.hpp"
#include "velbra/shell/platform/environment.hpp"
#include "velbra/shell/platform/json_file.hpp"
#include "velbra/shell/platform/single_instance.hpp"
#include "velbra/shell/platform/text.hpp"
#include "velbra/shell/platform/user_data_folder.hpp"

namespace {

namespace platform = velbra::win32::platform;
using velbra::shell_platform_test::readFile;
using velbra::shell_platform_test::ScopedEnv;
using velbra::shell_platform_test::TempFolder;
using velbra::shell_platform_test::writeFile;

TEST(ShellText, StrictConversionsRefuseBadTextWhole) {
  struct Case {
    const char* name;
    std::string utf8;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"ascii", "abc", true},
      {"chinese", "卡带", true},
      {"outside the basic plane",
       "a\xF0\x9F\x8E\xAE"
       "b",
       true},
      {"lone continuation byte",
       "ab\x80"
       "cd",
       false},
      {"cut sequence at the end", "ab\xE5\x8D", false},
      {"overlong slash", "\xC0\xAF", false},
      {"encoded surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string wide = platform::utf8ToWide(c.utf8);
    EXPECT_EQ(platform::isValidUtf8(c.utf8), c.valid);
    if (c.valid) {
      EXPECT_EQ(platform::wideToUtf8(wide), c.utf8);
      EXPECT_EQ(platform::strictUtf8(c.utf8), c.utf8);
      EXPECT_EQ(platform::pathToUtf8(platform::pathFromUtf8(c.utf8)), c.utf8);
    } else {
      EXPECT_TRUE(wide.empty());
      EXPECT_TRUE(platform::strictUtf8(c.utf8).empty());
      EXPECT_TRUE(platform::pathFromUtf8(c.utf8).empty());
      EXPECT_TRUE(platform::pathToUtf8(std::filesystem::path(c.utf8)).empty());
    }
  }
  EXPECT_EQ(platform::utf8ToWide("a\xF0\x9F\x8E\xAE"), (std::u16string{u'a', 0xD83C, 0xDFAE}));
  EXPECT_TRUE(platform::utf8ToWide("").empty());
}

TEST(ShellText, UnpairedSurrogatesGiveNoText) {
  EXPECT_TRUE(platform::wideToUtf8(std::u16string{u'a', 0xD83C}).empty());
  EXPECT_TRUE(platform::wideToUtf8(std::u16string{0xDFAE, u'a'}).empty());
  EXPECT_TRUE(platform::wideToUtf8(std::u16string{0xD83C, u'a'}).empty());
  EXPECT_EQ(platform::wideToUtf8(u"卡带"), "卡带");
}

TEST(ShellEnvironment, EmptyUnsetAndBadValuesReadAsAbsent) {
  {
    ScopedEnv set("VELBRA_SHELL_TEST_VAR", "值 value");
    EXPECT_EQ(platform::environmentVariable("VELBRA_SHELL_TEST_VAR"), "值 value");
  }
  {
    ScopedEnv empty("VELBRA_SHELL_TEST_VAR", "");
    EXPECT_FALSE(platform::environmentVariable("VELBRA_SHELL_TEST_VAR"));
  }
  {
    ScopedEnv unset("VELBRA_SHELL_TEST_VAR", std::nullopt);
    EXPECT_FALSE(platform::environmentVariable("VELBRA_SHELL_TEST_VAR"));
  }
  {
    ScopedEnv bad("VELBRA_SHELL_TEST_VAR", "\xED\xA0\x80");
    EXPECT_FALSE(platform::environmentVariable("VELBRA_SHELL_TEST_VAR"));
  }
  EXPECT_FALSE(platform::environmentVariable(""));
  EXPECT_FALSE(platform::environmentVariable("BAD\xFFNAME"));
  EXPECT_FALSE(platform::environmentVariable("PATH=x"));
}

TEST(ShellProgramPath, NamesThisTestProgram) {
  const std::filesystem::path path = platform::executablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "velbra_shell_platform_tests");
}

TEST(ShellJsonFile, ReadsStrictJsonOnly) {
  TempFolder temp;
  struct Case {
    const char* name;
    std::string bytes;
    bool present;
  };
  const std::vector<Case> cases = {
      {"null", "null", true},
      {"object", "{\"version\": 1, \"values\": {}}", true},
      {"trailing comma", "{\"a\": 1,}", false},
      {"comment", "// note\n{\"a\": 1}", false},
      {"bad UTF-8 in a string", "{\"a\": \"\xFF\"}", false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = temp.path() / "preferences.json";
    writeFile(path, c.bytes);
    const auto value = platform::readJsonFile(path);
    ASSERT_EQ(value.has_value(), c.present);
    if (c.present) {
      EXPECT_EQ(*value, nlohmann::json::parse(c.bytes));
    }
  }
  EXPECT_FALSE(platform::readJsonFile(temp.path() / "missing.json"));
  EXPECT_FALSE(platform::readJsonFile(temp.path()));
  // Read before any window exists: a FIFO must not hold the start, nor /dev/zero fill memory.
  const auto fifo = temp.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(platform::readJsonFile(fifo));
  const auto zero = temp.path() / "zero.json";
  std::filesystem::create_symlink("/dev/zero", zero);
  EXPECT_FALSE(platform::readJsonFile(zero));
  writeFile(temp.path() / "deep.json", std::string(300, '[') + std::string(300, ']'));
  EXPECT_FALSE(platform::readJsonFile(temp.path() / "deep.json"));
}

TEST(ShellPreferences, OnlyVersionOneWithTrueAllowsSeveralInstances) {
  struct Case {
    const char* document;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {R"({"version": 1, "values": {"app.allowMultipleInstances": true}})", true},
      {R"({"version": 1.0, "values": {"app.allowMultipleInstances": true, "x": 2}})", true},
      {R"({"version": 1, "values": {"app.allowMultipleInstances": false}})", false},
      {R"({"version": 2, "values": {"app.allowMultipleInstances": true}})", false},
      {R"({"version": "1", "values": {"app.allowMultipleInstances": true}})", false},
      {R"({"version": 1, "values": {"app.allowMultipleInstances": "true"}})", false},
      {R"({"version": 1, "values": {}})", false},
      {R"({"version": 1})", false},
      {R"({"version": 1, "values": [true]})", false},
      {R"([1])", false},
      {R"(null)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(platform::readAllowMultipleInstances(nlohmann::json::parse(c.document)), c.allowed);
  }
}

TEST(ShellUserDataFolder, ProfileHomeFollowsTheDataVariables) {
  ScopedEnv home("HOME", "/home/tester");
  {
    ScopedEnv data("XDG_DATA_HOME", "/data/xdg");
    EXPECT_EQ(platform::profileDataDirectory(), "/data/xdg/Velbra");
  }
  {
    // A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(platform::profileDataDirectory(), "/home/tester/.local/share/Velbra");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(platform::profileDataDirectory(), "/home/tester/.local/share/Velbra");
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_TRUE(platform::profileDataDirectory().empty());
    ScopedEnv emptyHome("HOME", "");
    EXPECT_TRUE(platform::profileDataDirectory().empty());
  }
}

bool anyProbeLeft(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().native().rfind("velbra-write-test-", 0) == 0) return true;
  }
  return false;
}

TEST(ShellUserDataFolder, WriteProbeCreatesAndRemovesItsFile) {
  TempFolder temp;
  EXPECT_TRUE(platform::isDirectoryWritable(temp.path()));
  EXPECT_FALSE(anyProbeLeft(temp.path()));

  writeFile(temp.path() / "file", "x");
  EXPECT_FALSE(platform::isDirectoryWritable(temp.path() / "file"));
  EXPECT_FALSE(platform::isDirectoryWritable(temp.path() / "missing"));
  EXPECT_FALSE(platform::isDirectoryWritable({}));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing"));
  // Even root cannot create files in /proc.
  EXPECT_FALSE(platform::isDirectoryWritable("/proc"));

  // A link planted under the probe's name is never written through.
  writeFile(temp.path() / "victim", "keep");
  const auto probe = temp.path() / ("velbra-write-test-" + std::to_string(::getpid()) + ".tmp");
  std::filesystem::create_symlink(temp.path() / "victim", probe);
  EXPECT_TRUE(platform::isDirectoryWritable(temp.path()));
  EXPECT_EQ(readFile(temp.path() / "victim"), "keep");
  EXPECT_FALSE(anyProbeLeft(temp.path()));

  // A link to a folder is followed: the folder it leads to is what is probed.
  std::filesystem::create_directory(temp.path() / "real");
  std::filesystem::create_directory_symlink(temp.path() / "real", temp.path() / "link");
  EXPECT_TRUE(platform::isDirectoryWritable(temp.path() / "link"));
}

TEST(ShellUserDataFolder, ReadOnlyFolderIsNotWritableForItsUser) {
  TempFolder temp;
  const auto folder = temp.path() / "locked";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0555);
  if (::geteuid() != 0) {
    EXPECT_FALSE(platform::isDirectoryWritable(folder));
  } else {
    // Root writes anywhere: probe as an unprivileged user in a child process.
    ::chown(temp.path().c_str(), 65534, 65534);
    ::chown(folder.c_str(), 65534, 65534);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      ::_exit(platform::isDirectoryWritable(folder) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the read-only folder read as writable";
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(ShellUserDataFolder, OnlyARealDirectoryCountsAsOne) {
  TempFolder temp;
  std::filesystem::create_directory(temp.path() / "velbra-data");
  EXPECT_TRUE(platform::isRealDirectory(temp.path() / "velbra-data"));
  std::filesystem::create_directory_symlink(temp.path() / "velbra-data", temp.path() / "link");
  EXPECT_FALSE(platform::isRealDirectory(temp.path() / "link"));
  writeFile(temp.path() / "file", "");
  EXPECT_FALSE(platform::isRealDirectory(temp.path() / "file"));
  EXPECT_FALSE(platform::isRealDirectory(temp.path() / "missing"));
}

}  // namespace
