// READ DATA, WRITE DATA, FORMAT TRACK and READ ID driven through the registers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fdc_host.hpp"

namespace {

using velbra::testsupport::Exchange;
using velbra::testsupport::FdcHost;
using velbra::testsupport::hexBytes;
using velbra::testsupport::kImage144;
using velbra::testsupport::kImage720;
using velbra::testsupport::patternImage;

using Bytes = std::vector<std::uint8_t>;

Bytes slice(const std::vector<std::uint8_t>& image, std::size_t offset, std::size_t length) {
  return Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
               image.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

class FdcTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    host.insert();
    host.start();
  }
  FdcHost host;
};

TEST_F(FdcTransfer, ReadDataHeadOneSectorOneOfA144ImageReadsOffset9216) {
  const Exchange ex = host.command({0x46, 0x04, 0, 1, 1, 2, 1, 0x1B, 0xFF});
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.data, slice(host.drive0.image(), 9216, 512));
  // No terminal count in non-DMA mode: the chip runs past EOT and ends abnormally.
  EXPECT_EQ(ex.result, (Bytes{0x44, 0x80, 0x00, 0, 1, 1, 2})) << hexBytes(ex.result);
  // Every byte interrupts in non-DMA mode, then the result.
  EXPECT_EQ(host.sink.raised.size(), 513u);
  EXPECT_EQ(host.sink.raised.front(), FdcHost::kIrq);
  EXPECT_FALSE(host.drive0.isDirty());
}

TEST_F(FdcTransfer, MultiTrackReadContinuesOnHeadOne) {
  const Exchange ex = host.command({0xC6, 0x00, 0, 0, 18, 2, 18, 0x1B, 0xFF});
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.data, slice(host.drive0.image(), 17 * 512, 19 * 512));
  EXPECT_EQ(ex.result, (Bytes{0x40, 0x80, 0x00, 0, 1, 18, 2})) << hexBytes(ex.result);
}

TEST_F(FdcTransfer, DmaReadEndsCleanlyOnTerminalCount) {
  host.command({0x03, 0xDF, 0x02});  // SPECIFY, DMA
  for (std::uint8_t b : {0x46, 0x00, 0x00, 0x00, 0x01, 0x02, 0x12, 0x1B, 0xFF}) {
    ASSERT_TRUE(host.waitMsr(0xC0, 0x80));
    host.fdc.write(5, b);
  }
  Bytes data;
  for (int i = 0; i < 1024; ++i) {
    for (int guard = 0; !host.fdc.dmaRequest(); ++guard) {
      ASSERT_LT(guard, 100) << "no data request for byte " << i;
      host.tick();
    }
    if (i == 1023) host.fdc.setTerminalCount();
    data.push_back(host.fdc.readData());
  }
  Exchange ex;
  host.finish(ex);
  ASSERT_TRUE(ex.completed);
  EXPECT_TRUE(ex.data.empty()) << "no PIO bytes in DMA mode";
  EXPECT_EQ(data, slice(host.drive0.image(), 0, 1024));
  EXPECT_EQ(ex.result, (Bytes{0x00, 0x00, 0x00, 0, 0, 3, 2})) << hexBytes(ex.result);
  EXPECT_EQ(host.sink.raised.size(), 1u) << "only the result interrupts in DMA mode";
}

TEST_F(FdcTransfer, WriteDataMarksExactlyTheWrittenBytes) {
  int listenerCalls = 0;
  host.drive0.setDirtyListener([&] { ++listenerCalls; });
  const auto before = host.drive0.image();
  Bytes sector(512);
  for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<std::uint8_t>(0xA5 ^ i);

  // C0 H0 R2: offset 512.
  const Exchange ex = host.command({0x45, 0x00, 0, 0, 2, 2, 2, 0x1B, 0xFF}, sector);
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.bytesSupplied, 512u);
  EXPECT_EQ(ex.result, (Bytes{0x40, 0x80, 0x00, 0, 0, 2, 2})) << hexBytes(ex.result);
  EXPECT_EQ(slice(host.drive0.image(), 512, 512), sector);
  EXPECT_EQ(slice(host.drive0.image(), 0, 512), slice(before, 0, 512));
  EXPECT_EQ(slice(host.drive0.image(), 1024, kImage144 - 1024),
            slice(before, 1024, kImage144 - 1024));
  EXPECT_EQ(host.drive0.dirtyRange(), (velbra::contracts::hardware::DirtyRange{512, 1024}));
  EXPECT_EQ(listenerCalls, 1);
  EXPECT_EQ(host.drive0.changeCount(), 0u);
  EXPECT_FALSE(host.drive0.diskChanged());
}

