// The file manager's operations on the library folder, its tree, and how it follows changes.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "eventually.hpp"
#include "file_manager_fixture.hpp"

namespace velbra::testsupport {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Library : public FileManagerFixture {};

TEST_F(Library, TreeOrderKindsAndNames) {
  auto& manager = start();
  writeText(at("b.nes"), "n");
  writeText(at("A.DSK"), "a");
  writeText(at("a.dsk"), "a");
  writeText(at("readme"), "r");
  writeText(at("x.TXT"), "x");
  writeText(at("song.Mp3"), "s");
  std::filesystem::create_directories(at("z"));
  const auto tree = manager.tree({""});
  EXPECT_EQ(tree.root, root());
  EXPECT_TRUE(tree.available);
  std::vector<std::string> order;
  for (const auto& node : tree.nodes)
    order.push_back(node.name + ":" + node.kind + ":" + node.formatName);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "z:folder:", "A.DSK:floppy:", "a.dsk:floppy:", "b.nes:cartridge:NES 卡带",
                       "readme:unsupported:不支持", "song.Mp3:audio:MP3 音频",
                       "x.TXT:unsupported:不支持"}));

  manager.setRoot({std::nullopt});
  const auto none = manager.tree({""});
  EXPECT_FALSE(none.root);
  EXPECT_FALSE(none.available);
  EXPECT_TRUE(raisesCoreError(
      [&] {
        manager.list({"a.dsk", {}});
      },
      "filemanager.noRoot", "还没有设置目录"));
  EXPECT_FALSE(manager.setRoot({(base_ / "gone").string()}).available);
  const auto gone = manager.tree({""});
  EXPECT_EQ(gone.root, (base_ / "gone").string());
  EXPECT_FALSE(gone.available);
}

// A name that is not UTF-8 (from a system in another code page) once made the whole folder
// fail to list; it is listed escaped, and opening it is refused with a reason.
TEST_F(Library, TreeListsAFolderHoldingANameThatIsNotUtf8) {
  auto& manager = start();
  writeText(at("good.dsk"), "g");
  writeText(at("caf\xE9.dsk"), "c");
  const auto tree = manager.tree({""});
  std::vector<std::string> names;
  for (const auto& node : tree.nodes) names.push_back(node.name + ":" + node.kind);
  EXPECT_EQ(names, (std::vector<std::string>{"caf\\xE9.dsk:floppy", "good.dsk:floppy"}));
  EXPECT_TRUE(raisesCoreError(
      [&] {
        manager.list({"caf\\xE9.dsk", {}});
      },
      "filemanager.invalidPath", "文件名不是合格的 UTF-8 文字，不能对它操作：caf\\xE9.dsk"));
}

TEST_F(Library, CreateRenameMoveCopyRemove) {
  auto& manager = start();
  const auto first = manager.createImage({"", "fat1440"}).path;
  const auto second = manager.createImage({"", "fat1440"}).path;
  EXPECT_EQ(first, "新建磁盘镜像.img");
  EXPECT_EQ(second, "新建磁盘镜像 (2).img");
  ASSERT_TRUE(fatImageIsSound(at(first)));
  EXPECT_TRUE(raisesCoreError(
      [&] {
        manager.createImage({"", "nonesuch"});
      },
      "filemanager.unsupported", "没有这种空白镜像：nonesuch"));

  manager.makeDirectory({first, {}, "DOCS"});
  EXPECT_EQ(undoDepth(first), 1);
  EXPECT_EQ(manager.renameItem({first, "a.img"}).path, "a.img");
  EXPECT_EQ(undoDepth("a.img"), 0);  // a new path starts without history
  EXPECT_EQ(manager.makeFolder({"", "新建文件夹"}).path, "新建文件夹");
  EXPECT_EQ(manager.makeFolder({"", "新建文件夹"}).path, "新建文件夹 (2)");
  EXPECT_EQ(manager.moveItems({{"a.img"}, "新建文件夹"}).paths,
            (std::vector<std::string>{"新建文件夹/a.img"}));
  EXPECT_EQ(manager.copyItems({{"新建文件夹/a.img"}, "新建文件夹"}).paths,
            (std::vector<std::string>{"新建文件夹/a - 副本.img"}));
  ASSERT_TRUE(fatImageIsSound(at("新建文件夹/a - 副本.img")));
  EXPECT_NE(manager.imagePath({"新建文件夹/a.img"}).path.find("/root/新建文件夹/a.img"),
            std::string::npos);

  writeText(host("drop.dsk"), "d");
  const auto outcomes =
      manager.copyInFiles({"", {host("missing.dsk").string(), host("drop.dsk").string()}}).outcomes;
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[0].ok);
  EXPECT_EQ(outcomes[0].name, "missing.dsk");
  EXPECT_EQ(outcomes[0].message, "找不到拖入的文件或文件夹：missing.dsk");
  EXPECT_TRUE(outcomes[1].ok);
  EXPECT_EQ(outcomes[1].name, "drop.dsk");

  manager.removeItems({{"drop.dsk", "新建文件夹 (2)"}});
  EXPECT_FALSE(std::filesystem::exists(at("drop.dsk")));
}

