// The storage's host file operations: rename, move, copy, copy-in, remove, new folders and
// reading dropped files.

#include <gtest/gtest.h>

#include "disk/disk_test_support.hpp"
#include "infra/filemanager/file_manager_storage_on_disk.hpp"
#include "infra/filemanager/library_resolution.hpp"
#include "infra/host/trash/freedesktop_trash_bin.hpp"
#include "library_fixture.hpp"

namespace velbra::infra::filemanager {
namespace {

using testsupport::raisesCoreError;

class RefusingBin final : public platform::TrashBin {
 public:
  bool moveToTrash(const std::vector<std::string>& paths) override {
    asked = paths;
    return false;
  }
  std::vector<std::string> asked;
};

class HostOperations : public testsupport::LibraryFolder {
 protected:
  FileManagerStorageOnDisk storage{nullptr};
};

TEST_F(HostOperations, Rename) {
  file("Game.dsk", "g");
  file("other.dsk");
  EXPECT_EQ(storage.rename(root(), "Game.dsk", "Game.dsk"), "Game.dsk");
  EXPECT_TRUE(raisesCoreError([&] { storage.rename(root(), "Game.dsk", "other.dsk"); },
                              "filemanager.exists", "已经有同名的文件或文件夹：other.dsk"));
  EXPECT_TRUE(raisesCoreError([&] { storage.rename(root(), "Game.dsk", "aux.txt"); },
                              "filemanager.invalidName", "这个名称不能用：aux.txt"));
  EXPECT_TRUE(raisesCoreError([&] { storage.rename(root(), "Game.dsk", "a/b"); },
                              "filemanager.invalidName",
                              "名称不能包含下面任何字符：\\ / : * ? \" < > |"));
  EXPECT_TRUE(raisesCoreError([&] { storage.rename(root(), "gone.dsk", "b.dsk"); },
                              "filemanager.entryNotFound", "找不到：gone.dsk"));
  folder("f");
  fs::rename(at("Game.dsk"), at("f/Game.dsk"));
  EXPECT_EQ(storage.rename(root(), "f/Game.dsk", "game.dsk"), "f/game.dsk");
  EXPECT_EQ(testsupport::readText(at("f/game.dsk")), "g");
  fs::create_symlink(at("other.dsk"), at("link.dsk"));
  EXPECT_TRUE(raisesCoreError([&] { storage.rename(root(), "link.dsk", "l2.dsk"); },
                              "filemanager.invalidPath", "不支持符号链接：link.dsk"));
}

TEST_F(HostOperations, MoveChecksEveryItemBeforeMovingAny) {
  file("a.dsk", "a");
  file("b.dsk", "b");
  folder("t");
  file("t/b.dsk", "old");
  EXPECT_TRUE(raisesCoreError(
      [&] {
        storage.move(root(), {"a.dsk", "b.dsk"}, "t");
      },
      "filemanager.exists", "目标文件夹里已经有同名的文件或文件夹：b.dsk"));
  EXPECT_TRUE(fs::exists(at("a.dsk")));
  folder("p/q");
  EXPECT_TRUE(raisesCoreError(
      [&] {
        storage.move(root(), {"a.dsk", "p"}, "p/q");
      },
      "filemanager.moveIntoSelf", "不能把文件夹移到它自己里面：p"));
  EXPECT_TRUE(fs::exists(at("a.dsk")));
  EXPECT_EQ(storage.move(root(), {"a.dsk", "t/b.dsk"}, "t"),
            (std::vector<std::string>{"t/a.dsk", "t/b.dsk"}));
  EXPECT_EQ(testsupport::readText(at("t/a.dsk")), "a");
  EXPECT_EQ(testsupport::readText(at("t/b.dsk")), "old");
  EXPECT_EQ(storage.move(root(), {"p/q"}, ""), (std::vector<std::string>{"q"}));
  EXPECT_TRUE(fs::is_directory(at("q")));
}

TEST_F(HostOperations, CopiesTakeCopyNames) {
  file("game.dsk", "g");
  folder("my.disks");
  file("my.disks/in.dsk", "i");
  fs::create_symlink(at("game.dsk"), at("my.disks/link.dsk"));
  EXPECT_EQ(storage.copyItems(root(), {"game.dsk"}, ""),
            (std::vector<std::string>{"game - 副本.dsk"}));
  EXPECT_EQ(storage.copyItems(root(), {"game.dsk"}, ""),
            (std::vector<std::string>{"game - 副本 (2).dsk"}));
  EXPECT_EQ(storage.copyItems(root(), {"my.disks"}, ""),
            (std::vector<std::string>{"my.disks - 副本"}));
  EXPECT_EQ(testsupport::readText(at("my.disks - 副本/in.dsk")), "i");
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("my.disks - 副本/link.dsk"))));
  EXPECT_TRUE(raisesCoreError([&] { storage.copyItems(root(), {"my.disks"}, "my.disks"); },
                              "filemanager.moveIntoSelf",
                              "不能把文件夹复制到它自己里面：my.disks"));
  EXPECT_EQ(copyCandidate(".hidden", true, 1), ".hidden - 副本");
  EXPECT_EQ(freeCopyName(at(""), "game.dsk", true), "game - 副本 (3).dsk");
}

