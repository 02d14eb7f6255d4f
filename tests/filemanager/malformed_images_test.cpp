// Damaged DOS disks: out-of-range links, loops and truncated images give the corrupt error or
// end quietly, and never change the image.

#include <gtest/gtest.h>

#include "disk/disk_test_support.hpp"
#include "logic/filemanager/apple_dos_file_system.hpp"
#include "logic/filemanager/sector_image.hpp"

namespace velbra::logic::filemanager {
namespace {

using testsupport::raisesCoreError;

const std::string kBadLink = "磁盘的磁道扇区号超出范围，文件系统已损坏";

class DamagedDos : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(143360, 0);

  DamagedDos() {
    AppleDosFileSystem::formatDisk(image, 35);
    AppleDosFileSystem fs(image, AppleFormatMatch{1, 0, 35, 0}, true);
    fs.writeFile({}, "A.TXT", std::vector<std::uint8_t>(600, 'a'));  // list T18 S15, data S14-S12
    fs.writeFile({}, "B.TXT", std::vector<std::uint8_t>(10, 'b'));   // list T18 S11
  }
  std::uint8_t* sector(int t, int s) { return image.data() + t * 4096 + s * 256; }
  AppleDosFileSystem fs() { return AppleDosFileSystem(image, AppleFormatMatch{1, 0, 35, 0}, true); }
};

TEST_F(DamagedDos, CatalogPointingOffTheDiskIsCorrupt) {
  sector(17, 0)[1] = 200;
  auto disk = fs();
  const auto before = image;
  EXPECT_TRUE(raisesCoreError([&] { disk.list({}); }, "filemanager.corrupt", kBadLink));
  EXPECT_TRUE(raisesCoreError([&] { disk.readFile({"A"}); }, "filemanager.corrupt", kBadLink));
  EXPECT_TRUE(raisesCoreError([&] { disk.writeFile({}, "C.TXT", std::vector<std::uint8_t>(3, 1)); },
                              "filemanager.corrupt", kBadLink));
  EXPECT_EQ(image, before);
  sector(17, 0)[1] = 17;
  sector(17, 0)[2] = 16;  // sector past the track
  EXPECT_TRUE(raisesCoreError([&] { fs().list({}); }, "filemanager.corrupt", kBadLink));
}

TEST_F(DamagedDos, CatalogLoopEndsAfterAThousandSectors) {
  for (int k = 2; k < 7; ++k)
    sector(17, 15)[0x0B + 35 * k] = 0xFF;  // no never-used entry ends the walk
  sector(17, 15)[1] = 17;
  sector(17, 15)[2] = 15;
  auto disk = fs();
  EXPECT_EQ(disk.list({}).size(), 2000u);
  EXPECT_EQ(disk.readFile({"B"}).bytes.size(), 10u);
}

TEST_F(DamagedDos, ListLoopsEndAndListsOffTheDiskAreCorrupt) {
  sector(18, 15)[1] = 18;
  sector(18, 15)[2] = 15;  // A's list links to itself
  EXPECT_EQ(fs().readFile({"A"}).bytes.size(), 600u);

  sector(18, 15)[1] = 35;  // the next list lies past the last track
  auto disk = fs();
  const auto before = image;
  EXPECT_TRUE(raisesCoreError([&] { disk.readFile({"A"}); }, "filemanager.corrupt", kBadLink));
  EXPECT_TRUE(raisesCoreError([&] { disk.remove({"A"}); }, "filemanager.corrupt", kBadLink));
  EXPECT_EQ(image, before);
  EXPECT_EQ(disk.readFile({"B"}).bytes.size(), 10u);
}

TEST_F(DamagedDos, DataPairOffTheDiskFailsReadButRemoveFreesTheRest) {
  sector(18, 15)[0x0C + 2] = 99;  // second data pair: track 99
  auto disk = fs();
  EXPECT_TRUE(raisesCoreError([&] { disk.readFile({"A"}); }, "filemanager.corrupt", kBadLink));
  const auto freeBefore = disk.space().free;
  disk.remove({"A"});
  EXPECT_EQ(disk.space().free, freeBefore + 3 * 256);  // the list and two good data sectors
}

TEST_F(DamagedDos, HoleInAListReadsAsZeros) {
  sector(18, 15)[0x0C] = 0;
  sector(18, 15)[0x0D] = 0;  // first data sector becomes a hole
  auto disk = fs();
  const auto bytes = disk.readFile({"A"}).bytes;
  ASSERT_EQ(bytes.size(), 600u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[256], 'a');
}

TEST(DamagedDosGeometry, TooFewTracksOrAShortImage) {
  std::vector<std::uint8_t> image(143360, 0);
  AppleDosFileSystem::formatDisk(image, 35);
  AppleDosFileSystem small(image, AppleFormatMatch{1, 0, 17, 0}, true);
  EXPECT_TRUE(raisesCoreError([&] { small.list({}); }, "filemanager.corrupt", kBadLink));
  EXPECT_TRUE(raisesCoreError([&] { small.space(); }, "filemanager.corrupt", kBadLink));

  // A truncated image reads as zeros past its end: nothing to list, nothing raised.
  std::vector<std::uint8_t> cut(image.begin(), image.begin() + 50000);
  AppleDosFileSystem truncated(cut, AppleFormatMatch{1, 0, 35, 0}, true);
  EXPECT_TRUE(truncated.list({}).empty());
  EXPECT_TRUE(
      raisesCoreError([&] { truncated.writeFile({}, "A.TXT", std::vector<std::uint8_t>(1, 1)); },
                      "filemanager.noSpace"));
  EXPECT_EQ(cut.size(), 50000u);

  std::vector<std::uint8_t> empty;
  AppleDosFileSystem none(empty, AppleFormatMatch{1, 0, 35, 0}, true);
  EXPECT_TRUE(none.list({}).empty());
}

TEST(DamagedDos32, SpaceIgnoresSectorsOffTheDisk) {
  std::vector<std::uint8_t> image(116480, 0);
  auto sector = [&](int t, int s) { return image.data() + (t * 13 + s) * 256; };
  sector(17, 0)[1] = 17;
  sector(17, 0)[2] = 12;
  std::uint8_t* e = sector(17, 12) + 0x0B;
  e[0] = 18;
  e[1] = 12;
  e[2] = 0x04;
  for (int i = 0; i < 30; ++i) e[3 + i] = 0xA0;
  e[3] = 'X' | 0x80;
  e[33] = 3;
  sector(18, 12)[0x0C] = 18;
  sector(18, 12)[0x0D] = 11;
  sector(18, 12)[0x0E] = 40;  // off the disk: ignored for space, corrupt for reading
  sector(18, 12)[0x0F] = 1;
  AppleDosFileSystem fs(image, AppleFormatMatch{2, 0, 35, 0}, true);
  EXPECT_EQ(fs.space().free, (455u - 39 - 1 - 1 - 2) * 256);
  EXPECT_TRUE(raisesCoreError([&] { fs.readFile({"X"}); }, "filemanager.corrupt", kBadLink));
}

}  // namespace
}  // namespace velbra::logic::filemanager
