// Real nibble and WOZ images decode to the sectors listed beside them; layouts and WOZ parsing.

#include <cstring>

#include <gtest/gtest.h>

#include "disk/disk_test_support.hpp"
#include "logic/diskimage/floppy_codec.hpp"
#include "logic/filemanager/sector_image.hpp"
#include "testdata.hpp"

namespace velbra::logic::diskimage {
namespace {

using testsupport::readFileBytes;
using testsupport::testdataPath;

struct BitImage {
  const char* file;
  bool woz;
  bool thirteen;
  std::size_t sectors;  // readable sectors
  const char* sha256;   // decoded image, unreadable sectors as zeros
};

void PrintTo(const BitImage& b, std::ostream* os) {
  *os << b.file;
}

class RealBitImages : public ::testing::TestWithParam<BitImage> {};

TEST_P(RealBitImages, DecodeToTheListedSectors) {
  const BitImage& p = GetParam();
  const auto path = testdataPath(std::string("disks/") + p.file);
  VELBRA_REQUIRE_DATA(path);
  const auto file = readFileBytes(path);
  std::size_t offset = 0;
  if (std::memcmp(file.data(), "2IMG", 4) == 0)
    offset = filemanager::unwrapSectorImage(file).offset;
  const auto tracks =
      p.woz ? testsupport::wozTracks(file, 35) : testsupport::nibTracks(file, offset);
  ASSERT_EQ(tracks.size(), 35u);
  const FloppyLayout layout = p.thirteen ? apple13SectorLayout() : apple16SectorLayout(35, false);
  std::size_t readable = 0;
  for (const auto& t : tracks) readable += decodeTrack(layout, t).size();
  EXPECT_EQ(readable, p.sectors);
  EXPECT_EQ(testsupport::sha256Hex(testsupport::sectorsFromTracks(layout, tracks, p.thirteen)),
            p.sha256);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, RealBitImages,
    ::testing::Values(BitImage{"nib/dos321-master.nib", false, true, 455,
                               "cec05ac80038dfab3035c263fc18643597b62146fcff5d3b58264bdb2ab9cbee"},
                      BitImage{"nib/aw-init.nib", false, true, 50,
                               "3b35fbf9ad33ed68abbaaae0129a4d0aae4edf7c1392dd53d05ed95e12813983"},
                      BitImage{"nib/BlankBootableCPM3.nib", false, false, 560,
                               "bd20ad8c295f08215e7688ac98b115b7f95fe4093f8e7382287bb2a8ee08db32"},
                      BitImage{"2mg/dos32-nib-disk.2mg", false, true, 455,
                               "cec05ac80038dfab3035c263fc18643597b62146fcff5d3b58264bdb2ab9cbee"},
                      BitImage{"woz/dos33master_1.woz", true, false, 560,
                               "caca91990b148e20062c887f0301a957b477353fbacf4e4a011f8fb3beab46a9"},
                      BitImage{"woz/dos33master_2.woz", true, false, 560,
                               "caca91990b148e20062c887f0301a957b477353fbacf4e4a011f8fb3beab46a9"},
                      BitImage{"woz/dos32master_2.woz", true, true, 455,
                               "9e6453f6d397ae57f2ff37f4d762e667f96d2637dd88a00ecff4d4d5293449dd"}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(RealBitImages, WozTrackRecordsAndLayout) {
  for (const char* name : {"woz/dos33master_1.woz", "woz/dos33master_2.woz"}) {
    const auto path = testdataPath(std::string("disks/") + name);
    VELBRA_REQUIRE_DATA(path);
    const auto file = readFileBytes(path);
    const auto woz = readWoz(file);
    ASSERT_TRUE(woz) << name;
    int mapped = 0;
    for (int q = 0; q < 160; ++q) mapped += woz->trackMap[q] >= 0 ? 1 : 0;
    EXPECT_EQ(mapped, 104) << name;
    for (int t = 0; t < 35; ++t) {
      ASSERT_GE(woz->trackMap[4 * t], 0) << name << " track " << t;
      EXPECT_EQ(woz->tracks[woz->trackMap[4 * t]].bitCount, 50304u) << name << " track " << t;
    }
    const auto layout = appleLayout(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->kind, FloppyLayout::kWozImage);
    EXPECT_EQ(layout->tracks, 40);
  }
}

TEST(RealBitImages, WozWithoutTracksMapsNothing) {
  const auto path = testdataPath("disks/woz/valid2.woz");
  VELBRA_REQUIRE_DATA(path);
  const auto woz = readWoz(readFileBytes(path));
  ASSERT_TRUE(woz);
  for (int q = 0; q < 160; ++q) EXPECT_EQ(woz->trackMap[q], -1) << "quarter track " << q;
}

TEST(RealBitImages, SectorImagesSurviveEncodingEveryTrack) {
  for (const char* name : {"dos33/simple-sparse.do", "dos33/system-master-1983.po",
                           "dos32/3.2.1-master.d13", "dos33/dos-forty.do", "2mg/prodos-disk.2mg"}) {
    const auto path = testdataPath(std::string("disks/") + name);
    VELBRA_REQUIRE_DATA(path);
    const auto file = readFileBytes(path);
    const auto layout = appleLayout(file);
    ASSERT_TRUE(layout) << name;
    ASSERT_EQ(layout->kind, FloppyLayout::kSectorImage) << name;
    const std::size_t trackBytes = static_cast<std::size_t>(layout->sectorsPerTrack) * 256;
    const auto data = std::span<const std::uint8_t>(file).subspan(layout->dataOffset,
                                                                  trackBytes * layout->tracks);
    std::vector<Bitstream> tracks;
    for (int t = 0; t < layout->tracks; ++t)
      tracks.push_back(encodeTrack(*layout, t, data.subspan(t * trackBytes, trackBytes)));
    const auto back = testsupport::sectorsFromTracks(*layout, tracks, false);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin())) << name;
  }
}

// --- layouts ---------------------------------------------------------------------------------

std::vector<std::uint8_t> twoImgHeader(std::uint32_t format, std::uint32_t flags,
                                       std::uint32_t blocks, std::uint32_t dataLength) {
  std::vector<std::uint8_t> h(64, 0);
  std::memcpy(h.data(), "2IMG", 4);
  std::memcpy(h.data() + 4, "TEST", 4);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  h[8] = 64;
  h[10] = 1;
  put32(12, format);
  put32(16, flags);
  put32(20, blocks);
  put32(24, 64);
  put32(28, dataLength);
  return h;
}

TEST(Layouts, SizesGiveTheirLayouts) {
  const auto plain = appleLayout(std::vector<std::uint8_t>(143360, 0));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->tracks, 35);
  EXPECT_EQ(plain->sectorsPerTrack, 16);
  EXPECT_EQ(plain->trackBits, 51200u);
  EXPECT_EQ(plain->pyramidFormat, 0);

