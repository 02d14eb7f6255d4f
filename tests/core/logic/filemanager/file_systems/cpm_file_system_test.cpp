// Apple CP/M: the real disks, and hand-built directories for the extent, user-area and
// attribute rules.

#include <cstring>

#include <gtest/gtest.h>

#include "disk/disk_test_support.hpp"
#include "logic/filemanager/cpm_file_system.hpp"
#include "logic/filemanager/sector_image.hpp"
#include "testdata.hpp"

namespace velbra::logic::filemanager {
namespace {

using contracts::filemanager::AppleFormatMatch;
using contracts::filemanager::DiskSpace;
using testsupport::raisesCoreError;

struct CpmRow {
  const char* name;
  std::uint64_t size;
  bool readOnly;
  const char* sha16;
};

struct CpmImage {
  const char* file;
  bool nibble;
  bool prodosOrder;
  std::vector<CpmRow> files;
  std::uint64_t freeBytes;
};

void PrintTo(const CpmImage& c, std::ostream* os) {
  *os << c.file;
}

class RealCpmImages : public ::testing::TestWithParam<CpmImage> {};

TEST_P(RealCpmImages, ListReadAndSpace) {
  const CpmImage& p = GetParam();
  const auto path = testsupport::testdataPath(std::string("disks/") + p.file);
  VELBRA_REQUIRE_DATA(path);
  auto image = testsupport::readFileBytes(path);
  if (p.nibble) {
    image = testsupport::sectorsFromTracks(diskimage::apple16SectorLayout(35, false),
                                           testsupport::nibTracks(image), false);
  }
  CpmFileSystem fs(image, AppleFormatMatch{5, p.prodosOrder ? 1 : 0, 35, 0});
  EXPECT_EQ(fs.info().format, "cpm");
  EXPECT_EQ(fs.info().formatName, "Apple CP/M");
  EXPECT_FALSE(fs.info().writable);
  const auto entries = fs.list({});
  ASSERT_EQ(entries.size(), p.files.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CpmRow& row = p.files[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(entries[i].name, row.name);
    EXPECT_EQ(entries[i].size, row.size);
    EXPECT_EQ(entries[i].locked, row.readOnly);
    EXPECT_FALSE(entries[i].sizeIsAllocated);
    const auto dot = std::string(row.name).rfind('.');
    EXPECT_EQ(entries[i].type, std::string(row.name).substr(dot + 1));
    const auto content = fs.readFile({row.name});
    EXPECT_EQ(content.bytes.size(), row.size);
    EXPECT_EQ(testsupport::sha16(content.bytes), row.sha16);
  }
  EXPECT_EQ(fs.space(), (DiskSpace{129024, p.freeBytes}));
}

std::vector<CpmRow> userFiles() {
  static const char* const kSha[] = {
      "3aaf80fe9a4627bc", "33f290a16f6a3e86", "553d92399a6918b3", "37c0e7aaefbc10d3",
      "e2fa34e420c23ef7", "6965fabfad4465bc", "967d47b01f39d169", "1c423584e252051c",
      "eb47405589da7ab6", "234483e292896353", "a8330596689bcc65", "ba65d1385c9eedb6",
      "c31da39098e2e8c3", "9a6c26dd1712594c", "09fffc4ab336d7a7", "3e40814f9e8e8130"};
  static std::vector<std::string> names;
  names.clear();
  for (int u = 0; u < 16; ++u) {
    names.push_back((u == 0 ? std::string() : std::to_string(u) + ":") + "USER" +
                    std::to_string(u) + ".TXT");
  }
  std::vector<CpmRow> rows;
  for (int u = 0; u < 16; ++u) rows.push_back({names[u].c_str(), 128, false, kSha[u]});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Disks, RealCpmImages,
    ::testing::Values(CpmImage{"cpm/cpm-users.po", false, true, userFiles(), 112640},
                      CpmImage{"cpm/blank-cpm.do", false, false, {}, 129024},
                      CpmImage{"cpm/maptest.do",
                               false,
                               false,
                               {{"CPM3.SYS", 17152, false, "50c6826cffedc9d3"},
                                {"MAPTEST.COM", 768, false, "1edf439ada3ef546"}},
                               110592},
                      // Its system.trk entry maps the system tracks with blocks 128-139, past the
                      // data area: the disk is still read, those records as zeros.
                      CpmImage{"nib/BlankBootableCPM3.nib",
                               true,
                               false,
                               {{"CPM3.SYS", 17152, false, "fe86a78712c7f0a2"},
                                {"system.trk", 12288, true, "f3cc103136423a57"}},
                               111616}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(RealCpmImages, UserNumberBecomesPartOfTheHostName) {
  const auto path = testsupport::testdataPath("disks/cpm/cpm-users.po");
  VELBRA_REQUIRE_DATA(path);
  const auto image = testsupport::readFileBytes(path);
  CpmFileSystem fs(image, AppleFormatMatch{5, 1, 35, 0});
  const auto content = fs.readFile({"3:user3.txt"});
  EXPECT_EQ(content.name, "3_USER3.TXT");
  EXPECT_EQ(std::string(content.bytes.begin(), content.bytes.begin() + 24),
            "Hello, world!\r\nUser #3\r\n");
}

// A blank 35-track DOS-order CP/M disk with hand-made directory entries.
class CpmFixture : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(143360, 0xE5);

  // Byte offset of record r (0-7) of block a in the DOS-order image (CP/M skew 3s mod 16).
  static std::size_t recordAt(unsigned block, unsigned r) {
    const unsigned track = 3 + block / 4;
    const unsigned physical = (3 * (4 * (block % 4) + r / 2)) % 16;
    return track * 4096 + kPhysicalToDosPosition[physical] * 256 + (r % 2) * 128;
  }
  std::uint8_t* entry(unsigned k) {
    return image.data() + recordAt(k / 32, (k % 32) / 4) + (k % 4) * 32;
  }
  void setEntry(unsigned k, std::uint8_t user, const char* name11, unsigned extent,
                unsigned records, std::initializer_list<std::uint8_t> blocks) {
    std::uint8_t* e = entry(k);
    std::memset(e, 0, 32);
    e[0] = user;
    std::memcpy(e + 1, name11, 11);
    e[12] = static_cast<std::uint8_t>(extent % 32);
    e[14] = static_cast<std::uint8_t>(extent / 32);
    e[15] = static_cast<std::uint8_t>(records);
    std::copy(blocks.begin(), blocks.end(), e + 16);
  }
  void fillRecord(unsigned block, unsigned r, std::uint8_t value) {
    std::memset(image.data() + recordAt(block, r), value, 128);
  }
  CpmFileSystem fs() const { return CpmFileSystem(image, AppleFormatMatch{5, 0, 35, 0}); }
};

TEST_F(CpmFixture, ExtentsInAnyOrderMakeOneFile) {
  setEntry(0, 0, "BIG     DAT", 2, 5, {40});
  setEntry(1, 0, "BIG     DAT", 0, 128, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
  setEntry(2, 0, "BIG     DAT", 1, 128,
           {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33});
  fillRecord(40, 4, 0x77);
  fillRecord(2, 0, 0x11);
  auto disk = fs();
  const auto entries = disk.list({});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, (2u * 128 + 5) * 128);
  const auto bytes = disk.readFile({"big.dat"}).bytes;
  ASSERT_EQ(bytes.size(), 33408u);
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[2 * 16384 + 4 * 128], 0x77);
  EXPECT_EQ(disk.space().free, (126u - 33u) * 1024);
}

TEST_F(CpmFixture, UserAreasNamesAndAttributes) {
  setEntry(0, 0, "PIP     COM", 0, 1, {2});
  setEntry(1, 2, "PIP     COM", 0, 1, {3});
  setEntry(2, 0,
           "\xC1"
           "BC     TXT",
           0, 1, {4});
  setEntry(3, 0, "LOCK    \xC3OM", 0, 1, {5});
  setEntry(4, 0, "NOEXT      ", 0, 0, {});
  setEntry(5, 0x1F, "SKIPPED TXT", 0, 1, {6});
  auto disk = fs();
  const auto entries = disk.list({});
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, "PIP.COM");
  EXPECT_EQ(entries[1].name, "2:PIP.COM");
  EXPECT_EQ(entries[2].name, "ABC.TXT");
  EXPECT_FALSE(entries[2].locked);
  EXPECT_EQ(entries[3].name, "LOCK.COM");
  EXPECT_TRUE(entries[3].locked);
  EXPECT_EQ(entries[4].name, "NOEXT");
  EXPECT_EQ(entries[4].type, "");
  EXPECT_EQ(entries[4].size, 0u);
}

TEST_F(CpmFixture, RecordsInBlockZeroAndBlocksPastTheDiskReadAsZeros) {
  fillRecord(2, 0, 0x55);
  fillRecord(2, 1, 0x66);
  setEntry(0, 0, "HOLE    BIN", 0, 24, {2, 0, 128});
  auto disk = fs();
  const auto bytes = disk.readFile({"HOLE.BIN"}).bytes;
  ASSERT_EQ(bytes.size(), 24u * 128);
  EXPECT_EQ(bytes[0], 0x55);
  EXPECT_EQ(bytes[128], 0x66);
  EXPECT_TRUE(
      std::all_of(bytes.begin() + 1024, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(disk.space().free, 125u * 1024);
}

TEST_F(CpmFixture, InvalidEntriesMakeEveryReadFail) {
  for (auto [offset, value] : {std::pair{0, 0x20}, std::pair{12, 32}, std::pair{15, 129}}) {
    setEntry(0, 0, "OK      TXT", 0, 1, {2});
    entry(0)[offset] = static_cast<std::uint8_t>(value);
    auto disk = fs();
    const std::string message = "磁盘的目录项不合法，文件系统已损坏";
    EXPECT_TRUE(raisesCoreError([&] { disk.list({}); }, "filemanager.corrupt", message)) << offset;
    EXPECT_TRUE(raisesCoreError([&] { disk.space(); }, "filemanager.corrupt", message)) << offset;
    EXPECT_TRUE(raisesCoreError([&] { disk.readFile({"OK.TXT"}); }, "filemanager.corrupt", message))
        << offset;
  }
}

TEST_F(CpmFixture, PathsAndChanges) {
  setEntry(0, 0, "A       TXT", 0, 1, {2});
  auto disk = fs();
  EXPECT_TRUE(raisesCoreError([&] { disk.list({"A"}); }, "filemanager.entryNotFound",
                              "Apple CP/M 磁盘没有文件夹"));
  EXPECT_TRUE(raisesCoreError(
      [&] {
        disk.readFile({"A", "B"});
      },
      "filemanager.entryNotFound", "找不到 B"));
  EXPECT_TRUE(
      raisesCoreError([&] { disk.readFile({}); }, "filemanager.entryNotFound", "找不到 条目"));
  EXPECT_TRUE(raisesCoreError([&] { disk.readFile({"B.TXT"}); }, "filemanager.entryNotFound",
                              "找不到 B.TXT"));
  const std::string readOnly = "Apple CP/M 的镜像目前只能查看，不能修改";
  EXPECT_TRUE(
      raisesCoreError([&] { disk.rename({"NOPE"}, "X"); }, "filemanager.readOnly", readOnly));
  EXPECT_TRUE(raisesCoreError([&] { disk.remove({"A.TXT"}); }, "filemanager.readOnly", readOnly));
  EXPECT_TRUE(
      raisesCoreError([&] { disk.writeFile({}, "X", {}); }, "filemanager.readOnly", readOnly));
  EXPECT_TRUE(raisesCoreError([&] { disk.move({"A.TXT"}, {}); }, "filemanager.unsupported",
                              "Apple CP/M 磁盘没有文件夹，不能移动文件"));
  EXPECT_TRUE(raisesCoreError([&] { disk.createFolder({}, "X"); }, "filemanager.unsupported",
                              "Apple CP/M 磁盘不能新建文件夹"));
}

TEST_F(CpmFixture, BlankDiskHasEveryDataBlockFree) {
  auto disk = fs();
  EXPECT_TRUE(disk.list({}).empty());
  EXPECT_EQ(disk.space(), (DiskSpace{129024, 129024}));
  std::vector<std::uint8_t> forty(163840, 0xE5);
  CpmFileSystem big(forty, AppleFormatMatch{5, 0, 40, 0});
  EXPECT_EQ(big.space(), (DiskSpace{146u * 1024, 146u * 1024}));
}

}  // namespace
}  // namespace velbra::logic::filemanager
