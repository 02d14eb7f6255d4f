// Pyramid DOS: the formatted blank disk, recognition, and hand-built catalogs and lists.

#include <cstring>

#include <gtest/gtest.h>

#include "disk/disk_test_support.hpp"
#include "logic/diskimage/floppy_codec.hpp"
#include "logic/filemanager/pyramid_file_system.hpp"

namespace velbra::logic::filemanager {
namespace {

using contracts::filemanager::DiskSpace;
using testsupport::raisesCoreError;

class PyramidFixture : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(143360, 0);

  PyramidFixture() { PyramidFileSystem::formatDisk(image); }
  std::uint8_t* sector(int t, int s) { return image.data() + t * 3584 + s * 256; }
  std::uint8_t* entry(int catalogSector, int k) { return sector(17, catalogSector) + 11 + 35 * k; }
  void setEntry(std::uint8_t* e, int listTrack, int listSector, std::uint8_t type,
                const std::string& name, unsigned sectors) {
    e[0] = static_cast<std::uint8_t>(listTrack);
    e[1] = static_cast<std::uint8_t>(listSector);
    e[2] = type;
    for (int i = 0; i < 30; ++i)
      e[3 + i] =
          static_cast<std::uint8_t>((i < static_cast<int>(name.size()) ? name[i] : ' ') | 0x80);
    e[33] = static_cast<std::uint8_t>(sectors);
    e[34] = static_cast<std::uint8_t>(sectors >> 8);
  }
  // A list at (t, s) naming the given data sectors from file sector `first` on.
  void setList(int t, int s, unsigned first, std::initializer_list<std::pair<int, int>> pairs,
               int nextT = 0, int nextS = 0) {
    std::uint8_t* l = sector(t, s);
    l[1] = static_cast<std::uint8_t>(nextT);
    l[2] = static_cast<std::uint8_t>(nextS);
    l[5] = static_cast<std::uint8_t>(first);
    l[6] = static_cast<std::uint8_t>(first >> 8);
    int j = 0;
    for (auto [pt, ps] : pairs) {
      l[12 + 2 * j] = static_cast<std::uint8_t>(pt);
      l[13 + 2 * j] = static_cast<std::uint8_t>(ps);
      ++j;
    }
  }
  std::unique_ptr<PyramidFileSystem> fs() const { return PyramidFileSystem::open(image); }
};

TEST_F(PyramidFixture, FormattedDiskIsEmptyWith532FreeSectors) {
  auto disk = fs();
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->info().format, "pyramid");
  EXPECT_EQ(disk->info().formatName, "金字塔 DOS");
  EXPECT_EQ(disk->info().sectorsPerTrack, 14);
  EXPECT_TRUE(disk->list({}).empty());
  EXPECT_EQ(disk->space(), (DiskSpace{143360, 136192}));
  const std::uint8_t* vtoc = sector(17, 0);
  EXPECT_EQ(vtoc[2], 13);
  EXPECT_EQ(vtoc[0x35], 16);
  EXPECT_EQ(vtoc[0x38 + 4 * 1], 0x3F);
  EXPECT_EQ(vtoc[0x38 + 4 * 17], 0);
  EXPECT_EQ(sector(17, 13)[2], 12);
  EXPECT_EQ(sector(17, 1)[1], 0);
}

TEST_F(PyramidFixture, OnlyPyramidVtocsOfTheRightSizeOpen) {
  EXPECT_TRUE(fs());
  auto longer = image;
  longer.push_back(0);
  EXPECT_FALSE(PyramidFileSystem::open(longer));
  sector(17, 0)[0x34] = 35;
  EXPECT_FALSE(fs());
}

TEST_F(PyramidFixture, LengthsByType) {
  setEntry(entry(13, 0), 20, 0, 0x84, "PROG", 4);
  setList(20, 0, 0, {{20, 1}, {20, 2}, {20, 3}});
  sector(20, 1)[2] = 300 & 0xFF;
  sector(20, 1)[3] = 300 >> 8;
  setEntry(entry(13, 1), 21, 0, 0x02, "BASIC", 3);
  setList(21, 0, 0, {{21, 1}, {21, 2}});
  sector(21, 1)[0] = 1000 & 0xFF;
  sector(21, 1)[1] = 1000 >> 8;
  setEntry(entry(13, 2), 22, 0, 0x00, "TEXT", 3);
  setList(22, 0, 0, {{22, 1}, {22, 2}});
  std::memset(sector(22, 1), 'x', 256);
  std::memset(sector(22, 2), 'y', 156);
  setEntry(entry(13, 3), 23, 0, 0x10, "RELOC", 2);
  setList(23, 0, 0, {{23, 1}});

  auto disk = fs();
  const auto entries = disk->list({});
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].type, "二进制");
  EXPECT_TRUE(entries[0].locked);
  EXPECT_EQ(entries[0].size, 4u * 256);
  EXPECT_TRUE(entries[0].sizeIsAllocated);
  EXPECT_EQ(entries[3].type, "可重定位");

  const auto prog = disk->readFile({"prog"});
  EXPECT_EQ(prog.bytes.size(), 304u);
  EXPECT_EQ(prog.name, "PROG.BIN");
  EXPECT_EQ(disk->readFile({"BASIC"}).bytes.size(), 512u);
  const auto text = disk->readFile({"TEXT"});
  EXPECT_EQ(text.bytes.size(), 412u);
  EXPECT_EQ(text.name, "TEXT.TXT");
  EXPECT_EQ(disk->readFile({"RELOC"}).name, "RELOC.DAT");
}

