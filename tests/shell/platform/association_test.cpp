#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "linux/child_process.hpp"
#include "linux/desktop_entry.hpp"
#include "support.hpp"
#include "velbra/shell/platform/association.hpp"

namespace {

namespace platform = velbra::win32::platform;
using velbra::shell_platform_test::readFile;
using velbra::shell_platform_test::ScopedEnv;
using velbra::shell_platform_test::TempFolder;
using velbra::shell_platform_test::waitFor;
using velbra::shell_platform_test::writeFile;

struct timespec modified(const std::filesystem::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mtim;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A private home: the association's files and xdg-mime's choices land in a temporary folder.
class Association : public ::testing::Test {
 protected:
  Association()
      : home_("HOME", temp_.path().native()),
        data_("XDG_DATA_HOME", (temp_.path() / "data").native()),
        config_("XDG_CONFIG_HOME", (temp_.path() / "config").native()),
        desktop_("XDG_CURRENT_DESKTOP", std::nullopt),
        session_("DESKTOP_SESSION", std::nullopt) {}

  std::filesystem::path desktopFile() const {
    return temp_.path() / "data/applications/velbra.desktop";
  }
  std::filesystem::path iconFile() const {
    return temp_.path() / "data/icons/hicolor/256x256/apps/velbra.png";
  }
  std::string defaultApplication() const {
    const auto result =
        platform::process::runToEnd({"xdg-mime", "query", "default", "application/x-nes-rom"});
    EXPECT_EQ(result.startError, 0);
    std::string text = result.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

  TempFolder temp_;
  ScopedEnv home_, data_, config_, desktop_, session_;
  const std::vector<std::uint8_t> icon_{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
};

TEST_F(Association, FirstStartWritesEverythingAndTheSecondNothing) {
  const std::filesystem::path program = "/opt/Velbra 程序/velbra";
  ASSERT_EQ(platform::registerFileAssociation(program, icon_), "");
  ASSERT_TRUE(std::filesystem::exists(desktopFile()));
  EXPECT_EQ(readFile(desktopFile()), platform::desktopFileText(program.native()));
  EXPECT_EQ(readFile(iconFile()), std::string(icon_.begin(), icon_.end()));
  EXPECT_EQ(defaultApplication(), "velbra.desktop");
  const auto validate =
      platform::process::runToEnd({"desktop-file-validate", desktopFile().native()});
  EXPECT_EQ(validate.startError, 0);
  EXPECT_EQ(validate.exitStatus, 0) << validate.output;

  const auto desktopTime = modified(desktopFile());
  const auto iconTime = modified(iconFile());
  const auto choicesTime = modified(temp_.path() / "config/mimeapps.list");
  ASSERT_EQ(platform::registerFileAssociation(program, icon_), "");
  EXPECT_TRUE(sameTime(modified(desktopFile()), desktopTime));
  EXPECT_TRUE(sameTime(modified(iconFile()), iconTime));
  EXPECT_TRUE(sameTime(modified(temp_.path() / "config/mimeapps.list"), choicesTime));
  EXPECT_FALSE(std::filesystem::exists(desktopFile().native() + ".tmp"));
}

TEST_F(Association, AnotherDefaultStaysAndAMovedProgramRewritesOnlyTheDesktopFile) {
  writeFile(temp_.path() / "data/applications/other.desktop",
            "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
            "MimeType=application/x-nes-rom;\n");
  ASSERT_EQ(
      platform::process::runToEnd({"xdg-mime", "default", "other.desktop", "application/x-nes-rom"})
          .exitStatus,
      0);
  ASSERT_EQ(platform::registerFileAssociation("/opt/a/velbra", icon_), "");
  EXPECT_EQ(defaultApplication(), "other.desktop");
  EXPECT_TRUE(std::filesystem::exists(desktopFile()));

  const auto iconTime = modified(iconFile());
  ASSERT_EQ(platform::registerFileAssociation("/opt/b/velbra", icon_), "");
  EXPECT_NE(readFile(desktopFile()).find("Exec=\"/opt/b/velbra\" %f\n"), std::string::npos);
  EXPECT_TRUE(sameTime(modified(iconFile()), iconTime));
  EXPECT_EQ(defaultApplication(), "other.desktop");
}

TEST_F(Association, AFifoInTheDesktopFilesPlaceIsReplacedWithoutWaitingOnIt) {
  std::filesystem::create_directories(desktopFile().parent_path());
  ASSERT_EQ(::mkfifo(desktopFile().c_str(), 0600), 0);
  ASSERT_EQ(platform::registerFileAssociation("/opt/a/velbra", icon_), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(desktopFile()));
  EXPECT_EQ(readFile(desktopFile()), platform::desktopFileText("/opt/a/velbra"));
}

TEST_F(Association, FailuresAreSentencesWithTheirNumber) {
  EXPECT_EQ(platform::registerFileAssociation({}, icon_), "找不到程序自己的路径");
  EXPECT_EQ(platform::registerFileAssociation("/opt/\xFF/velbra", icon_),
            "登记 .nes 文件的打开方式失败（错误码 84）");
  EXPECT_FALSE(std::filesystem::exists(desktopFile()));
  {
    // No xdg-mime to be found: the start's error number.
    TempFolder emptyBin;
    ScopedEnv path("PATH", emptyBin.path().native());
    EXPECT_EQ(platform::registerFileAssociation("/opt/velbra", icon_),
              "登记 .nes 文件的打开方式失败（错误码 2）");
  }
  {
    // A file where the applications folder should be.
    ScopedEnv data("XDG_DATA_HOME", (temp_.path() / "blocked").native());
    writeFile(temp_.path() / "blocked/applications", "not a folder");
    EXPECT_EQ(platform::registerFileAssociation("/opt/velbra", icon_)
                  .rfind("登记 .nes 文件的打开方式失败（错误码 ", 0),
              0u);
  }
}

TEST(DesktopEntry, ExecQuotesAndEscapesTheProgramPath) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/velbra", R"("/usr/bin/velbra" %f)"},
      {"/opt/my apps/velbra", R"("/opt/my apps/velbra" %f)"},
      {"/opt/a\"b/velbra", R"("/opt/a\\"b/velbra" %f)"},
      {"/opt/$HOME/`x`/velbra", R"("/opt/\\$HOME/\\`x\\`/velbra" %f)"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash" %f)"},
      {"/opt/100%/velbra", R"("/opt/100%%/velbra" %f)"},
      {"/opt/line\nbreak", R"("/opt/line\nbreak" %f)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::desktopExecValue(c.path), c.exec);
  }
}

// A stand-in xdg-open first on PATH writes its arguments, NUL-separated, to $RECORD.
class OpenUrl : public ::testing::Test {
 protected:
  OpenUrl()
      : path_("PATH", bin_.path().native() + ":" + std::string(std::getenv("PATH"))),
        record_("RECORD", (bin_.path() / "record").native()) {
    writeFile(
        bin_.path() / "xdg-open",
        "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$RECORD.tmp\" && mv \"$RECORD.tmp\" \"$RECORD\"\n");
    std::filesystem::permissions(bin_.path() / "xdg-open", std::filesystem::perms::owner_all);
  }

  std::vector<std::string> recorded() {
    const auto file = bin_.path() / "record";
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(file); }));
    const std::string bytes = readFile(file);
    std::filesystem::remove(file);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
      arguments.push_back(bytes.substr(start, end - start));
    }
    return arguments;
  }

  TempFolder bin_;
  ScopedEnv path_, record_;
};