TEST_F(HostOperations, CopyIn) {
  testsupport::writeText(outside("drop.dsk"), "d");
  testsupport::writeText(outside("dir/x.txt"), "x");
  fs::create_symlink(outside("drop.dsk"), outside("link.dsk"));
  EXPECT_EQ(storage.copyIn(root(), outside("drop.dsk").string(), ""), "drop.dsk");
  EXPECT_EQ(storage.copyIn(root(), outside("drop.dsk").string(), ""), "drop - 副本.dsk");
  EXPECT_EQ(storage.copyIn(root(), outside("dir").string() + "/", ""), "dir");
  EXPECT_EQ(testsupport::readText(at("dir/x.txt")), "x");
  EXPECT_TRUE(raisesCoreError([&] { storage.copyIn(root(), "/", ""); }, "filemanager.invalidPath",
                              "不能复制整个磁盘：/"));
  EXPECT_TRUE(raisesCoreError([&] { storage.copyIn(root(), outside("link.dsk").string(), ""); },
                              "filemanager.invalidPath", "不支持符号链接：link.dsk"));
  EXPECT_TRUE(raisesCoreError([&] { storage.copyIn(root(), outside("none").string(), ""); },
                              "filemanager.invalidPath", "找不到拖入的文件或文件夹：none"));
}

TEST_F(HostOperations, MakeFolderNumbersClashes) {
  folder("新建文件夹");
  folder("新建文件夹 (2)");
  EXPECT_EQ(storage.makeFolder(root(), "", "新建文件夹"), "新建文件夹 (3)");
  EXPECT_EQ(storage.makeFolder(root(), "新建文件夹", "新建文件夹"), "新建文件夹/新建文件夹");
  EXPECT_TRUE(raisesCoreError([&] { storage.makeFolder(root(), "", "CON"); },
                              "filemanager.invalidName", "这个名称不能用：CON"));
}

TEST_F(HostOperations, RemoveChecksAllPathsFirst) {
  file("a.dsk");
  EXPECT_TRUE(raisesCoreError(
      [&] {
        storage.remove(root(), {"a.dsk", "b.dsk"});
      },
      "filemanager.entryNotFound", "找不到：b.dsk"));
  EXPECT_TRUE(fs::exists(at("a.dsk")));
  storage.remove(root(), {"a.dsk"});  // no bin: for good
  EXPECT_FALSE(fs::exists(at("a.dsk")));
}

TEST_F(HostOperations, ARefusingBinNeverMeansDeletingForGood) {
  auto bin = std::make_shared<RefusingBin>();
  FileManagerStorageOnDisk withBin(bin);
  file("keep/a.dsk", "a");
  EXPECT_TRUE(raisesCoreError([&] { withBin.remove(root(), {"keep"}); }, "filemanager.saveFailed",
                              "无法移进回收站"));
  EXPECT_EQ(bin->asked, (std::vector<std::string>{at("keep").string()}));
  EXPECT_EQ(testsupport::readText(at("keep/a.dsk")), "a");
}

