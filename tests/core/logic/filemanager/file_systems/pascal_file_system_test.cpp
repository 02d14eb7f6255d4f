// Apple Pascal: the real system disk and hand-built directories for the entry rules.

#include <cstring>

#include <gtest/gtest.h>

#include "disk/disk_test_support.hpp"
#include "logic/filemanager/pascal_file_system.hpp"
#include "testdata.hpp"

namespace velbra::logic::filemanager {
namespace {

using contracts::filemanager::AppleFormatMatch;
using contracts::filemanager::DiskSpace;
using testsupport::raisesCoreError;

TEST(RealPascalImage, ListReadAndSpace) {
  const auto path = testsupport::testdataPath("disks/pascal/Apple Pascal1.po");
  VELBRA_REQUIRE_DATA(path);
  const auto image = testsupport::readFileBytes(path);
  PascalFileSystem fs(image, AppleFormatMatch{4, 1, 35, 0});
  EXPECT_EQ(fs.info().format, "pascal");
  EXPECT_EQ(fs.info().sectorsPerTrack, 0);
  struct Row {
    const char* name;
    const char* type;
    std::uint64_t size;
    const char* date;
    const char* sha16;
  };
  const Row rows[] = {{"SYSTEM.APPLE", "DATA", 16384, "1980-11-09", "2443c23e7538ebfc"},
                      {"SYSTEM.PASCAL", "CODE", 20992, "1980-09-22", "ef890517c1eb403c"},
                      {"SYSTEM.MISCINFO", "DATA", 512, "1979-05-04", "fee9d6254e08d566"},
                      {"SYSTEM.EDITOR", "CODE", 24064, "1980-09-24", "9411605ccb1866b9"},
                      {"SYSTEM.FILER", "CODE", 14336, "1980-09-18", "1c86d54b19a86f40"},
                      {"SYSTEM.LIBRARY", "DATA", 17408, "1980-09-19", "e3996bf923db8a59"},
                      {"SYSTEM.CHARSET", "DATA", 1024, "1979-06-14", "dda9a82dd2d17f72"},
                      {"SYSTEM.SYNTAX", "DATA", 7168, "1980-08-01", "19f45a3215f5abe3"}};
  const auto entries = fs.list({});
  ASSERT_EQ(entries.size(), std::size(rows));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(entries[i].name, rows[i].name);
    EXPECT_EQ(entries[i].type, rows[i].type);
    EXPECT_EQ(entries[i].size, rows[i].size);
    EXPECT_EQ(entries[i].modified, rows[i].date);
    EXPECT_FALSE(entries[i].locked);
    const auto content = fs.readFile({rows[i].name});
    EXPECT_EQ(content.name, rows[i].name);
    EXPECT_EQ(testsupport::sha16(content.bytes), rows[i].sha16);
  }
  EXPECT_EQ(fs.space(), (DiskSpace{140288, 75 * 512}));
}

// A 280-block volume in block order with a hand-made directory.
class PascalFixture : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(143360, 0);

  PascalFixture() { header(280, 0); }
  std::uint8_t* dir() { return image.data() + 1024; }
  void put16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
  }
  void header(unsigned blocks, unsigned files) {
    put16(dir() + 2, 6);
    dir()[6] = 5;
    std::memcpy(dir() + 7, "BLANK", 5);
    put16(dir() + 14, blocks);
    put16(dir() + 16, files);
  }
  void file(unsigned k, unsigned first, unsigned next, unsigned kind, const std::string& name,
            unsigned lastBytes, unsigned date, unsigned nameLength = 0) {
    std::uint8_t* e = dir() + 26 * k;
    put16(e, first);
    put16(e + 2, next);
    e[4] = static_cast<std::uint8_t>(kind);
    e[6] = static_cast<std::uint8_t>(nameLength ? nameLength : name.size());
    std::memcpy(e + 7, name.data(), std::min<std::size_t>(name.size(), 15));
    put16(e + 22, lastBytes);
    put16(e + 24, date);
  }
  PascalFileSystem fs() const { return PascalFileSystem(image, AppleFormatMatch{4, 1, 35, 0}); }
};

TEST_F(PascalFixture, SizesFollowTheBytesInTheLastBlock) {
  header(280, 3);
  file(1, 10, 14, 5, "A", 100, 0);
  file(2, 14, 18, 5, "B", 0, 0);
  file(3, 18, 22, 5, "C", 512, 0);
  image[10 * 512] = 0x42;
  image[13 * 512 + 99] = 0x43;
  auto disk = fs();
  const auto entries = disk.list({});
  EXPECT_EQ(entries[0].size, 1636u);
  EXPECT_EQ(entries[1].size, 2048u);
  EXPECT_EQ(entries[2].size, 2048u);
  const auto bytes = disk.readFile({"a"}).bytes;
  ASSERT_EQ(bytes.size(), 1636u);
  EXPECT_EQ(bytes.front(), 0x42);
  EXPECT_EQ(bytes.back(), 0x43);
  EXPECT_EQ(disk.space(), (DiskSpace{274 * 512, (274 - 12) * 512}));
}