TEST_F(OpenUrl, HandsTheAddressToXdgOpenAsOneArgument) {
  for (const std::string address :
       {"https://example.com/a b?x=1&y=$(id)", "http://", "http://127.0.0.1:8080/帮助;rm -rf ~"}) {
    SCOPED_TRACE(address);
    ASSERT_EQ(platform::openUrl(address), "");
    EXPECT_EQ(recorded(), std::vector<std::string>{address});
  }
}

TEST_F(OpenUrl, RefusesOtherSchemesAndBadText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HTTP://example.com", "只能打开 http 或 https 开头的网址"},
      {"Https://example.com", "只能打开 http 或 https 开头的网址"},
      {"ftp://example.com", "只能打开 http 或 https 开头的网址"},
      {"http:/", "只能打开 http 或 https 开头的网址"},
      {"file:///etc/passwd", "只能打开 http 或 https 开头的网址"},
      {"-http://x", "只能打开 http 或 https 开头的网址"},
      {"http://\xFF", "网址不合格"},
  };
  for (const auto& [address, message] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(platform::openUrl(address), message);
  }
  EXPECT_FALSE(std::filesystem::exists(bin_.path() / "record"));
  ScopedEnv noOpener("PATH", (bin_.path() / "nothing").native());
  EXPECT_EQ(platform::openUrl("https://example.com"), "系统没有打开浏览器（错误码 2）");
  EXPECT_FALSE(platform::defaultBrowserIsInternetExplorer());
}

}  // namespace
