#include <gtest/gtest.h>

#include "disk2_rig.hpp"

namespace velbra::logic::hardware::disk2test {
namespace {

namespace dsk = diskimage;
namespace hw = contracts::hardware;

// The address field's four values (volume, track, sector, checksum) at nibble i.
std::array<std::uint8_t, 4> addressAt(const std::vector<std::uint8_t>& n, std::size_t i) {
  std::array<std::uint8_t, 4> f{};
  for (int k = 0; k < 4; ++k) {
    f[k] = static_cast<std::uint8_t>(((n[i + 2 * k] << 1) | 1) & n[i + 1 + 2 * k]);
  }
  return f;
}

// The data field (prologue to epilogue) that the codec records for one sector of `sectors`.
std::vector<std::uint8_t> dataFieldOf(const dsk::FloppyLayout& layout, int track, int physical,
                                      const std::vector<std::uint8_t>& sectors) {
  const auto nibbles = dsk::bitsToNibbles(dsk::encodeTrack(layout, track, sectors));
  for (std::size_t i = 0; i + 3 < nibbles.size(); ++i) {
    if (nibbles[i] != 0xD5 || nibbles[i + 1] != 0xAA || nibbles[i + 2] != 0x96) continue;
    if (addressAt(nibbles, i + 3)[2] != physical) continue;
    for (std::size_t j = i + 11; j + 349 < nibbles.size(); ++j) {
      if (nibbles[j] == 0xD5 && nibbles[j + 1] == 0xAA && nibbles[j + 2] == 0xAD) {
        return {nibbles.begin() + static_cast<std::ptrdiff_t>(j),
                nibbles.begin() + static_cast<std::ptrdiff_t>(j + 349)};
      }
    }
  }
  ADD_FAILURE() << "no data field";
  return {};
}

// Reads disk bytes until the address field of the given sector has gone by (up to DE AA).
bool findAddress(Rig& rig, int track, int physical) {
  std::vector<std::uint8_t> window;
  for (int i = 0; i < 20000; ++i) {
    window.push_back(rig.at(12, kNibbleSpacing));
    const std::size_t n = window.size();
    if (n >= 13 && window[n - 13] == 0xD5 && window[n - 12] == 0xAA && window[n - 11] == 0x96) {
      const auto f = addressAt(window, n - 10);
      if (f[1] == track && f[2] == physical) return true;
    }
  }
  return false;
}

// Writes bytes on the nibble path as DOS does: load the latch, then shift it out with Q6 off.
void writeBytes(Rig& rig, const std::vector<std::uint8_t>& bytes) {
  rig.at(13);
  bool first = true;
  for (std::uint8_t b : bytes) {
    if (first) {
      rig.card.write(15, b);  // Q7 on with Q6 set: load
      first = false;
    } else {
      rig.card.write(13, b);
    }
    rig.at(12, kNibbleSpacing);
  }
  rig.at(14, kNibbleSpacing);  // back to reading: the track goes into the image
}

TEST(Disk2Write, OneDosSectorChangesExactlyItsBytes) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("disks/dos33/new-init.do"));
  const auto original = diskFile("dos33/new-init.do");
  const auto layout = dsk::apple16SectorLayout(35, false);
  const int track = 1, logical = 1, physical = layout.sectorMap[logical];
  const std::size_t at = (track * 16 + logical) * 256;

  std::vector<std::uint8_t> trackBytes(original.begin() + track * 4096,
                                       original.begin() + (track + 1) * 4096);
  for (int i = 0; i < 256; ++i) trackBytes[logical * 256 + i] ^= 0xFF;
  std::vector<std::uint8_t> field(5, 0xFF);
  const auto data = dataFieldOf(layout, track, physical, trackBytes);
  field.insert(field.end(), data.begin(), data.end());

  Rig rig;
  rig.drive.insert(original, false, "d");
  rig.motorOn();
  rig.seekTo(2 * track);
  ASSERT_TRUE(findAddress(rig, track, physical));
  rig.at(12, kNibbleSpacing);  // DE
  rig.at(12, kNibbleSpacing);  // AA
  const auto changes = rig.drive.changeCount();
  writeBytes(rig, field);

  const auto& image = rig.drive.image();
  std::size_t differing = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (image[i] == original[i]) continue;
    ++differing;
    EXPECT_TRUE(i >= at && i < at + 256) << "byte " << i;
  }
  EXPECT_EQ(differing, 256u);
  EXPECT_TRUE(
      std::equal(image.begin() + at, image.begin() + at + 256, trackBytes.begin() + logical * 256));
  EXPECT_TRUE(rig.drive.isDirty());
  EXPECT_EQ(rig.drive.changeCount(), changes);

  // The controller's own cache agrees: reading the disk gives the written image.
  EXPECT_TRUE(rig.readDisk(layout, 35, false) == image);
}

