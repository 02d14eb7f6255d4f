// Track encoding and decoding: figures of the generated tracks, damaged and rotated tracks,
// nibble conversions and sector round trips.

#include <random>

#include <gtest/gtest.h>

#include "disk/disk_test_support.hpp"
#include "logic/diskimage/floppy_codec.hpp"
#include "logic/diskimage/gcr_tables.hpp"

namespace velbra::logic::diskimage {
namespace {

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// Nibble positions where the three-byte mark starts.
std::vector<std::size_t> marks(const std::vector<std::uint8_t>& nibbles, std::uint8_t third) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i + 2 < nibbles.size(); ++i) {
    if (nibbles[i] == 0xD5 && nibbles[i + 1] == 0xAA && nibbles[i + 2] == third) at.push_back(i);
  }
  return at;
}

TEST(GcrTables, InversesAreExactAndRejectMarkBytes) {
  for (std::size_t v = 0; v < kSixAndTwo.size(); ++v)
    EXPECT_EQ(kSixAndTwoInverse[kSixAndTwo[v]], static_cast<int>(v));
  for (std::size_t v = 0; v < kFiveAndThree.size(); ++v) {
    EXPECT_EQ(kFiveAndThreeInverse[kFiveAndThree[v]], static_cast<int>(v));
  }
  for (std::uint8_t reserved : {0xAA, 0xD5, 0x00, 0x7F}) {
    EXPECT_EQ(kSixAndTwoInverse[reserved], -1) << int(reserved);
    EXPECT_EQ(kFiveAndThreeInverse[reserved], -1) << int(reserved);
  }
}

struct TrackFigure {
  const char* name;
  FloppyLayout layout;
  std::size_t payloadBits;  // sync bytes x 10 + nibbles x 8
  std::size_t sectors;
};

void PrintTo(const TrackFigure& f, std::ostream* os) {
  *os << f.name;
}

class TrackFigures : public ::testing::TestWithParam<TrackFigure> {};