TEST_F(HostOperations, RemovedItemsGoToTheBinAndCanBeRestored) {
  auto bin = std::make_shared<host::FreedesktopTrashBin>(
      base_ / "data", [](const fs::path&, const fs::path&) { return std::nullopt; });
  FileManagerStorageOnDisk withBin(bin);
  file("games/a.dsk", "a");
  withBin.remove(root(), {"games/a.dsk"});
  EXPECT_FALSE(fs::exists(at("games/a.dsk")));
  const auto info = testsupport::readText(base_ / "data/Trash/info/a.dsk.trashinfo");
  EXPECT_NE(info.find("Path=" + at("games/a.dsk").string() + "\n"), std::string::npos) << info;
  fs::rename(base_ / "data/Trash/files/a.dsk", at("games/a.dsk"));
  EXPECT_EQ(testsupport::readText(at("games/a.dsk")), "a");
}

TEST_F(HostOperations, DroppedFilesAreBounded) {
  // 4999 files and their folder are 5000 items; one more file is too many.
  const fs::path many = outside("many");
  fs::create_directories(many);
  for (int i = 0; i < 4999; ++i) std::ofstream(many / ("f" + std::to_string(i))).close();
  EXPECT_EQ(storage.readDropped(many.string()).children.size(), 4999u);
  std::ofstream(many / "one-more").close();
  // Which file is the 5001st depends on the folder's enumeration order.
  EXPECT_TRUE(
      raisesCoreError([&] { storage.readDropped(many.string()); }, "filemanager.invalidPath"));

  fs::path deep = outside("deep");
  for (int level = 1; level <= 16; ++level) deep /= "d" + std::to_string(level);
  fs::create_directories(deep);
  EXPECT_NO_THROW(storage.readDropped(outside("deep").string()));
  fs::create_directories(deep / "d17");
  EXPECT_TRUE(raisesCoreError([&] { storage.readDropped(outside("deep").string()); },
                              "filemanager.invalidPath",
                              "拖入的内容太多（最多 5000 个文件、16 层文件夹）：d17"));

  sized(outside("big/a.bin"), 48ull << 20);
  sized(outside("big/b.bin"), 16ull << 20);
  const auto big = storage.readDropped(outside("big").string());
  ASSERT_EQ(big.children.size(), 2u);
  EXPECT_EQ(big.children[0].content.size() + big.children[1].content.size(), 64ull << 20);
  sized(outside("big/c.bin"), 1);
  try {
    storage.readDropped(outside("big").string());
    ADD_FAILURE() << "64 MiB and one byte were read";
  } catch (const shared::CoreError& e) {
    EXPECT_EQ(e.code(), "filemanager.invalidPath");
    EXPECT_EQ(std::string(e.what()).rfind("拖入的内容超过 64 MB：", 0), 0u) << e.what();
  }
}

TEST_F(HostOperations, DroppedFoldersListFoldersFirstInByteOrder) {
  testsupport::writeText(outside("d/a"), "1");
  testsupport::writeText(outside("d/B"), "2");
  testsupport::writeText(outside("d/z/inner"), "3");
  fs::create_symlink(outside("d/a"), outside("d/link"));
  fs::create_symlink(outside("d/a"), outside("top-link"));
  const auto item = storage.readDropped(outside("d").string());
  EXPECT_TRUE(item.directory);
  ASSERT_EQ(item.children.size(), 3u);
  EXPECT_EQ(item.children[0].name, "z");
  EXPECT_EQ(item.children[1].name, "B");
  EXPECT_EQ(item.children[2].name, "a");
  // A dropped link is read as what it points to.
  const auto linked = storage.readDropped(outside("top-link").string());
  EXPECT_EQ(linked.name, "top-link");
  EXPECT_EQ(linked.content, (std::vector<std::uint8_t>{'1'}));
}

}  // namespace
}  // namespace velbra::infra::filemanager
