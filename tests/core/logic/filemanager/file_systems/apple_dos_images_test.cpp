// The DOS test images are listed and read as their catalogs say: names, types, sizes, locks,
// file bodies and free space, from sector images, 2IMG files and decoded bit-level images.

#include <cstring>

#include <gtest/gtest.h>

#include "disk/disk_test_support.hpp"
#include "disk/dos_catalogs.hpp"
#include "logic/filemanager/apple_dos_file_system.hpp"
#include "logic/filemanager/sector_image.hpp"
#include "logic/filemanager/text_helpers.hpp"
#include "testdata.hpp"

namespace velbra::logic::filemanager {
namespace {

using testsupport::DosCatalogRow;

enum class Source { kSectors, kNibble, kWoz };

struct DosImage {
  const char* file;
  Source source;
  int kind;  // AppleFormatMatch kind
  bool prodosOrder;
  int tracks;
  const std::vector<DosCatalogRow>* catalog;
  std::uint64_t freeSectors;
};

std::string typeTextOf(char letter) {
  switch (letter) {
    case 'T':
      return "文本";
    case 'I':
      return "整数 BASIC";
    case 'A':
      return "Applesoft";
    case 'B':
      return "二进制";
    default:
      return "?";
  }
}

std::string typeExtension(char letter) {
  switch (letter) {
    case 'T':
      return ".TXT";
    case 'I':
      return ".INT";
    case 'A':
      return ".BAS";
    case 'B':
      return ".BIN";
    default:
      return ".DAT";
  }
}

void PrintTo(const DosImage& d, std::ostream* os) {
  *os << d.file;
}

class RealDosImages : public ::testing::TestWithParam<DosImage> {};

TEST_P(RealDosImages, CatalogFilesAndSpace) {
  const DosImage& p = GetParam();
  const auto path = testsupport::testdataPath(std::string("disks/") + p.file);
  VELBRA_REQUIRE_DATA(path);
  std::vector<std::uint8_t> image = testsupport::readFileBytes(path);
  const bool dos32 = p.kind == AppleFormatMatch::kDos32;
  std::uint64_t offset = 0;
  if (p.source == Source::kSectors) {
    offset = unwrapSectorImage(image).offset;
  } else {
    const auto layout =
        dos32 ? diskimage::apple13SectorLayout() : diskimage::apple16SectorLayout(35, false);
    const std::size_t nibOffset =
        std::memcmp(image.data(), "2IMG", 4) == 0 ? unwrapSectorImage(image).offset : 0;
    const auto tracks = p.source == Source::kWoz ? testsupport::wozTracks(image, 35)
                                                 : testsupport::nibTracks(image, nibOffset);
    image = testsupport::sectorsFromTracks(layout, tracks, dos32);
  }
  const std::vector<std::uint8_t> before = image;
  AppleDosFileSystem fs(image, AppleFormatMatch{p.kind, p.prodosOrder ? 1 : 0, p.tracks, offset},
                        true);
  EXPECT_EQ(fs.info().format, dos32 ? "appledos32" : "appledos33");
  EXPECT_EQ(fs.info().sectorsPerTrack, dos32 ? 13 : 16);
  EXPECT_EQ(fs.info().writable, !dos32);

  const auto entries = fs.list({});
  ASSERT_EQ(entries.size(), p.catalog->size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DosCatalogRow& row = (*p.catalog)[i];
    SCOPED_TRACE(std::string("entry ") + std::to_string(i) + " " + row.name);
    EXPECT_EQ(entries[i].name, row.name);
    EXPECT_EQ(entries[i].type, typeTextOf(row.type));
    EXPECT_EQ(entries[i].locked, row.locked);
    EXPECT_EQ(entries[i].size, row.sectors * 256u);
    EXPECT_TRUE(entries[i].sizeIsAllocated);
    EXPECT_FALSE(entries[i].directory);
    EXPECT_EQ(entries[i].modified, "");

    // Every entry reads by its name as listed, "CASE TEST" and "case test" each their own.
    const auto content = fs.readFile({row.name});
    EXPECT_EQ(content.name, std::string(row.name) + typeExtension(row.type));
    std::vector<std::uint8_t> body;
    if (row.type == 'T') {
      const auto zero = std::find(content.bytes.begin(), content.bytes.end(), 0);
      body.assign(content.bytes.begin(), zero);
      EXPECT_EQ(body.size(), row.length);
    } else {
      const std::size_t header = row.type == 'B' ? 4 : 2;
      ASSERT_EQ(content.bytes.size(), header + row.length);
      body.assign(content.bytes.begin() + header, content.bytes.end());
    }
    EXPECT_EQ(testsupport::sha16(body), row.bodySha16);
  }
  const auto space = fs.space();
  EXPECT_EQ(space.capacity, static_cast<std::uint64_t>(p.tracks) * (dos32 ? 13 : 16) * 256);
  EXPECT_EQ(space.free, p.freeSectors * 256);
  EXPECT_EQ(image, before) << "reading changed the image";
}

INSTANTIATE_TEST_SUITE_P(
    Disks, RealDosImages,
    ::testing::Values(
        DosImage{"dos33/simple-sparse.do", Source::kSectors, 1, false, 35,
                 &testsupport::kSimpleSparse, 327},
        DosImage{"dos33/dos-forty.do", Source::kSectors, 1, false, 40, &testsupport::kDosForty,
                 574},
        DosImage{"dos33/new-init.do", Source::kSectors, 1, false, 35, &testsupport::kNewInit, 494},
        DosImage{"2mg/dos33-disk.2mg", Source::kSectors, 1, false, 35, &testsupport::kNewInit, 494},
        DosImage{"dos33/system-master-1983.po", Source::kSectors, 1, true, 35,
                 &testsupport::kSystemMaster33, 283},
        DosImage{"woz/dos33master_1.woz", Source::kWoz, 1, false, 35, &testsupport::kSystemMaster33,
                 283},
        DosImage{"woz/dos33master_2.woz", Source::kWoz, 1, false, 35, &testsupport::kSystemMaster33,
                 283},
        DosImage{"dos32/3.2.1-master.d13", Source::kSectors, 2, false, 35, &testsupport::kMaster321,
                 3},
        DosImage{"nib/dos321-master.nib", Source::kNibble, 2, false, 35, &testsupport::kMaster321,
                 3},
        DosImage{"2mg/dos32-nib-disk.2mg", Source::kNibble, 2, false, 35, &testsupport::kMaster321,
                 3},
        DosImage{"woz/dos32master_2.woz", Source::kWoz, 2, false, 35, &testsupport::kMaster32, 3},
        DosImage{"nib/aw-init.nib", Source::kNibble, 2, false, 35, &testsupport::kAwInit, 401}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(RealDosImages, BlankDos32DiskHasNoFiles) {
  const auto path = testsupport::testdataPath("disks/dos32/3.2-blank.d13");
  VELBRA_REQUIRE_DATA(path);
  auto image = testsupport::readFileBytes(path);
  AppleDosFileSystem fs(image, AppleFormatMatch{2, 0, 35, 0}, true);
  EXPECT_TRUE(fs.list({}).empty());
  EXPECT_EQ(fs.space(), (DiskSpace{116480, 403 * 256}));
}

TEST(RealDosImages, Dos32IsReadOnlyAndHasNoFolders) {
  const auto path = testsupport::testdataPath("disks/dos32/3.2.1-master.d13");
  VELBRA_REQUIRE_DATA(path);
  auto image = testsupport::readFileBytes(path);
  const auto before = image;
  AppleDosFileSystem fs(image, AppleFormatMatch{2, 0, 35, 0}, true);
  using testsupport::raisesCoreError;
  EXPECT_TRUE(raisesCoreError([&] { fs.rename({"HELLO"}, "HI"); }, "filemanager.readOnly",
                              "这个镜像是只读的"));
  EXPECT_TRUE(raisesCoreError([&] { fs.remove({"HELLO"}); }, "filemanager.readOnly"));
  const std::uint8_t byte = 1;
  EXPECT_TRUE(raisesCoreError(
      [&] {
        fs.writeFile({}, "A.TXT", {&byte, 1});
      },
      "filemanager.readOnly"));
  EXPECT_TRUE(raisesCoreError([&] { fs.move({"HELLO"}, {"X"}); }, "filemanager.unsupported",
                              "Apple DOS 3.2 磁盘没有文件夹，不能移动文件"));
  EXPECT_TRUE(raisesCoreError([&] { fs.createFolder({}, "X"); }, "filemanager.unsupported",
                              "Apple DOS 3.2 磁盘不能新建文件夹"));
  EXPECT_TRUE(raisesCoreError([&] { fs.list({"X"}); }, "filemanager.entryNotFound",
                              "Apple DOS 3.2 磁盘没有文件夹"));
  EXPECT_EQ(image, before);
}

TEST(RealDosImages, DeletedFileLeavesTheImageConsistentWithItsMap) {
  const auto path = testsupport::testdataPath("disks/dos33/simple-sparse.do");
  VELBRA_REQUIRE_DATA(path);
  auto image = testsupport::readFileBytes(path);
  AppleDosFileSystem fs(image, AppleFormatMatch{1, 0, 35, 0}, true);
  fs.remove({"BIG BIN"});
  EXPECT_EQ(fs.space().free, (327u + 33u) * 256);
  EXPECT_EQ(fs.list({}).size(), 15u);
  // The change is in the image bytes: a fresh file system over them agrees.
  AppleDosFileSystem again(image, AppleFormatMatch{1, 0, 35, 0}, true);
  EXPECT_EQ(again.space().free, (327u + 33u) * 256);
  EXPECT_TRUE(testsupport::raisesCoreError([&] { again.readFile({"BIG BIN"}); },
                                           "filemanager.entryNotFound", "找不到 BIG BIN"));
}

TEST(RealDosImages, ProdosOrderImageIsWrittenBackInItsOrder) {
  const auto path = testsupport::testdataPath("disks/dos33/system-master-1983.po");
  VELBRA_REQUIRE_DATA(path);
  auto image = testsupport::readFileBytes(path);
  AppleDosFileSystem fs(image, AppleFormatMatch{1, 1, 35, 0}, true);
  const std::vector<std::uint8_t> text = {'H', 'I', 0x8D};
  fs.writeFile({}, "NOTE.TXT", text);
  AppleDosFileSystem again(image, AppleFormatMatch{1, 1, 35, 0}, true);
  EXPECT_EQ(again.readFile({"NOTE"}).bytes, text);
  EXPECT_EQ(again.list({}).size(), 20u);
  EXPECT_EQ(probeSectorOrder(image), 2);
}

}  // namespace
}  // namespace velbra::logic::filemanager