TEST_F(PyramidFixture, ListOffsetsPlacePairsAndGapsReadAsZeros) {
  setEntry(entry(13, 0), 20, 0, 0x05, "SPARSE", 3);
  setList(20, 0, 0, {{20, 1}}, 20, 2);
  setList(20, 2, 122, {{20, 3}});
  std::memset(sector(20, 1), 1, 256);
  std::memset(sector(20, 3), 3, 256);
  const auto bytes = fs()->readFile({"SPARSE"}).bytes;
  ASSERT_EQ(bytes.size(), 123u * 256);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[256], 0);
  EXPECT_EQ(bytes[122 * 256], 3);
}

TEST_F(PyramidFixture, DeletedEntriesAreSkippedAndAZeroEntryEndsTheCatalog) {
  setEntry(entry(13, 0), 0xFF, 0, 0x00, "GONE", 1);
  setEntry(entry(13, 1), 20, 0, 0x00, "KEPT", 1);
  setEntry(entry(12, 0), 21, 0, 0x00, "LATER",
           1);  // the zero entry 13/2 ends the catalog before it
  const auto entries = fs()->list({});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "KEPT");
}

TEST_F(PyramidFixture, LoopingChainsAreCorrupt) {
  const std::string message = "磁盘的扇区链绕成了环，文件系统已损坏";
  for (int k = 0; k < 7; ++k) setEntry(entry(13, k), 20, 0, 0x00, "F" + std::to_string(k), 1);
  sector(17, 13)[1] = 17;
  sector(17, 13)[2] = 13;  // links to itself
  EXPECT_TRUE(raisesCoreError([&] { fs()->list({}); }, "filemanager.corrupt", message));

  sector(17, 13)[1] = 0;
  setList(20, 0, 0, {{20, 1}}, 20, 0);  // a list that links to itself
  EXPECT_TRUE(raisesCoreError([&] { fs()->readFile({"F0"}); }, "filemanager.corrupt", message));
  setList(20, 0, 0x7A, {{20, 1}});  // the first list claims the place of the second
  EXPECT_TRUE(raisesCoreError([&] { fs()->readFile({"F0"}); }, "filemanager.corrupt",
                              "磁道扇区表的文件位置超出范围，文件系统已损坏"));
}

TEST_F(PyramidFixture, OutOfRangeLinksAreCorrupt) {
  const std::string message = "磁盘的磁道扇区号超出范围，文件系统已损坏";
  setEntry(entry(13, 0), 20, 0, 0x04, "BAD", 2);
  setList(20, 0, 0, {{20, 14}});
  EXPECT_TRUE(raisesCoreError([&] { fs()->readFile({"BAD"}); }, "filemanager.corrupt", message));
  setList(20, 0, 0, {{40, 1}});
  EXPECT_TRUE(raisesCoreError([&] { fs()->readFile({"BAD"}); }, "filemanager.corrupt", message));
  setEntry(entry(13, 0), 41, 0, 0x04, "BAD", 2);
  EXPECT_TRUE(raisesCoreError([&] { fs()->readFile({"BAD"}); }, "filemanager.corrupt", message));
  sector(17, 0)[2] = 14;
  EXPECT_TRUE(raisesCoreError([&] { fs()->list({}); }, "filemanager.corrupt", message));
}

TEST_F(PyramidFixture, PathsAndChanges) {
  auto disk = fs();
  EXPECT_TRUE(raisesCoreError([&] { disk->list({"A"}); }, "filemanager.entryNotFound",
                              "金字塔 DOS 磁盘没有文件夹"));
  EXPECT_TRUE(
      raisesCoreError([&] { disk->readFile({}); }, "filemanager.entryNotFound", "找不到 条目"));
  EXPECT_TRUE(raisesCoreError([&] { disk->writeFile({}, "A.TXT", {}); }, "filemanager.readOnly",
                              "金字塔 DOS 的镜像目前只能查看，不能修改"));
  EXPECT_TRUE(raisesCoreError([&] { disk->createFolder({}, "A"); }, "filemanager.unsupported",
                              "金字塔 DOS 磁盘不能新建文件夹"));
  EXPECT_TRUE(raisesCoreError([&] { disk->move({"A"}, {}); }, "filemanager.unsupported",
                              "金字塔 DOS 磁盘没有文件夹，不能移动文件"));
}

TEST_F(PyramidFixture, DiskSurvivesTheBitstreamRoundTrip) {
  setEntry(entry(13, 0), 20, 0, 0x00, "NOTE", 2);
  setList(20, 0, 0, {{20, 1}});
  std::memcpy(sector(20, 1), "PYRAMID", 7);
  const auto layout = diskimage::pyramidLayout(image);
  ASSERT_TRUE(layout);
  std::vector<diskimage::Bitstream> tracks;
  for (int t = 0; t < 40; ++t) {
    tracks.push_back(diskimage::encodeTrack(
        *layout, t, std::span<const std::uint8_t>(image).subspan(t * 3584, 3584)));
  }
  const auto back = testsupport::sectorsFromTracks(*layout, tracks, false);
  ASSERT_EQ(back, image);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(
                            PyramidFileSystem::open(back)->readFile({"NOTE"}).bytes.data()),
                        7),
            "PYRAMID");
}

}  // namespace
}  // namespace velbra::logic::filemanager