TEST_F(Library, ItemsHoldingAnInsertedImageStayPut) {
  auto& manager = start();
  std::filesystem::create_directories(at("games"));
  const auto image = manager.createImage({"games", "fat1440"}).path;
  writeText(at("other.dsk"), "o");
  insert(0, image);
  for (const auto& attempt : std::vector<std::function<void()>>{
           [&] {
             manager.renameItem({"games", "played"});
           },
           [&] {
             manager.renameItem({image, "x.img"});
           },
           [&] {
             manager.removeItems({{"other.dsk", "games"}});
           },
           [&] {
             manager.moveItems({{"games"}, ""});
           },
       }) {
    EXPECT_TRUE(
        raisesCoreError(attempt, "filemanager.inUse", "镜像正插在软驱里，先从软驱里弹出它再操作"));
  }
  EXPECT_TRUE(std::filesystem::exists(at(image)));
  EXPECT_TRUE(std::filesystem::exists(at("other.dsk")));
  runtime_->runOnSimulation([&] { drives_[0]->eject(); });
  EXPECT_EQ(manager.renameItem({"games", "played"}).path, "played");
}

TEST_F(Library, SetRootForgetsHistories) {
  auto& manager = start();
  const auto image = fatImage();
  manager.makeDirectory({image, {}, "DOCS"});
  EXPECT_EQ(undoDepth(image), 1);
  manager.setRoot({root()});
  EXPECT_EQ(undoDepth(image), 0);
}

// The time of each event, taken as it is published.
class TimedEvents final : public platform::EventSink {
 public:
  void publish(std::string_view name, const nlohmann::json& payload) override {
    std::lock_guard guard(lock_);
    events.push_back({std::string(name), payload, Clock::now()});
  }
  struct Event {
    std::string name;
    nlohmann::json payload;
    Clock::time_point at;
  };
  std::vector<Event> copy() {
    std::lock_guard guard(lock_);
    return events;
  }
  std::vector<Event> events;

 private:
  std::mutex lock_;
};