  const auto pyramid = pyramidLayout(std::vector<std::uint8_t>(143360, 0));
  ASSERT_TRUE(pyramid);
  EXPECT_EQ(pyramid->tracks, 40);
  EXPECT_EQ(pyramid->sectorsPerTrack, 14);
  EXPECT_EQ(pyramid->trackBits, 50000u);
  EXPECT_EQ(pyramid->pyramidFormat, 1);
  EXPECT_FALSE(pyramidLayout(std::vector<std::uint8_t>(143361, 0)));
  const auto pyramidNib = pyramidLayout(std::vector<std::uint8_t>(266240, 0xFF));
  ASSERT_TRUE(pyramidNib);
  EXPECT_EQ(pyramidNib->kind, FloppyLayout::kNibbleImage);
  EXPECT_EQ(pyramidNib->trackBits, 50000u);

  const auto d13 = appleLayout(std::vector<std::uint8_t>(116480, 0));
  ASSERT_TRUE(d13);
  EXPECT_EQ(d13->sectorsPerTrack, 13);
  EXPECT_EQ(d13->fiveAndThree, 1);
  EXPECT_EQ(d13->trackBits, 50000u);

  const auto nib40 = appleLayout(std::vector<std::uint8_t>(266240, 0xFF));
  ASSERT_TRUE(nib40);
  EXPECT_EQ(nib40->kind, FloppyLayout::kNibbleImage);
  EXPECT_EQ(nib40->tracks, 40);