TEST_P(TrackFigures, LengthPaddingAndFullDecode) {
  const TrackFigure& f = GetParam();
  const auto data = randomBytes(static_cast<std::size_t>(f.layout.sectorsPerTrack) * 256, 7);
  const Bitstream bits = encodeTrack(f.layout, 5, data);
  ASSERT_EQ(bits.size(), f.layout.trackBits);
  // The padding after the last field is the 8-ones-2-zeros pattern counted from the track start.
  for (std::size_t i = f.payloadBits; i < bits.size(); ++i) {
    ASSERT_EQ(bits[i], (i % 10) < 8 ? 1 : 0) << "padding bit " << i;
  }
  // The payload ends with the data epilogue's last byte, EB.
  std::uint8_t last = 0;
  for (std::size_t i = f.payloadBits - 8 - 10 * f.layout.syncAfterData;
       i < f.payloadBits - 10 * f.layout.syncAfterData; ++i) {
    last = static_cast<std::uint8_t>((last << 1) | bits[i]);
  }
  EXPECT_EQ(last, 0xEB);

  const auto decoded = decodeTrack(f.layout, bits);
  ASSERT_EQ(decoded.size(), f.sectors);
  std::vector<int> seen(16, 0);
  for (const DecodedSector& s : decoded) {
    EXPECT_EQ(s.track, 5);
    ++seen[s.sector];
    EXPECT_EQ(f.layout.sectorMap[s.imageIndex], s.sector);
    EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), data.begin() + s.imageIndex * 256))
        << "sector " << s.sector;
  }
  for (std::size_t s = 0; s < f.sectors; ++s) EXPECT_EQ(seen[s], 1) << "sector " << s;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TrackFigures,
    ::testing::Values(TrackFigure{"sixteen", apple16SectorLayout(35, false), 51104, 16},
                      TrackFigure{"sixteenProdos", apple16SectorLayout(35, true), 51104, 16},
                      TrackFigure{"thirteen", apple13SectorLayout(), 48964, 13},
                      TrackFigure{"pyramid", pyramidSectorLayout(), 49776, 14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeTrack, SectorAcrossTheTrackEndStillDecodes) {
  const FloppyLayout layout = apple16SectorLayout(35, false);
  const auto data = randomBytes(4096, 3);
  const Bitstream bits = encodeTrack(layout, 0, data);
  // Physical sector 15's data field spans bits 48092-50884; end the track at 49000.
  const std::size_t cut = 49000;
  Bitstream rotated(bits.begin() + cut, bits.end());
  rotated.insert(rotated.end(), bits.begin(), bits.begin() + cut);
  const auto decoded = decodeTrack(layout, rotated);
  ASSERT_EQ(decoded.size(), 16u);
  const auto s15 =
      std::find_if(decoded.begin(), decoded.end(), [](const auto& s) { return s.sector == 15; });
  ASSERT_NE(s15, decoded.end());
  EXPECT_TRUE(std::equal(s15->data.begin(), s15->data.end(), data.begin() + 15 * 256));
}

TEST(DecodeTrack, InvalidDataNibbleDropsOnlyThatSector) {
  const FloppyLayout layout = apple16SectorLayout(35, false);
  auto nibbles = bitsToNibbles(encodeTrack(layout, 3, randomBytes(4096, 4)));
  const auto dataFields = marks(nibbles, 0xAD);
  ASSERT_EQ(dataFields.size(), 16u);
  nibbles[dataFields[6] + 3 + 100] = 0xD5;  // not in the 6-and-2 table
  const auto decoded = decodeTrack(layout, nibblesToBits(nibbles));
  ASSERT_EQ(decoded.size(), 15u);
  for (const auto& s : decoded) EXPECT_NE(s.sector, 6);
}

TEST(DecodeTrack, BadAddressChecksumSkipsAnIntactSector) {
  const FloppyLayout layout = apple16SectorLayout(35, false);
  auto nibbles = bitsToNibbles(encodeTrack(layout, 3, randomBytes(4096, 5)));
  const auto addresses = marks(nibbles, 0x96);
  ASSERT_EQ(addresses.size(), 16u);
  nibbles[addresses[9] + 10] ^= 0x01;  // low bit of the checksum's second nibble
  const auto decoded = decodeTrack(layout, nibblesToBits(nibbles));
  ASSERT_EQ(decoded.size(), 15u);
  for (const auto& s : decoded) EXPECT_NE(s.sector, 9);
}

TEST(DecodeTrack, BadDataChecksumDropsTheSector) {
  const FloppyLayout layout = apple13SectorLayout();
  auto nibbles = bitsToNibbles(encodeTrack(layout, 1, randomBytes(3328, 6)));
  const auto dataFields = marks(nibbles, 0xAD);
  ASSERT_EQ(dataFields.size(), 13u);
  // Swap the checksum nibble for another valid one.
  std::uint8_t& checksum = nibbles[dataFields[2] + 3 + 410];
  checksum = kFiveAndThree[(kFiveAndThreeInverse[checksum] + 1) % 32];
  const auto decoded = decodeTrack(layout, nibblesToBits(nibbles));
  ASSERT_EQ(decoded.size(), 12u);
  for (const auto& s : decoded) EXPECT_NE(s.sector, 2);
}

TEST(DecodeTrack, PyramidIgnoresSectorsFourteenAndFifteen) {
  const Bitstream bits = encodeTrack(apple16SectorLayout(40, false), 2, randomBytes(4096, 8));
  const auto decoded = decodeTrack(pyramidSectorLayout(), bits);
  ASSERT_EQ(decoded.size(), 14u);
  for (const auto& s : decoded) EXPECT_LT(s.sector, 14);
}

TEST(DecodeTrack, EmptyAndSyncOnlyTracksGiveNothing) {
  EXPECT_TRUE(decodeTrack(apple16SectorLayout(35, false), {}).empty());
  const std::vector<std::uint8_t> sync(6656, 0xFF);
  EXPECT_TRUE(decodeTrack(apple16SectorLayout(35, false), nibblesToBits(sync)).empty());
}

TEST(DecodeTrack, TruncatedTrackDropsTheCutSectorWithoutReadingPastTheEnd) {
  const FloppyLayout layout = apple16SectorLayout(35, false);
  Bitstream bits = encodeTrack(layout, 0, randomBytes(4096, 9));
  // Keep sector 0's address field and a part of its data field only.
  bits.resize(160 + 112 + 60 + 1000);
  EXPECT_TRUE(decodeTrack(layout, bits).empty());
}

TEST(Nibbles, SelfSyncByteGetsTwoZeroBits) {
  const std::vector<std::uint8_t> nibbles = {0xFF, 0x96};
  const Bitstream bits = nibblesToBits(nibbles);
  const Bitstream expected = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0};
  EXPECT_EQ(bits, expected);
  EXPECT_EQ(bitsToNibbles(bits), nibbles);
}