TEST(Disk2Write, ProtectedDisksKeepTheirBytes) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("disks/dos33/new-init.do"));
  const auto original = diskFile("dos33/new-init.do");
  Rig rig;
  rig.drive.insert(original, true, "d");
  rig.motorOn();
  for (int i = 0; i < 50; ++i) rig.at(12, kNibbleSpacing);
  writeBytes(rig, std::vector<std::uint8_t>(400, 0x96));
  EXPECT_TRUE(rig.drive.image() == original);
  EXPECT_FALSE(rig.drive.isDirty());
}

TEST(Disk2Write, NibbleImageRoundTripsOnTheNibblePath) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("disks/nib/dos321-master.nib"));
  const auto original = diskFile("nib/dos321-master.nib");
  Rig rig;
  rig.drive.insert(original, false, "n");
  ASSERT_FALSE(rig.card.format(0).bitLevel);
  rig.motorOn();
  for (int i = 0; i < 100; ++i) rig.at(12, kNibbleSpacing);
  std::vector<std::uint8_t> pattern;
  for (int i = 0; i < 20; ++i) pattern.push_back(static_cast<std::uint8_t>(0xE0 + i));
  writeBytes(rig, pattern);

  auto expected = original;
  std::copy(pattern.begin(), pattern.end(), expected.begin() + 100);
  EXPECT_TRUE(rig.drive.image() == expected);

  // Motor off drops the caches; the rebuilt track holds the written bytes.
  rig.at(8);
  rig.scheduler.advance(static_cast<MasterTime>(kAppleClock) + 1);
  EXPECT_EQ(rig.card.cachedTracks(0), 0u);
  rig.motorOn();
  EXPECT_TRUE(containsRun(rig.collect(1.2, false), pattern));
}

// Writes bytes at bit level: each byte's cells are timed as the card shifts them out.
void writeBitLevel(Rig& rig, const std::vector<std::pair<std::uint8_t, int>>& bytes) {
  rig.at(13);
  bool first = true;
  for (auto [value, cells] : bytes) {
    if (first) {
      rig.card.write(15, value);
      first = false;
    } else {
      rig.card.write(13, value);
    }
    rig.scheduler.advance(static_cast<MasterTime>(cells * kClocksPerBit));
  }
  rig.at(14);
}

TEST(Disk2Write, WozTrackRoundTripsOnTheBitPath) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("disks/woz/dos33master_2.woz"));
  const auto original = diskFile("woz/dos33master_2.woz");
  Rig rig;
  rig.drive.insert(original, false, "w");
  rig.motorOn();
  rig.at(12, 100000);
  ASSERT_EQ(rig.card.format(0).layout.kind, dsk::FloppyLayout::kWozImage);

  std::vector<std::pair<std::uint8_t, int>> stream;
  for (int i = 0; i < 8; ++i) stream.emplace_back(0xFF, 10);  // self-sync bytes
  std::vector<std::uint8_t> pattern;
  for (std::uint8_t v : {0xD5, 0xAA, 0x96, 0xFA, 0xEB, 0xB7, 0xCE, 0xF3, 0x9A, 0xE6, 0xDE, 0xAA,
                         0xEB, 0xA6, 0xFD, 0xB9}) {
    pattern.push_back(v);
    stream.emplace_back(v, 8);
  }
  writeBitLevel(rig, stream);

  // The image's track 0 now carries the pattern's cells.
  const auto& image = rig.drive.image();
  EXPECT_FALSE(image == original);
  EXPECT_TRUE(rig.drive.isDirty());
  const auto woz = dsk::readWoz(image);
  ASSERT_TRUE(woz);
  const auto bits = dsk::wozTrackBits(image, woz->tracks[woz->trackMap[0]]);
  std::vector<std::uint8_t> patternBits;
  for (std::uint8_t v : pattern) {
    for (int b = 7; b >= 0; --b) patternBits.push_back((v >> b) & 1);
  }
  EXPECT_TRUE(containsRun(bits, patternBits));

  rig.at(8);
  rig.scheduler.advance(static_cast<MasterTime>(kAppleClock) + 1);
  rig.motorOn();
  EXPECT_TRUE(containsRun(rig.collect(1.2, true), pattern));
}