  const auto forty = appleLayout(std::vector<std::uint8_t>(163840, 0));
  ASSERT_TRUE(forty);
  EXPECT_EQ(forty->tracks, 40);
  EXPECT_FALSE(appleLayout(std::vector<std::uint8_t>(151000, 0)));
  EXPECT_FALSE(appleLayout(std::vector<std::uint8_t>(100, 0)));
}

TEST(Layouts, ThirteenSectorNibbleImageGetsLongerTracks) {
  std::vector<std::uint8_t> nib(232960, 0xFF);
  const std::uint8_t address13[] = {0xD5, 0xAA, 0xB5};
  for (int i = 0; i < 13; ++i) std::memcpy(nib.data() + 100 + 400 * i, address13, 3);
  const auto layout = appleLayout(nib);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->tracks, 35);
  EXPECT_EQ(layout->trackBits, 58000u);
  const auto plain = appleLayout(std::vector<std::uint8_t>(232960, 0xFF));
  EXPECT_EQ(plain->trackBits, 51200u);
}

TEST(Layouts, TwoImgHeaderGivesOrderOffsetVolumeAndLock) {
  auto file = twoImgHeader(0, 0x80000100u | 17, 280, 143360);
  file.resize(64 + 143360, 0);
  const auto layout = appleLayout(file);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->dataOffset, 64u);
  EXPECT_EQ(layout->volume, 17);
  EXPECT_EQ(layout->writeProtected, 1);
  EXPECT_EQ(layout->sectorMap, filemanager::kDosLogicalToPhysical);

  auto prodos = twoImgHeader(1, 0, 280, 0);
  prodos.resize(64 + 143360, 0);
  const auto prodosLayout = appleLayout(prodos);
  ASSERT_TRUE(prodosLayout);
  EXPECT_EQ(prodosLayout->sectorMap, filemanager::kProdosLogicalToPhysical);
  EXPECT_EQ(prodosLayout->volume, 254);
}

TEST(Layouts, RealImagesGetTheirSectorOrder) {
  struct Case {
    const char* file;
    bool prodosOrder;
  };
  for (const Case& c :
       {Case{"dos33/simple-sparse.do", false}, Case{"dos33/system-master-1983.po", true},
        Case{"prodos/ADTProBase.dsk", false}, Case{"prodos/simple-dir-test.po", true},
        Case{"cpm/blank-cpm.do", false}}) {
    const auto path = testdataPath(std::string("disks/") + c.file);
    VELBRA_REQUIRE_DATA(path);
    const auto layout = appleLayout(readFileBytes(path));
    ASSERT_TRUE(layout) << c.file;
    EXPECT_EQ(layout->sectorMap, c.prodosOrder ? filemanager::kProdosLogicalToPhysical
                                               : filemanager::kDosLogicalToPhysical)
        << c.file;
  }
}

// --- WOZ -------------------------------------------------------------------------------------