class Notification : public FileManagerFixture {
 protected:
  logic::filemanager::FileManager& startTimed(bool watch) {
    timed_ = std::make_shared<TimedEvents>();
    drives_ = {std::make_shared<logic::hardware::StandardFloppyDrive>()};
    manager_ = std::make_unique<logic::filemanager::FileManager>(
        storage_, watch ? std::make_shared<infra::host::InotifyFileWatchFactory>() : nullptr,
        runtime_,
        std::vector<std::shared_ptr<contracts::hardware::FloppyDrive>>(drives_.begin(),
                                                                       drives_.end()),
        nullptr, timed_, log_);
    manager_->setRoot({root()});
    return *manager_;
  }
  std::vector<TimedEvents::Event> named(const std::string& name) {
    std::vector<TimedEvents::Event> out;
    for (auto& e : timed_->copy()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  std::shared_ptr<TimedEvents> timed_;
};

TEST_F(Notification, ABurstOfReportsGivesOneTreeChangedAfter150Ms) {
  auto& manager = startTimed(false);
  ASSERT_EQ(named("filemanager.treeChanged").size(), 1u);  // setRoot's own, at once
  const auto first = Clock::now();
  for (int i = 0; i < 10; ++i) {
    manager.requestRescan();
    std::this_thread::sleep_for(9ms);
  }
  // On a loaded machine the burst itself may outlast the wait; only then may more follow.
  const bool burstWithinWait = Clock::now() - first < 150ms;
  ASSERT_TRUE(eventually([&] { return named("filemanager.treeChanged").size() >= 2; }));
  std::this_thread::sleep_for(400ms);
  const auto tree = named("filemanager.treeChanged");
  if (burstWithinWait) {
    EXPECT_EQ(tree.size(), 2u);
  }
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(tree[1].at - first);
  EXPECT_GE(delay.count(), 150);
  // A report during a rescan's wait leads to exactly one more.
  const auto before = named("filemanager.treeChanged").size();
  const auto second = Clock::now();
  manager.requestRescan();
  std::this_thread::sleep_for(20ms);
  manager.requestRescan();
  const bool secondWithinWait = Clock::now() - second < 150ms;
  ASSERT_TRUE(eventually([&] { return named("filemanager.treeChanged").size() > before; }));
  std::this_thread::sleep_for(400ms);
  if (secondWithinWait) {
    EXPECT_EQ(named("filemanager.treeChanged").size(), before + 1);
  }
}

TEST_F(Notification, LaterReportsDoNotMoveTheDeadline) {
  auto& manager = startTimed(false);
  // Reports every 20 ms until a rescan comes: a deadline that moved with each would give none
  // while they go on (setRoot's own event is the first).
  const auto end = Clock::now() + 30s;
  while (named("filemanager.treeChanged").size() < 2 && Clock::now() < end) {
    manager.requestRescan();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GE(named("filemanager.treeChanged").size(), 2u);
}

TEST_F(Notification, ListedImagesChangedOnDiskAreReported) {
  auto& manager = startTimed(true);
  const auto image = manager.createImage({"", "fat1440"}).path;
  const auto never = manager.createImage({"", "fat1440"}).path;
  std::this_thread::sleep_for(400ms);
  manager.list({image, {}});
  const auto before = named("filemanager.imageChanged").size();
  // Another program rewrites both images; only the listed one is reported.
  for (const auto& path : {image, never}) {
    auto bytes = bytesOf(path);
    bytes[100] ^= 1;
    std::this_thread::sleep_for(5ms);
    std::ofstream(at(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_TRUE(eventually([&] { return named("filemanager.imageChanged").size() > before; }));
  std::this_thread::sleep_for(600ms);  // the other image's change would have come by now
  const auto changed = named("filemanager.imageChanged");
  ASSERT_EQ(changed.size(), before + 1);
  EXPECT_EQ(changed.back().payload, (nlohmann::json{{"image", image}}));
  // Deleted: only the tree changes, and the image is no longer followed.
  const auto trees = named("filemanager.treeChanged").size();
  std::filesystem::remove(at(image));
  EXPECT_TRUE(eventually([&] { return named("filemanager.treeChanged").size() > trees; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(named("filemanager.imageChanged").size(), before + 1);
}

TEST_F(Notification, ShutdownDuringTheWaitEndsWithoutARescan) {
  auto& manager = startTimed(false);
  manager.setRescanDelay(24h);  // the rescan comes only when the case lets it
  manager.requestRescan();
  auto stopped = std::async(std::launch::async, [&] { manager.shutdown(); });
  // A hang guard, not a pace: a shutdown that waited out the rescan would not end by itself.
  const bool endedInTheWait = stopped.wait_for(60s) == std::future_status::ready;
  manager.setRescanDelay(0ms);  // lets such a shutdown end, so that the case fails, not hangs
  stopped.wait();
  EXPECT_TRUE(endedInTheWait);
  EXPECT_EQ(named("filemanager.treeChanged").size(), 1u);
  manager.shutdown();  // twice is harmless
}

TEST_F(Notification, AnUnwatchableRootIsLoggedAndStillTaken) {
  class NoWatching final : public platform::FileWatchFactory {
   public:
    std::unique_ptr<platform::FileWatcher> watchFile(const std::string&,
                                                     platform::FileChangeCallback) override {
      return nullptr;
    }
    std::unique_ptr<platform::FileWatcher> watchDirectory(const std::string&,
                                                          platform::FileChangeCallback) override {
      return nullptr;
    }
  };
  logic::filemanager::FileManager manager(storage_, std::make_shared<NoWatching>(), runtime_, {},
                                          nullptr, events_, log_);
  EXPECT_TRUE(manager.setRoot({root()}).available);
  const auto entries = log_->entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].module, "filemanager");
  EXPECT_EQ(entries[0].code, "filemanager.imageUnreadable");
  EXPECT_EQ(entries[0].message, "无法监视目录，目录里的变化不会自动同步");
}

}  // namespace
}  // namespace velbra::testsupport
