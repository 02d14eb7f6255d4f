#pragma once
// A file manager over a fresh library folder, two standard floppy drives, a simulation thread
// that runs jobs on the caller's thread, and recording event and error sinks. No bitstream codec:
// the tests work on sector images (and build in the ThreadSanitizer tree).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "disk/disk_test_support.hpp"
#include "disk/fat_tools.hpp"
#include "fakes/unused_runtime.hpp"
#include "infra/filemanager/file_manager_storage_on_disk.hpp"
#include "infra/host/inotify/inotify_file_watch.hpp"
#include "logic/filemanager/file_manager.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "recording_sinks.hpp"
#include "shared/core_error.hpp"
#include "testdata.hpp"
#include "text_files.hpp"

namespace velbra::testsupport {

namespace fm = contracts::filemanager;

// The disk storage with hooks: a write that fails at a chosen call, and a callback after an
// image was read (another program at work).
class HookedStorage final : public fm::FileManagerStorage {
 public:
  explicit HookedStorage(std::shared_ptr<platform::TrashBin> trash) : disk_(std::move(trash)) {}
  bool isDirectory(const std::string& p) override { return disk_.isDirectory(p); }
  std::vector<fm::StorageEntry> listFolder(const std::string& r, const std::string& f,
                                           bool& a) override {
    return disk_.listFolder(r, f, a);
  }
  std::optional<fm::StorageEntry> stampOf(const std::string& r, const std::string& p) override {
    return disk_.stampOf(r, p);
  }
  std::vector<std::uint8_t> readImage(const std::string& r, const std::string& i) override {
    auto bytes = disk_.readImage(r, i);
    auto once = std::exchange(afterRead, nullptr);
    if (once) once();
    return bytes;
  }
  void writeImage(const std::string& r, const std::string& i, std::uint64_t offset,
                  std::span<const std::uint8_t> bytes) override {
    ++writes;
    if (failAtWrite != 0 && writes == failAtWrite) {
      throw shared::CoreError("filemanager.saveFailed", "无法写入镜像文件：" + i);
    }
    disk_.writeImage(r, i, offset, bytes);
  }
  std::string createImageFile(const std::string& r, const std::string& f, const std::string& b,
                              const std::string& e,
                              const std::vector<std::uint8_t>& bytes) override {
    return disk_.createImageFile(r, f, b, e, bytes);
  }
  std::string resolve(const std::string& r, const std::string& p) override {
    return disk_.resolve(r, p);
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    return disk_.sameFile(a, b);
  }
  bool holdsPath(const std::string& r, const std::string& p, const std::string& f) override {
    return disk_.holdsPath(r, p, f);
  }
  std::string rename(const std::string& r, const std::string& p, const std::string& n) override {
    return disk_.rename(r, p, n);
  }
  std::vector<std::string> move(const std::string& r, const std::vector<std::string>& p,
                                const std::string& t) override {
    return disk_.move(r, p, t);
  }
  std::vector<std::string> copyItems(const std::string& r, const std::vector<std::string>& p,
                                     const std::string& t) override {
    return disk_.copyItems(r, p, t);
  }
  std::string copyIn(const std::string& r, const std::string& h, const std::string& t) override {
    return disk_.copyIn(r, h, t);
  }
  void remove(const std::string& r, const std::vector<std::string>& p) override {
    disk_.remove(r, p);
  }
  std::string makeFolder(const std::string& r, const std::string& f,
                         const std::string& n) override {
    return disk_.makeFolder(r, f, n);
  }
  fm::DroppedItem readDropped(const std::string& h) override { return disk_.readDropped(h); }

  int writes = 0;
  int failAtWrite = 0;
  std::function<void()> afterRead;  // called once, after the next read

 private:
  infra::filemanager::FileManagerStorageOnDisk disk_;
};

class FileManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            ("velbra-fm-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "root");
    std::filesystem::create_directories(base_ / "host");
  }
  void TearDown() override {
    manager_.reset();
    std::filesystem::remove_all(base_);
  }

  // watch: follow the root folder with inotify.
  logic::filemanager::FileManager& start(bool watch = false) {
    drives_ = {std::make_shared<logic::hardware::StandardFloppyDrive>(),
               std::make_shared<logic::hardware::StandardFloppyDrive>()};
    manager_ = std::make_unique<logic::filemanager::FileManager>(
        storage_, watch ? std::make_shared<infra::host::InotifyFileWatchFactory>() : nullptr,
        runtime_,
        std::vector<std::shared_ptr<contracts::hardware::FloppyDrive>>(drives_.begin(),
                                                                       drives_.end()),
        nullptr, events_, log_);
    manager_->setRoot({root()});
    return *manager_;
  }

  std::string root() const { return (base_ / "root").string(); }
  std::filesystem::path at(const std::string& relative) const { return base_ / "root" / relative; }
  std::filesystem::path host(const std::string& relative) const {
    return base_ / "host" / relative;
  }
  std::vector<std::uint8_t> bytesOf(const std::string& relative) const {
    return readFileBytes(at(relative));
  }
  // A new blank 1.44 MB FAT image in the root, once the rescan it asked for has run (so no
  // late rescan reports the test's own changes).
  std::string fatImage() {
    const int trees = count("filemanager.treeChanged");
    auto path = manager_->createImage({"", "fat1440"}).path;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count("filemanager.treeChanged") == trees &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return path;
  }
  int count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events_->events()) n += e.name == event ? 1 : 0;
    return n;
  }
  std::int64_t undoDepth(const std::string& image) { return manager_->list({image, {}}).undoDepth; }
  void insert(std::size_t drive, const std::string& relative) {
    runtime_->runOnSimulation(
        [&] { drives_[drive]->insert(bytesOf(relative), false, at(relative).string()); });
  }

  std::filesystem::path base_;
  std::shared_ptr<HookedStorage> storage_ = std::make_shared<HookedStorage>(nullptr);
  std::shared_ptr<SimulationOnCaller> runtime_ = std::make_shared<SimulationOnCaller>();
  std::shared_ptr<RecordingEvents> events_ = std::make_shared<RecordingEvents>();
  std::shared_ptr<RecordingErrorLog> log_ = std::make_shared<RecordingErrorLog>();
  std::vector<std::shared_ptr<logic::hardware::StandardFloppyDrive>> drives_;
  std::unique_ptr<logic::filemanager::FileManager> manager_;
};

}  // namespace velbra::testsupport