// A WOZ file with one track record whose bits are given.
std::vector<std::uint8_t> makeWoz(int version, std::uint8_t diskType, std::size_t tmapSize,
                                  std::uint32_t bitCount, std::size_t trackBytes) {
  std::vector<std::uint8_t> f = {
      'W', 'O', 'Z', static_cast<std::uint8_t>('0' + version), 0xFF, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0};
  auto chunk = [&](const char* id, const std::vector<std::uint8_t>& data) {
    f.insert(f.end(), id, id + 4);
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
    f.insert(f.end(), data.begin(), data.end());
  };
  std::vector<std::uint8_t> info(60, 0);
  info[0] = static_cast<std::uint8_t>(version);
  info[1] = diskType;
  chunk("INFO", info);
  std::vector<std::uint8_t> tmap(tmapSize, 0xFF);
  if (tmapSize > 0) tmap[0] = 0;
  if (tmapSize > 4) tmap[4] = 1;  // a record without bits
  chunk("TMAP", tmap);
  if (version == 2) {
    std::vector<std::uint8_t> trks(160 * 8, 0);
    trks[0] = 3;  // bits at block 3
    for (int i = 0; i < 4; ++i) trks[4 + i] = static_cast<std::uint8_t>(bitCount >> (8 * i));
    chunk("TRKS", trks);
    f.resize(3 * 512, 0);
    f.resize(3 * 512 + trackBytes, 0xA5);
  } else {
    std::vector<std::uint8_t> trks(2 * 6656, 0xA5);
    trks[6648] = static_cast<std::uint8_t>(bitCount);
    trks[6649] = static_cast<std::uint8_t>(bitCount >> 8);
    trks[6656 + 6648] = 0;
    trks[6656 + 6649] = 0;
    chunk("TRKS", trks);
  }
  return f;
}

TEST(Woz, AcceptsFiveInchImagesAndMapsTracks) {
  const auto file = makeWoz(2, 1, 160, 800, 100);
  const auto woz = readWoz(file);
  ASSERT_TRUE(woz);
  EXPECT_EQ(woz->trackMap[0], 0);
  EXPECT_EQ(woz->trackMap[4], -1);  // record 1 has no bits
  EXPECT_EQ(woz->trackMap[8], -1);
  EXPECT_EQ(woz->tracks[0].byteOffset, 1536u);
  const Bitstream bits = wozTrackBits(file, woz->tracks[0]);
  ASSERT_EQ(bits.size(), 800u);
  EXPECT_EQ((Bitstream(bits.begin(), bits.begin() + 8)), (Bitstream{1, 0, 1, 0, 0, 1, 0, 1}));
}

TEST(Woz, RefusesOtherDisksShortMapsAndBadHeaders) {
  EXPECT_FALSE(readWoz(makeWoz(2, 2, 160, 800, 100)));  // 3.5-inch
  EXPECT_FALSE(readWoz(makeWoz(2, 1, 159, 800, 100)));
  auto badTail = makeWoz(2, 1, 160, 800, 100);
  badTail[5] = 0;
  EXPECT_FALSE(readWoz(badTail));
  auto badVersion = makeWoz(2, 1, 160, 800, 100);
  badVersion[3] = '3';
  EXPECT_FALSE(readWoz(badVersion));
  EXPECT_FALSE(readWoz(std::vector<std::uint8_t>{'W', 'O', 'Z', '2', 0xFF, 0x0A, 0x0D, 0x0A}));
}

TEST(Woz, TrackBitsPastTheFileEndMakeTheTrackUnusable) {
  const auto woz = readWoz(makeWoz(2, 1, 160, 801, 100));  // 101 bytes needed, 100 present
  ASSERT_TRUE(woz);
  EXPECT_EQ(woz->trackMap[0], -1);
}

TEST(Woz, VersionOneRecordIsCappedAt53168Bits) {
  const auto woz = readWoz(makeWoz(1, 1, 160, 60000, 0));
  ASSERT_TRUE(woz);
  ASSERT_EQ(woz->tracks.size(), 2u);
  EXPECT_EQ(woz->tracks[0].bitCount, 53168u);
  EXPECT_EQ(woz->trackMap[0], 0);
  EXPECT_EQ(woz->trackMap[4], -1);
}

}  // namespace
}  // namespace velbra::logic::diskimage
