// The move mode as its own process: it waits for the old instance, moves the data, reports a
// failure, and starts the program again.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/platform/support.hpp"
#include "velbra/shell/bootstrap/move_user_data_mode.hpp"
#include "velbra/shell/platform/process.hpp"

namespace velbra::shell_userdata_test {
namespace {

namespace fs = std::filesystem;
using shell_platform_test::readFile;
using shell_platform_test::ScopedEnv;
using shell_platform_test::TempFolder;
using shell_platform_test::waitFor;
using shell_platform_test::writeFile;
using win32::bootstrap::parseMoveUserDataRequest;

TEST(MoveUserDataMode, OptionValues) {
  const auto profile = parseMoveUserDataRequest("profile", "42");
  ASSERT_TRUE(profile);
  EXPECT_TRUE(profile->toProfile);
  EXPECT_EQ(profile->waitPid, 42u);
  const auto executable = parseMoveUserDataRequest("executable", "");
  ASSERT_TRUE(executable);
  EXPECT_FALSE(executable->toProfile);
  EXPECT_FALSE(executable->waitPid);
  for (const auto& [move, pid] :
       std::vector<std::pair<std::string, std::string>>{{"Profile", "1"},
                                                        {"", "1"},
                                                        {"portable", "1"},
                                                        {"profile", "x"},
                                                        {"profile", "-1"},
                                                        {"profile", "12a"},
                                                        {"profile", "99999999999"}}) {
    EXPECT_FALSE(parseMoveUserDataRequest(move, pid)) << move << " " << pid;
  }
}

// A copy of the probe as the installed program, beside its portable data folder.
struct Installation {
  TempFolder temp;
  fs::path app = temp.path() / "app";
  fs::path program = app / "velbra";
  fs::path profile = temp.path() / "profile" / "Velbra";
  fs::path log = temp.path() / "log";
  ScopedEnv logEnv{"VELBRA_PROBE_LOG", log.string()};
  ScopedEnv profileEnv{"VELBRA_PROBE_PROFILE", profile.string()};
  Installation() {
    fs::create_directories(app);
    fs::copy_file(VELBRA_MOVE_PROBE, program);
    ::chmod(program.c_str(), 0755);
  }
  std::string logText() const { return readFile(log); }
  bool logged(const std::string& line) const {
    return logText().find(line + "\n") != std::string::npos;
  }
};

// A stand-in for the old instance: runs until killed.
pid_t startOldInstance() {
  const pid_t child = ::fork();
  if (child == 0) {
    for (;;) ::pause();
  }
  return child;
}

void endOldInstance(pid_t child) {
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(MoveUserDataMode, MovesOnceTheOldInstanceHasEndedAndStartsTheProgramAgain) {
  Installation install;
  writeFile(install.app / "velbra-data" / "config" / "shell-state.json", "{}");
  writeFile(install.app / "velbra-data" / "saves" / "0123ABCD.sav", std::string(8192, '\x5a'));
  const pid_t old = startOldInstance();
  ASSERT_TRUE(win32::platform::startProcess(
      install.program, {"--move-user-data=profile", "--wait-pid=" + std::to_string(old)}));
  // While the old instance runs, nothing moves.
  EXPECT_TRUE(fs::exists(install.app / "velbra-data" / "saves" / "0123ABCD.sav"));
  EXPECT_FALSE(install.logged("moved 0"));
  endOldInstance(old);
  ASSERT_TRUE(waitFor([&] { return install.logged("moved 0") && install.logged("started"); },
                      std::chrono::seconds(60)))
      << install.logText();
  EXPECT_EQ(readFile(install.profile / "saves" / "0123ABCD.sav"), std::string(8192, '\x5a'));
  EXPECT_EQ(readFile(install.profile / "config" / "shell-state.json"), "{}");
  EXPECT_FALSE(fs::exists(install.app / "velbra-data"));
  EXPECT_EQ(install.logText().find("error:"), std::string::npos) << install.logText();
}

TEST(MoveUserDataMode, AFailedMoveIsReportedAndTheProgramStillStarts) {
  Installation install;
  writeFile(install.profile / "config" / "shell-state.json", "{}");
  fs::create_directories(install.app / "velbra-data");  // the target is taken
  ASSERT_TRUE(win32::platform::startProcess(install.program, {"--move-user-data=executable"}));
  ASSERT_TRUE(waitFor([&] { return install.logged("moved 1") && install.logged("started"); },
                      std::chrono::seconds(60)))
      << install.logText();
  EXPECT_TRUE(install.logged(
      "error: 无法切换用户数据目录：软件所在的目录里已经有 velbra-data 目录。\n用户数据保持原样。"))
      << install.logText();
  EXPECT_EQ(readFile(install.profile / "config" / "shell-state.json"), "{}");
}

TEST(MoveUserDataMode, AnOldInstanceThatNeverEndsMovesNothing) {
  Installation install;
  writeFile(install.app / "velbra-data" / "a.bin", "data");
  const pid_t old = startOldInstance();
  ASSERT_TRUE(win32::platform::startProcess(
      install.program,
      {"--move-user-data=profile", "--wait-pid=" + std::to_string(old), "--wait-ms=200"}));
  ASSERT_TRUE(waitFor([&] { return install.logged("moved 1"); }, std::chrono::seconds(60)))
      << install.logText();
  endOldInstance(old);
  EXPECT_TRUE(
      install.logged("error: 无法切换用户数据目录：原来的 Velbra 没有退出。用户数据保持原样。"));
  EXPECT_FALSE(install.logged("started")) << "no restart without a move";
  EXPECT_EQ(readFile(install.app / "velbra-data" / "a.bin"), "data");
  EXPECT_FALSE(fs::exists(install.profile));
}

}  // namespace
}  // namespace velbra::shell_userdata_test
