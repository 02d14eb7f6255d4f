// The inotify watchers as the file manager and the media service use them: writes to an
// existing file, the file-mode name filter, and silence after destruction.

#include <gtest/gtest.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "infra/host/inotify/inotify_file_watch.hpp"
#include "library_fixture.hpp"

namespace velbra::infra::host {
namespace {

using namespace std::chrono_literals;

class Watching : public testsupport::LibraryFolder {
 protected:
  platform::FileChangeCallback counter() {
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
  std::atomic<int> calls_{0};
  InotifyFileWatchFactory factory_;
};

TEST_F(Watching, TouchingAWatchedFileCallsBack) {
  file("disk.dsk", "old");
  auto watcher = factory_.watchFile(at("disk.dsk").string(), counter());
  ASSERT_NE(watcher, nullptr);
  // Only the time moves.
  ASSERT_EQ(::utimes(at("disk.dsk").c_str(), nullptr), 0);
  EXPECT_TRUE(calledWithin(5s));
  calls_ = 0;
  std::fstream(at("disk.dsk"), std::ios::in | std::ios::out | std::ios::binary) << "new";
  EXPECT_TRUE(calledWithin(5s));
}

TEST_F(Watching, FileModeMatchesTheNameInAnyCaseButNotInSubfolders) {
  folder("sub");
  auto watcher = factory_.watchFile(at("disk.dsk").string(), counter());
  ASSERT_NE(watcher, nullptr);
  file("sub/disk.dsk");
  file("other.dsk");
  EXPECT_FALSE(calledWithin(150ms));
  file("Disk.DSK");
  EXPECT_TRUE(calledWithin(5s));
}

TEST_F(Watching, FolderModeSeesEveryKindOfChangeBelowAndNothingAfterDestruction) {
  folder("a/b");
  auto watcher = factory_.watchDirectory(root(), counter());
  ASSERT_NE(watcher, nullptr);
  const std::vector<std::function<void()>> changes = {
      [&] { file("a/b/new.dsk"); },
      [&] { std::ofstream(at("a/b/new.dsk"), std::ios::app) << "more"; },
      [&] { std::filesystem::rename(at("a/b/new.dsk"), at("a/b/renamed.dsk")); },
      [&] { std::filesystem::remove(at("a/b/renamed.dsk")); },
      [&] { std::filesystem::remove(at("a/b")); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    calls_ = 0;
    changes[i]();
    EXPECT_TRUE(calledWithin(5s)) << "change " << i;
  }
  watcher.reset();
  calls_ = 0;
  file("late.dsk");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls_.load(), 0);
}

}  // namespace
}  // namespace velbra::infra::host
