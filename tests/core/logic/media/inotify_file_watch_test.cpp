#include "infra/host/inotify/inotify_file_watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "text_files.hpp"

namespace velbra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InotifyFileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("velbra-watch-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::function<void()> counter() {
    return [this] { calls_.fetch_add(1); };
  }
  bool calledWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (calls_.load() == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  fs::path folder_;
  std::atomic<int> calls_{0};
  infra::host::InotifyFileWatchFactory factory_;
};

TEST_F(InotifyFileWatchTest, MissingFoldersCannotBeWatched) {
  EXPECT_EQ(factory_.watchDirectory((folder_ / "none").string(), counter()), nullptr);
  EXPECT_EQ(factory_.watchFile((folder_ / "none" / "disk.dsk").string(), counter()), nullptr);
}

TEST_F(InotifyFileWatchTest, FileWatcherReportsOnlyItsOwnNameInAnyCase) {
  fs::create_directories(folder_ / "sub");
  auto watcher = factory_.watchFile((folder_ / "disk.dsk").string(), counter());
  ASSERT_NE(watcher, nullptr);
  testsupport::writeText(folder_ / "other.dsk", "x");
  testsupport::writeText(folder_ / "sub" / "disk.dsk", "x");
  EXPECT_FALSE(calledWithin(100ms));
  testsupport::writeText(folder_ / "DISK.DSK", "created");
  EXPECT_TRUE(calledWithin(5s));
  watcher.reset();  // no call after this
  const int seen = calls_.load();
  testsupport::writeText(folder_ / "disk.dsk", "again");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls_.load(), seen);
}

TEST_F(InotifyFileWatchTest, FolderWatcherFollowsNewSubfolders) {
  auto watcher = factory_.watchDirectory(folder_.string(), counter());
  ASSERT_NE(watcher, nullptr);
  fs::create_directories(folder_ / "new");
  ASSERT_TRUE(calledWithin(5s));
  // The watcher adds the subfolder's watch on its own thread, some time after the call: a write
  // is repeated until one is seen, so a slow machine only takes longer.
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (int i = 0; !seen && std::chrono::steady_clock::now() < deadline; ++i) {
    calls_ = 0;
    testsupport::writeText(folder_ / "new" / ("file" + std::to_string(i) + ".txt"), "x");
    seen = calledWithin(200ms);
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace velbra