TEST_F(PascalFixture, DatesKindsAndNames) {
  header(280, 5);
  file(1, 6, 7, 3, "TEXTFILE", 512, 0xACF3);
  file(2, 7, 8, 2, "CODEFILE", 512, 0x0A1C);
  file(3, 8, 9, 8, "SECURE", 512, 0xAC00 | 0xF0);      // month 0
  file(4, 9, 10, 12, "ODD", 512, 0xAC00 | 0xF0 | 13);  // month 13
  file(5, 10, 11, 0x45, "ABCDEFGHIJKLMNOPQRST", 512, 0, 20);
  const auto entries = fs().list({});
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].modified, "1986-03-15");
  EXPECT_EQ(entries[0].type, "TEXT");
  EXPECT_EQ(entries[1].modified, "2005-12-01");
  EXPECT_EQ(entries[1].type, "CODE");
  EXPECT_EQ(entries[2].modified, "");
  EXPECT_EQ(entries[2].type, "SEC");
  EXPECT_TRUE(entries[2].locked);
  EXPECT_EQ(entries[3].modified, "");
  EXPECT_EQ(entries[3].type, "$0C");
  EXPECT_EQ(entries[4].name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(entries[4].type, "DATA");  // status bits above the kind are ignored
}

TEST_F(PascalFixture, EntryStraddlingBlocksTwoAndThreeIsReadWhole) {
  header(280, 19);
  for (unsigned k = 1; k <= 19; ++k)
    file(k, 5 + k + 1, 5 + k + 2, 5, "F" + std::to_string(k), 512, 0);
  const auto entries = fs().list({});
  ASSERT_EQ(entries.size(), 19u);
  EXPECT_EQ(entries[18].name, "F19");  // bytes 494-519 of the directory
  EXPECT_EQ(entries[18].size, 512u);
}

TEST_F(PascalFixture, BadEntriesAndCountsAreCorrupt) {
  const std::string badBlock = "磁盘的块号超出范围，文件系统已损坏";
  header(280, 1);
  file(1, 4, 8, 5, "LOW", 512, 0);
  auto low = fs();
  EXPECT_TRUE(raisesCoreError([&] { low.list({}); }, "filemanager.corrupt", badBlock));
  EXPECT_TRUE(raisesCoreError([&] { low.space(); }, "filemanager.corrupt", badBlock));
  file(1, 270, 281, 5, "HIGH", 512, 0);
  EXPECT_TRUE(raisesCoreError([&] { fs().readFile({"HIGH"}); }, "filemanager.corrupt", badBlock));
  file(1, 20, 20, 5, "EMPTY", 512, 0);
  EXPECT_TRUE(raisesCoreError([&] { fs().list({}); }, "filemanager.corrupt", badBlock));

  header(280, 78);
  EXPECT_TRUE(raisesCoreError([&] { fs().list({}); }, "filemanager.corrupt",
                              "磁盘的目录超出范围，文件系统已损坏"));
  header(280, 77);
  for (unsigned k = 1; k <= 77; ++k) file(k, 6 + k, 7 + k, 5, "F" + std::to_string(k), 512, 0);
  EXPECT_EQ(fs().list({}).size(), 77u);

  header(2, 0);
  EXPECT_TRUE(raisesCoreError([&] { fs().list({}); }, "filemanager.corrupt", badBlock));
}

TEST_F(PascalFixture, PathsAndChanges) {
  header(280, 1);
  file(1, 6, 7, 5, "ONE", 512, 0);
  auto disk = fs();
  EXPECT_TRUE(raisesCoreError([&] { disk.list({"X"}); }, "filemanager.entryNotFound",
                              "Apple Pascal 磁盘没有文件夹"));
  EXPECT_TRUE(
      raisesCoreError([&] { disk.readFile({"TWO"}); }, "filemanager.entryNotFound", "找不到 TWO"));
  EXPECT_TRUE(raisesCoreError([&] { disk.remove({}); }, "filemanager.readOnly",
                              "Apple Pascal 的镜像目前只能查看，不能修改"));
  EXPECT_TRUE(raisesCoreError([&] { disk.createFolder({}, "X"); }, "filemanager.unsupported",
                              "Apple Pascal 磁盘不能新建文件夹"));
  EXPECT_TRUE(raisesCoreError([&] { disk.move({"ONE"}, {}); }, "filemanager.unsupported",
                              "Apple Pascal 磁盘没有文件夹，不能移动文件"));
}

}  // namespace
}  // namespace velbra::logic::filemanager