TEST_F(FdcTransfer, DmaWriteEndsCleanlyOnTerminalCount) {
  host.command({0x03, 0xDF, 0x02});  // SPECIFY, DMA
  host.command({0x0F, 0x00, 1});
  host.senseInterrupt();
  host.sink.raised.clear();
  for (std::uint8_t b : {0x45, 0x04, 0x01, 0x01, 0x05, 0x02, 0x12, 0x1B, 0xFF}) {
    ASSERT_TRUE(host.waitMsr(0xC0, 0x80));
    host.fdc.write(5, b);
  }
  for (int i = 0; i < 512; ++i) {
    for (int guard = 0; !host.fdc.dmaRequest(); ++guard) {
      ASSERT_LT(guard, 100) << "no data request for byte " << i;
      host.tick();
    }
    if (i == 511) host.fdc.setTerminalCount();
    host.fdc.writeData(static_cast<std::uint8_t>(i ^ 0x5A));
  }
  Exchange ex;
  host.finish(ex);
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.result, (Bytes{0x04, 0x00, 0x00, 1, 1, 6, 2})) << hexBytes(ex.result);
  // C1 H1 R5 on 18 sectors, two heads: sector 58.
  const std::size_t offset = 58 * 512;
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(host.drive0.readByte(offset + i), static_cast<std::uint8_t>(i ^ 0x5A))
        << "offset " << offset + i;
  }
  EXPECT_EQ(host.drive0.dirtyRange(),
            (velbra::contracts::hardware::DirtyRange{offset, offset + 512}));
  EXPECT_EQ(host.sink.raised.size(), 1u);
}

TEST_F(FdcTransfer, WriteProtectionRefusesWrites) {
  host.drive0.setWriteProtected(true);
  const auto before = host.drive0.image();
  const Exchange write = host.command({0x45, 0x00, 0, 0, 1, 2, 1, 0x1B, 0xFF}, Bytes(512, 0x11));
  ASSERT_TRUE(write.completed);
  EXPECT_EQ(write.bytesSupplied, 0u);
  ASSERT_EQ(write.result.size(), 7u);
  EXPECT_EQ(write.result[0], 0x40);
  EXPECT_EQ(write.result[1], 0x02);
  EXPECT_EQ(write.result[6], 2);

  const Exchange format = host.command({0x4D, 0x00, 2, 18, 0x54, 0xE5});
  ASSERT_TRUE(format.completed);
  EXPECT_EQ(format.bytesSupplied, 0u);
  ASSERT_EQ(format.result.size(), 7u);
  EXPECT_EQ(format.result[0], 0x40);
  EXPECT_EQ(format.result[1], 0x02);

  EXPECT_EQ(host.drive0.image(), before);
  EXPECT_FALSE(host.drive0.isDirty());
  EXPECT_EQ(host.sink.raised.size(), 2u);
}

// ---- failing reads ----

struct ReadFailure {
  const char* name;
  void (*setup)(FdcHost&);
  std::uint8_t c, h, r, n;
  std::uint8_t st0, st1, st2;
};

class FdcReadFailure : public ::testing::TestWithParam<ReadFailure> {};

TEST_P(FdcReadFailure, ReportsStatus) {
  const ReadFailure& f = GetParam();
  FdcHost host;
  host.insert();
  host.start();
  f.setup(host);
  const std::uint8_t hd = static_cast<std::uint8_t>(f.h << 2);
  const Exchange ex = host.command({0x46, hd, f.c, f.h, f.r, f.n, 18, 0x1B, 0xFF});
  ASSERT_TRUE(ex.completed) << f.name;
  EXPECT_TRUE(ex.data.empty()) << f.name << ": " << ex.data.size() << " bytes came";
  const Bytes expected{static_cast<std::uint8_t>(f.st0 | hd), f.st1, f.st2, f.c, f.h, f.r, f.n};
  EXPECT_EQ(ex.result, expected) << f.name << ": expected " << hexBytes(expected) << "got "
                                 << hexBytes(ex.result);
  EXPECT_EQ(host.sink.raised.size(), 1u) << f.name;
}