TEST(Disk2Write, SwappedDiskIsNeverServedFromTheOldCache) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("disks/dos33/simple-sparse.do"));
  const auto first = diskFile("dos33/new-init.do");
  const auto second = diskFile("dos33/simple-sparse.do");
  const auto layout = dsk::apple16SectorLayout(35, false);
  const std::size_t catalog = 17 * 4096;
  ASSERT_FALSE(std::equal(first.begin() + catalog, first.begin() + catalog + 4096,
                          second.begin() + catalog));

  Rig rig;
  rig.drive.insert(first, false, "a");
  const auto readTrack17 = [&] {
    rig.motorOn();
    rig.seekTo(34);
    std::vector<std::uint8_t> out(4096, 0);
    for (const auto& s : dsk::decodeTrack(layout, dsk::nibblesToBits(rig.collect(2.2, false)))) {
      std::copy(s.data.begin(), s.data.end(), out.begin() + s.imageIndex * 256);
    }
    return out;
  };
  EXPECT_TRUE(
      std::equal(first.begin() + catalog, first.begin() + catalog + 4096, readTrack17().begin()));
  // Same size, same drive, no access in between: only the disk's identity tells them apart.
  rig.drive.eject();
  rig.drive.insert(second, false, "b");
  EXPECT_TRUE(
      std::equal(second.begin() + catalog, second.begin() + catalog + 4096, readTrack17().begin()));

  // A block write from outside the machine moves the change count and is seen as well.
  std::vector<std::uint8_t> block(256, 0x5A);
  rig.drive.writeBytes(catalog, block);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), readTrack17().begin()));
}

// A drive whose every disk lands in the same buffer, as a freed and reallocated image may: the
// address, the size and the change count stay the same across a swap.
class SameBufferDrive final : public hw::FloppyDrive {
 public:
  explicit SameBufferDrive(std::vector<std::uint8_t> image) : image_(std::move(image)) {}
  void swapInPlace(const std::vector<std::uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), image_.begin());
    ++identity_;
  }
  bool isPresent() const override { return true; }
  bool hasDisk() const override { return true; }
  bool isMotorOn() const override { return motor_; }
  void setMotor(bool on) override { motor_ = on; }
  bool isWriteProtected() const override { return true; }
  bool diskChanged() const override { return false; }
  void clearDiskChanged() override {}
  std::int32_t cylinder() const override { return 0; }
  void setCylinder(std::int32_t) override {}
  hw::DiskGeometry geometry() const override { return {}; }
  std::uint8_t readByte(std::uint64_t offset) const override { return image_.at(offset); }
  void writeByte(std::uint64_t, std::uint8_t) override {}
  const hw::FloppyFaults& faults() const override { return faults_; }
  void insert(std::vector<std::uint8_t>, bool, std::string) override {}
  void eject() override {}
  const std::vector<std::uint8_t>& image() const override { return image_; }
  const std::string& imageName() const override { return name_; }
  bool isDirty() const override { return false; }
  hw::DirtyRange dirtyRange() const override { return {}; }
  void clearDirty() override {}
  void reloadBytes(std::uint64_t, std::span<const std::uint8_t>) override {}
  void writeBytes(std::uint64_t, std::span<const std::uint8_t>) override {}
  std::uint64_t changeCount() const override { return 0; }
  std::uint64_t diskIdentity() const override { return identity_; }
  void setDirtyListener(hw::FloppyDirtyListener) override {}
  void setWriteProtected(bool) override {}
  hw::FloppyFaults& faults() override { return faults_; }
  bool faultEject() override { return false; }
  bool faultReinsert() override { return false; }
  bool isFaultEjected() const override { return false; }

 private:
  std::vector<std::uint8_t> image_;
  std::uint64_t identity_ = 1;
  bool motor_ = false;
  hw::FloppyFaults faults_;
  std::string name_;
};

TEST(Disk2Write, ADiskInTheOldDisksMemoryIsStillANewDisk) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("disks/dos33/simple-sparse.do"));
  const auto first = diskFile("dos33/new-init.do");
  const auto second = diskFile("dos33/simple-sparse.do");
  SameBufferDrive drive(first);
  MasterScheduler scheduler;
  Disk2 card(scheduler, kClocksPerBit, static_cast<std::uint64_t>(kAppleClock), &dsk::appleLayout);
  card.attachDrive(&drive, 0);
  card.read(9);
  const auto readTrack0 = [&] {
    std::vector<std::uint8_t> nibbles;
    for (int i = 0; i < 14000; ++i) {
      scheduler.advance(kNibbleSpacing);
      nibbles.push_back(card.read(12).value);
    }
    std::vector<std::uint8_t> out(4096, 0);
    for (const auto& s :
         dsk::decodeTrack(dsk::apple16SectorLayout(35, false), dsk::nibblesToBits(nibbles))) {
      std::copy(s.data.begin(), s.data.end(), out.begin() + s.imageIndex * 256);
    }
    return out;
  };
  ASSERT_FALSE(std::equal(first.begin(), first.begin() + 4096, second.begin()));
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 4096, readTrack0().begin()));
  const auto* buffer = drive.image().data();
  drive.swapInPlace(second);
  ASSERT_EQ(drive.image().data(), buffer);
  EXPECT_TRUE(std::equal(second.begin(), second.begin() + 4096, readTrack0().begin()));
}

}  // namespace
}  // namespace velbra::logic::hardware::disk2test
