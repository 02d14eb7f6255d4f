// The debounced, atomically replaced JSON file behind the shell's three stores.

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

#include "fakes.hpp"
#include "shell/platform/support.hpp"
#include "velbra/shell/platform/json_file_store.hpp"

namespace velbra::shell_services_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell_platform_test::TempFolder;
using win32::platform::JsonFileStore;

struct StoreFixture {
  TempFolder temp;
  ManualTimers timers;
  std::vector<std::string> errors;
  fs::path file = temp.path() / "config" / "shell-state.json";
  JsonFileStore store{file, timers, [this](const std::string& m) { errors.push_back(m); }, 500};
};

TEST(JsonFileStore, ReadReportsWhatIsWrongWithTheFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* message;  // nullptr: nothing reported
  };
  const std::vector<Case> cases = {
      {"missing", [](const fs::path&) {}, nullptr},
      {"folder in its place", [](const fs::path& p) { fs::create_directories(p); }, "读取文件失败"},
      {"empty", [](const fs::path& p) { writeText(p, ""); }, "文件内容不是合法的 JSON"},
      {"broken", [](const fs::path& p) { writeText(p, "{\"a\": 1,"); }, "文件内容不是合法的 JSON"},
      {"comment", [](const fs::path& p) { writeText(p, "{} // x"); }, "文件内容不是合法的 JSON"},
      {"nested too deeply",
       [](const fs::path& p) { writeText(p, std::string(300, '[') + std::string(300, ']')); },
       "文件内容不是合法的 JSON"},
      // Neither waits for a writer nor reads without end.
      {"FIFO in its place", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "读取文件失败"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "读取文件失败"},
  };
  for (const Case& c : cases) {
    StoreFixture f;
    fs::create_directories(f.file.parent_path());
    c.make(f.file);
    EXPECT_FALSE(f.store.read().has_value()) << c.what;
    if (c.message == nullptr) {
      EXPECT_TRUE(f.errors.empty()) << c.what;
    } else {
      EXPECT_EQ(f.errors,
                (std::vector<std::string>{std::string(c.message) + "：" + f.file.string()}))
          << c.what;
    }
  }
  StoreFixture good;
  fs::create_directories(good.file.parent_path());
  writeText(good.file, "[1, \"二\"]");
  EXPECT_EQ(good.store.read(), json::parse("[1, \"二\"]"));
}

TEST(JsonFileStore, WritesCoalesceIntoOneWriteAfterTheLastChange) {
  StoreFixture f;
  f.store.write({{"n", 1}});
  f.timers.advance(100);
  f.store.write({{"n", 2}});
  EXPECT_EQ(f.timers.armed(), 1u) << "the second write restarts the one timer";
  f.timers.advance(499);
  EXPECT_FALSE(fs::exists(f.file)) << "nothing before 500 ms after the last change";
  f.timers.advance(1);
  ASSERT_TRUE(fs::exists(f.file)) << "the missing config folder is created";
  EXPECT_EQ(readText(f.file), "{\n  \"n\": 2\n}");
  EXPECT_EQ(f.timers.armed(), 0u);
  EXPECT_FALSE(fs::exists(f.file.string() + ".tmp"));
  EXPECT_TRUE(f.errors.empty());
}

TEST(JsonFileStore, FlushWritesAtOnceAndOnlyWhatIsPending) {
  StoreFixture f;
  f.store.flush();
  EXPECT_FALSE(fs::exists(f.file.parent_path())) << "nothing pending touches nothing";
  f.store.write({{"z", "中文"}, {"a", {1, 2}}});
  f.store.flush();
  EXPECT_EQ(f.timers.armed(), 0u) << "flush cancels the timer";
  // Two-space indentation, keys in byte order, raw UTF-8, no final newline.
  EXPECT_EQ(readText(f.file), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"z\": \"中文\"\n}");
  writeText(f.file, "changed by hand");
  f.store.flush();
  EXPECT_EQ(readText(f.file), "changed by hand") << "a written document is not pending any more";
}

TEST(JsonFileStore, DestructionFlushes) {
  TempFolder temp;
  ManualTimers timers;
  const fs::path file = temp.path() / "recent-cartridges.json";
  {
    JsonFileStore store(file, timers, nullptr, 500);
    store.write({{"items", json::array()}});
  }
  EXPECT_EQ(readText(file), "{\n  \"items\": []\n}");
}