TEST(Nibbles, LeadingZerosSkippedInnerZerosKept) {
  const Bitstream bits = {0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1};
  EXPECT_EQ(bitsToNibbles(bits), (std::vector<std::uint8_t>{0xAA, 0xD5}));
  // Bits left in the register at the end are dropped.
  EXPECT_TRUE(bitsToNibbles(Bitstream{1, 0, 1}).empty());
}

struct RoundTrip {
  const char* name;
  FloppyLayout layout;
};

void PrintTo(const RoundTrip& r, std::ostream* os) {
  *os << r.name;
}

class SectorRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SectorRoundTrip, EveryTrackComesBackIdentical) {
  const FloppyLayout& layout = GetParam().layout;
  const std::size_t trackBytes = static_cast<std::size_t>(layout.sectorsPerTrack) * 256;
  const auto image = randomBytes(trackBytes * layout.tracks, 11);
  std::vector<Bitstream> tracks;
  for (int t = 0; t < layout.tracks; ++t) {
    tracks.push_back(encodeTrack(
        layout, t, std::span<const std::uint8_t>(image).subspan(t * trackBytes, trackBytes)));
  }
  const auto back = testsupport::sectorsFromTracks(layout, tracks, false);
  for (int t = 0; t < layout.tracks; ++t) {
    ASSERT_TRUE(std::equal(back.begin() + t * trackBytes, back.begin() + (t + 1) * trackBytes,
                           image.begin() + t * trackBytes))
        << "track " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SectorRoundTrip,
                         ::testing::Values(RoundTrip{"dos40", apple16SectorLayout(40, false)},
                                           RoundTrip{"prodos35", apple16SectorLayout(35, true)},
                                           RoundTrip{"thirteen", apple13SectorLayout()},
                                           RoundTrip{"pyramid", pyramidSectorLayout()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeTrack, AddressFieldsCarryVolumeTrackAndSector) {
  FloppyLayout layout = apple16SectorLayout(35, false);
  layout.volume = 200;
  const auto nibbles = bitsToNibbles(encodeTrack(layout, 34, std::vector<std::uint8_t>(4096, 0)));
  const auto addresses = marks(nibbles, 0x96);
  ASSERT_EQ(addresses.size(), 16u);
  for (std::size_t s = 0; s < 16; ++s) {
    const std::size_t a = addresses[s] + 3;
    auto field = [&](int k) { return ((nibbles[a + 2 * k] << 1) | 1) & nibbles[a + 2 * k + 1]; };
    EXPECT_EQ(field(0), 200);
    EXPECT_EQ(field(1), 34);
    EXPECT_EQ(field(2), static_cast<int>(s));
    EXPECT_EQ(field(3), 200 ^ 34 ^ static_cast<int>(s));
    EXPECT_EQ(nibbles[a + 8], 0xDE);
  }
}

}  // namespace
}  // namespace velbra::logic::diskimage
