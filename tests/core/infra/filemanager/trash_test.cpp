// The freedesktop.org recycle bin: items, their info files, name clashes, refusals and the
// bins of other volumes.

#include "infra/host/trash/freedesktop_trash_bin.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "library_fixture.hpp"

namespace velbra::infra::host {
namespace {

namespace fs = std::filesystem;

class TrashTest : public testsupport::LibraryFolder {
 protected:
  fs::path data() const { return base_ / "data"; }
  FreedesktopTrashBin homeBin() const {
    return FreedesktopTrashBin(data(),
                               [](const fs::path&, const fs::path&) { return std::nullopt; });
  }
  // Every path is taken as lying on a volume whose top folder is `top`.
  FreedesktopTrashBin volumeBin(const fs::path& top) const {
    return FreedesktopTrashBin(data(), [top](const fs::path&, const fs::path&) { return top; });
  }
};

std::string valueOf(const std::string& info, const std::string& key) {
  const auto at = info.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const auto begin = at + key.size() + 2;
  return info.substr(begin, info.find('\n', begin) - begin);
}

TEST_F(TrashTest, ItemsGoToFilesWithTheirInfo) {
  file("games/一 a.dsk", "a");
  file("games/folder/x", "x");
  auto bin = homeBin();
  ASSERT_TRUE(bin.moveToTrash({at("games/一 a.dsk").string(), at("games/folder").string()}));
  EXPECT_FALSE(fs::exists(at("games/一 a.dsk")));
  EXPECT_EQ(testsupport::readText(data() / "Trash/files/一 a.dsk"), "a");
  EXPECT_EQ(testsupport::readText(data() / "Trash/files/folder/x"), "x");
  const auto info = testsupport::readText(data() / "Trash/info/一 a.dsk.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
  EXPECT_EQ(valueOf(info, "Path"), at("games").string() + "/%E4%B8%80%20a.dsk");
  const auto date = valueOf(info, "DeletionDate");
  ASSERT_EQ(date.size(), 19u) << info;
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[10], 'T');
  EXPECT_EQ(date[16], ':');
  EXPECT_TRUE(fs::exists(data() / "Trash/info/folder.trashinfo"));
  struct stat mode {};
  ASSERT_EQ(::stat((data() / "Trash").c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0700u);
}

TEST_F(TrashTest, ClashingNamesGetNumbers) {
  auto bin = homeBin();
  for (const char* text : {"1", "2", "3"}) {
    file("d.dsk", text);
    ASSERT_TRUE(bin.moveToTrash({at("d.dsk").string()}));
  }
  EXPECT_EQ(testsupport::readText(data() / "Trash/files/d.dsk"), "1");
  EXPECT_EQ(testsupport::readText(data() / "Trash/files/d.dsk.2"), "2");
  EXPECT_EQ(testsupport::readText(data() / "Trash/files/d.dsk.3"), "3");
  EXPECT_TRUE(fs::exists(data() / "Trash/info/d.dsk.3.trashinfo"));
}

TEST_F(TrashTest, RefusalsMoveNothing) {
  file("a.dsk");
  auto bin = homeBin();
  EXPECT_TRUE(bin.moveToTrash({}));
  EXPECT_FALSE(bin.moveToTrash({at("a.dsk").string(), ""}));
  EXPECT_FALSE(bin.moveToTrash({at("a.dsk").string(), at("missing").string()}));
  EXPECT_TRUE(fs::exists(at("a.dsk")));
  // A volume whose private bin is someone else's link is no bin at all.
  fs::create_directories(base_ / "volume");
  fs::create_directory_symlink(base_ / "elsewhere",
                               base_ / "volume" / (".Trash-" + std::to_string(::getuid())));
  EXPECT_FALSE(volumeBin(base_ / "volume").moveToTrash({at("a.dsk").string()}));
  EXPECT_TRUE(fs::exists(at("a.dsk")));
}

TEST_F(TrashTest, OtherVolumesUseTheirOwnBins) {
  const std::string uid = std::to_string(::getuid());
  file("a.dsk", "a");
  auto private_ = volumeBin(base_);
  ASSERT_TRUE(private_.moveToTrash({at("a.dsk").string()}));
  EXPECT_TRUE(fs::exists(base_ / (".Trash-" + uid) / "files/a.dsk"));
  const auto info = testsupport::readText(base_ / (".Trash-" + uid) / "info/a.dsk.trashinfo");
  EXPECT_EQ(valueOf(info, "Path"), "root/a.dsk");  // relative to the volume's top

  // A shared, sticky .Trash takes precedence.
  fs::create_directories(base_ / ".Trash");
  ::chmod((base_ / ".Trash").c_str(), 01777);
  file("b.dsk", "b");
  ASSERT_TRUE(private_.moveToTrash({at("b.dsk").string()}));
  EXPECT_TRUE(fs::exists(base_ / ".Trash" / uid / "files/b.dsk"));
}

TEST_F(TrashTest, TheDefaultHomeBinFollowsXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", data().c_str(), 1);
  file("a.dsk", "a");
  FreedesktopTrashBin bin;
  const bool moved = bin.moveToTrash({at("a.dsk").string()});
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  ASSERT_TRUE(moved);
  EXPECT_EQ(testsupport::readText(data() / "Trash/files/a.dsk"), "a");
  EXPECT_FALSE(FreedesktopTrashBin::volumeOf(at(""), data() / "Trash"));
}

}  // namespace
}  // namespace velbra::infra::host
