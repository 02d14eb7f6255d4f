// The media library's text rules: relative paths, new names and kinds by extension.

#include "logic/filemanager/library_paths.hpp"

#include <gtest/gtest.h>

#include "disk/disk_test_support.hpp"

namespace velbra::logic::filemanager {
namespace {

using testsupport::raisesCoreError;

TEST(LibraryPaths, MalformedRelativePathsAreRefusedAsPassed) {
  for (const char* path : {"", "a//b", "a/", "/a", "a\\b", "c:x", "a/./b", "a/../b", "a/b?", ".",
                           "a/<b", "a/\tb", "a/b|", "x*"}) {
    EXPECT_TRUE(raisesCoreError([&] { checkRelativePath(path); }, "filemanager.invalidPath",
                                std::string("路径不合格：") + path))
        << path;
  }
  for (const char* path : {"a", "games/disk1.dsk", "新建文件夹/新建磁盘镜像 (2).dsk", ".hidden/a",
                           "a..b/c.", "a b/ c"}) {
    EXPECT_NO_THROW(checkRelativePath(path)) << path;
  }
}

TEST(LibraryPaths, NameRules) {
  const std::string forbidden = "名称不能包含下面任何字符：\\ / : * ? \" < > |";
  struct Case {
    std::string name;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {"", "名称不能为空，也不能超过 255 个字节"},
      {std::string(256, 'a'), "名称不能为空，也不能超过 255 个字节"},
      {std::string(255, 'a'), ""},
      {"a/b", forbidden},
      {"a\tb", forbidden},
      {"a:b", forbidden},
      {"CON", "这个名称不能用：CON"},
      {"con.txt", "这个名称不能用：con.txt"},
      {"Lpt9.dsk", "这个名称不能用：Lpt9.dsk"},
      {"aux.txt", "这个名称不能用：aux.txt"},
      {"a.", "这个名称不能用：a."},
      {"a ", "这个名称不能用：a "},
      {"..", "这个名称不能用：.."},
      {"COM0", ""},
      {"LPT10", ""},
      {"console", ""},
      {"com1x", ""},
  };
  for (const auto& c : cases) {
    if (c.message.empty()) {
      EXPECT_NO_THROW(checkName(c.name)) << c.name;
    } else {
      EXPECT_TRUE(raisesCoreError([&] { checkName(c.name); }, "filemanager.invalidName", c.message))
          << c.name;
    }
  }
}

TEST(LibraryPaths, KindsByExtension) {
  EXPECT_EQ(kindOfPath("DISK.DSK"), LibraryKind::floppy);
  EXPECT_EQ(kindOfPath("a/b.2img"), LibraryKind::floppy);
  EXPECT_EQ(kindOfPath("x.NES"), LibraryKind::cartridge);
  EXPECT_EQ(kindOfPath("song.Mp3"), LibraryKind::audio);
  EXPECT_EQ(kindOfPath("shot.png"), LibraryKind::picture);
  EXPECT_EQ(kindOfPath(".dsk"), std::nullopt);  // a leading dot starts no extension
  EXPECT_EQ(kindOfPath("readme"), std::nullopt);
  EXPECT_EQ(kindOfPath("notes.txt"), std::nullopt);
  EXPECT_EQ(kindOfExtension(""), std::nullopt);
  EXPECT_EQ(extensionOf("a.b/c"), "");
  EXPECT_EQ(extensionOf("a/.DSK"), "dsk");
  EXPECT_EQ(joinPath("", "a"), "a");
  EXPECT_EQ(joinPath("x/y", "a"), "x/y/a");
  EXPECT_EQ(parentPath("x/y/a"), "x/y");
  EXPECT_EQ(parentPath("a"), "");
}

}  // namespace
}  // namespace velbra::logic::filemanager