void nothing(FdcHost&) {}
void noDisk(FdcHost& h) {
  h.drive0.eject();
}
void motorOff(FdcHost& h) {
  h.fdc.write(2, 0x0C);
}
void slowDisk(FdcHost& h) {
  h.insert(kImage720);
}
void singleSided(FdcHost& h) {
  h.insert(184320);
  h.fdc.write(7, 2);  // 250 kbit/s
}
void badSector18(FdcHost& h) {
  h.drive0.faults().badSectors = {5, 18};
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, FdcReadFailure,
    ::testing::Values(ReadFailure{"no disk", noDisk, 0, 0, 1, 2, 0x40, 0x01, 0x00},
                      ReadFailure{"motor off", motorOff, 0, 0, 1, 2, 0x40, 0x01, 0x00},
                      ReadFailure{"data rate differs", slowDisk, 0, 0, 1, 2, 0x40, 0x01, 0x00},
                      ReadFailure{"cylinder beyond disk", nothing, 80, 0, 1, 2, 0x40, 0x01, 0x00},
                      ReadFailure{"head beyond disk", singleSided, 0, 1, 1, 2, 0x40, 0x01, 0x00},
                      ReadFailure{"head on another cylinder", nothing, 1, 0, 1, 2, 0x40, 0x04,
                                  0x10},
                      ReadFailure{"sector 0", nothing, 0, 0, 0, 2, 0x40, 0x04, 0x00},
                      ReadFailure{"sector past track", nothing, 0, 0, 19, 2, 0x40, 0x04, 0x00},
                      ReadFailure{"1024-byte sectors", nothing, 0, 0, 1, 3, 0x40, 0x04, 0x00},
                      ReadFailure{"128-byte sectors", nothing, 0, 0, 1, 0, 0x40, 0x04, 0x00},
                      // Size codes that would shift past 64 bits clamp to 8192 bytes.
                      ReadFailure{"size code 57", nothing, 0, 0, 1, 57, 0x40, 0x04, 0x00},
                      ReadFailure{"size code 63", nothing, 0, 0, 1, 63, 0x40, 0x04, 0x00},
                      ReadFailure{"bad sector", badSector18, 0, 1, 1, 2, 0x40, 0x20, 0x20}),
    [](const ::testing::TestParamInfo<ReadFailure>& info) {
      std::string name = info.param.name;
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      return name;
    });

TEST_F(FdcTransfer, SlowDiskReadsAfterDataRateSelect) {
  host.insert(kImage720);
  host.fdc.write(7, 2);
  const Exchange ex = host.command({0x46, 0x04, 0, 1, 9, 2, 9, 0x1B, 0xFF});
  ASSERT_TRUE(ex.completed);
  // 720 KB: 9 sectors per track, so C0 H1 R9 is sector 17.
  EXPECT_EQ(ex.data, slice(host.drive0.image(), 17 * 512, 512));
}

TEST_F(FdcTransfer, BadSectorOnlyFailsReads) {
  host.drive0.faults().badSectors = {1};
  const Exchange write = host.command({0x45, 0x00, 0, 0, 2, 2, 2, 0x1B, 0xFF}, Bytes(512, 0x77));
  ASSERT_TRUE(write.completed);
  EXPECT_EQ(write.bytesSupplied, 512u);
  EXPECT_EQ(host.drive0.readByte(1023), 0x77);
}

TEST_F(FdcTransfer, NoIndexStallsTransfersUntilCleared) {
  host.drive0.faults().noIndex = true;
  Exchange ex = host.command({0x46, 0x00, 0, 0, 1, 2, 1, 0x1B, 0xFF}, {}, 3000);
  EXPECT_FALSE(ex.completed);
  EXPECT_TRUE(ex.data.empty());
  EXPECT_TRUE(host.fdc.eventPending()) << "the controller keeps waiting for the index";

  host.drive0.faults().noIndex = false;
  host.finish(ex);
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.data, slice(host.drive0.image(), 0, 512));
}

// ---- READ ID ----

TEST_F(FdcTransfer, ReadIdReportsTheHeadPosition) {
  host.command({0x0F, 0x00, 3});
  host.senseInterrupt();
  const Exchange ex = host.command({0x4A, 0x04});
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.result, (Bytes{0x04, 0x00, 0x00, 3, 1, 1, 2})) << hexBytes(ex.result);
  EXPECT_EQ(host.sink.raised.size(), 2u) << "seek and READ ID";
}

TEST_F(FdcTransfer, ReadIdWithoutDiskFindsNoAddressMark) {
  host.drive0.eject();
  const Exchange ex = host.command({0x4A, 0x00});
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.result, (Bytes{0x40, 0x01, 0x00, 0, 0, 0, 2})) << hexBytes(ex.result);
}