// The program's end writes the stores on threads of their own while the core stops: the write
// taken carries its document, path and reporter, and outlives the store.
TEST(JsonFileStore, ATakenWriteRunsLaterAndAloneOutlivesTheStore) {
  TempFolder temp;
  ManualTimers timers;
  std::vector<std::string> errors;
  const fs::path file = temp.path() / "config" / "shell-state.json";
  const fs::path blocked = temp.path() / "blocked" / "recent-cartridges.json";
  std::function<void()> write, failing;
  {
    JsonFileStore store(
        file, timers, [&](const std::string& m) { errors.push_back(m); }, 500);
    EXPECT_FALSE(store.takePendingWrite()) << "nothing pending, nothing to write";
    store.write({{"n", 1}});
    store.write({{"n", 2}});
    write = store.takePendingWrite();
    ASSERT_TRUE(write);
    EXPECT_EQ(timers.armed(), 0u) << "its delay is cancelled";
    EXPECT_FALSE(store.takePendingWrite()) << "taken once";
    JsonFileStore other(
        blocked, timers, [&](const std::string& m) { errors.push_back(m); }, 500);
    other.write({{"items", json::array()}});
    failing = other.takePendingWrite();
    ASSERT_TRUE(failing);
  }
  EXPECT_FALSE(fs::exists(file)) << "the store went without writing what was taken";
  write();
  EXPECT_EQ(readText(file), "{\n  \"n\": 2\n}");
  fs::create_directories(blocked);  // a folder where the file should be: the rename fails
  fs::create_directories(blocked / "inside");
  failing();
  EXPECT_EQ(errors, (std::vector<std::string>{"替换文件失败：" + blocked.string()}));
}

TEST(JsonFileStore, FailedReplaceKeepsTheOldFileAndNoTemporary) {
  StoreFixture f;
  // A non-empty folder where the file should be: the temporary file is written, the rename fails.
  fs::create_directories(f.file / "inside");
  f.store.write({{"n", 1}});
  f.store.flush();
  EXPECT_EQ(f.errors, (std::vector<std::string>{"替换文件失败：" + f.file.string()}));
  EXPECT_TRUE(fs::is_directory(f.file / "inside"));
  EXPECT_FALSE(fs::exists(f.file.string() + ".tmp"));
  f.errors.clear();
  f.store.flush();
  EXPECT_TRUE(f.errors.empty()) << "a failed document is dropped, not retried";
}

TEST(JsonFileStore, UnwritableTemporaryIsReported) {
  StoreFixture f;
  fs::create_directories(f.file.string() + ".tmp");
  writeText(f.file, "{\"old\": true}");
  f.store.write({{"n", 1}});
  f.store.flush();
  EXPECT_EQ(f.errors, (std::vector<std::string>{"写入文件失败：" + f.file.string()}));
  EXPECT_EQ(readText(f.file), "{\"old\": true}");
}

// Kills the calling process the moment it asks for any rename.
void killOnRename() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rename, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(90);
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) ::_exit(91);
}

TEST(JsonFileStore, ProcessKilledBetweenWriteAndRenameLeavesTheOldFileWhole) {
  TempFolder temp;
  const fs::path file = temp.path() / "last-directories.json";
  const std::string old =
      "{\n  \"directories\": {\n    \"rom\": \"/old\"\n  },\n  \"version\": 1\n}";
  writeText(file, old);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ManualTimers timers;
    JsonFileStore store(file, timers, nullptr, 500);
    store.write({{"directories", {{"rom", "/new/" + std::string(100000, 'x')}}}, {"version", 1}});
    killOnRename();
    store.flush();
    ::_exit(0);  // not reached: the rename kills the process
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSYS);
  EXPECT_EQ(readText(file), old);
  // The new document had been written out whole before the rename was reached.
  const auto pending = json::parse(readText(file.string() + ".tmp"));
  EXPECT_EQ(pending["directories"]["rom"].get<std::string>().size(), 100005u);
}

}  // namespace
}  // namespace velbra::shell_services_test