TEST_F(FdcTransfer, ReadIdNeverEndsWithoutIndex) {
  host.drive0.faults().noIndex = true;
  Exchange ex = host.command({0x4A, 0x00}, {}, 3000);
  EXPECT_FALSE(ex.completed);
  EXPECT_TRUE(ex.result.empty());
  host.drive0.faults().noIndex = false;
  host.finish(ex);
  EXPECT_TRUE(ex.completed);
  EXPECT_EQ(ex.result.size(), 7u);
}

// ---- FORMAT TRACK ----

struct FormatCase {
  std::uint8_t n;
  std::uint8_t sectors;
};

class FdcFormat : public ::testing::TestWithParam<FormatCase> {};

// Whatever sizes and counts the host asks for, only the current track changes.
TEST_P(FdcFormat, FillsOnlyTheFormattedTrack) {
  const FormatCase& f = GetParam();
  FdcHost host;
  host.insert();
  host.start();
  host.command({0x0F, 0x00, 2});
  host.senseInterrupt();
  const auto before = host.drive0.image();

  const Exchange ex = host.command({0x4D, 0x04, f.n, f.sectors, 0x54, 0xE5}, {}, 20000);
  ASSERT_TRUE(ex.completed) << "N " << unsigned{f.n} << " SC " << unsigned{f.sectors};
  EXPECT_EQ(ex.bytesSupplied, 4u * f.sectors) << "four ID bytes per sector";
  const std::uint8_t endRecord = static_cast<std::uint8_t>(f.sectors + 1);
  EXPECT_EQ(ex.result, (Bytes{0x04, 0x00, 0x00, 2, 1, endRecord, f.n})) << hexBytes(ex.result);

  const std::size_t track = (2 * 2 + 1) * 18 * 512;
  const std::size_t size = std::size_t{128} << std::min<unsigned>(f.n, 6);
  const std::size_t filled = std::min<std::size_t>(18 * 512, size * f.sectors);
  auto expected = before;
  std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(track), filled, 0xE5);
  const auto& after = host.drive0.image();
  const auto diff = std::mismatch(after.begin(), after.end(), expected.begin());
  EXPECT_TRUE(diff.first == after.end())
      << "first wrong byte at offset " << (diff.first - after.begin()) << ": expected "
      << unsigned{*diff.second} << ", came " << unsigned{*diff.first} << " (track at " << track
      << ")";
  EXPECT_EQ(host.drive0.dirtyRange(),
            (velbra::contracts::hardware::DirtyRange{track, track + filled}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FdcFormat,
                         ::testing::Values(FormatCase{2, 18}, FormatCase{2, 9},
                                           FormatCase{2, 20},  // more sectors than the track has
                                           FormatCase{3, 9}, FormatCase{3, 18}, FormatCase{57, 2},
                                           FormatCase{63, 3}, FormatCase{2, 255}));

TEST(FdcFormatTrack, DmaModeTakesTheIdBytesByDataRequest) {
  FdcHost host;
  host.insert();
  host.start();
  host.command({0x03, 0xDF, 0x02});  // SPECIFY, DMA
  for (std::uint8_t b : {0x4D, 0x00, 0x02, 0x02, 0x54, 0xF6}) {
    ASSERT_TRUE(host.waitMsr(0xC0, 0x80));
    host.fdc.write(5, b);
  }
  int requests = 0;
  for (int i = 0; i < 5000 && !(host.fdc.peek(4) & 0x80); ++i) {
    if (host.fdc.dmaRequest()) {
      ++requests;
      host.fdc.writeData(0);
    }
    host.tick();
  }
  Exchange ex;
  host.finish(ex);
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(requests, 8);
  EXPECT_EQ(ex.result, (Bytes{0x00, 0x00, 0x00, 0, 0, 3, 2})) << hexBytes(ex.result);
  for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(host.drive0.readByte(i), 0xF6) << "offset " << i;
  EXPECT_EQ(host.drive0.readByte(1024), velbra::testsupport::patternByte(1024));
  EXPECT_EQ(host.sink.raised.size(), 1u);
}

TEST(FdcFormatTrack, HeadBeyondASingleSidedDiskWritesNothing) {
  FdcHost host;
  host.insert(184320);
  host.start();
  const auto before = host.drive0.image();
  const Exchange ex = host.command({0x4D, 0x04, 2, 9, 0x54, 0xE5});
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(host.drive0.image(), before);
  EXPECT_FALSE(host.drive0.isDirty());
}

}  // namespace
