#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "logic/hardware/storage/floppy/absent_drive.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"

namespace {

using velbra::contracts::hardware::DirtyRange;
using velbra::contracts::hardware::DiskGeometry;
using velbra::logic::hardware::AbsentDrive;
using velbra::logic::hardware::floppyGeometryForSize;
using velbra::logic::hardware::StandardFloppyDrive;

std::vector<std::uint8_t> patternImage(std::size_t size) {
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  return image;
}

struct GeometryCase {
  std::uint64_t bytes;
  DiskGeometry expected;
};

class GeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTable, SizeGivesGeometry) {
  const GeometryCase& c = GetParam();
  const DiskGeometry g = floppyGeometryForSize(c.bytes);
  EXPECT_EQ(g, c.expected) << c.bytes << " bytes gave " << g.cylinders << " x " << g.heads << " x "
                           << g.sectorsPerTrack << " at " << g.dataRateKbps;

  StandardFloppyDrive drive;
  drive.insert(std::vector<std::uint8_t>(c.bytes), false, "disk.img");
  EXPECT_EQ(drive.geometry(), c.expected) << c.bytes << " bytes in a drive";
}

INSTANTIATE_TEST_SUITE_P(
    AllRows, GeometryTable,
    ::testing::Values(
        GeometryCase{163840, {40, 1, 8, 250}}, GeometryCase{184320, {40, 1, 9, 250}},
        GeometryCase{327680, {40, 2, 8, 250}}, GeometryCase{368640, {40, 2, 9, 250}},
        // A partial trailing KiB is discarded.
        GeometryCase{368640 + 1023, {40, 2, 9, 250}}, GeometryCase{737280, {80, 2, 9, 250}},
        // 721 KiB matches nothing and falls to the last row.
        GeometryCase{738304, {80, 2, 18, 500}}, GeometryCase{1228800, {80, 2, 15, 500}},
        GeometryCase{1474560, {80, 2, 18, 500}}, GeometryCase{2949120, {80, 2, 36, 1000}},
        // Apple II images and other odd sizes.
        GeometryCase{143360, {80, 2, 18, 500}}, GeometryCase{232960, {80, 2, 18, 500}},
        GeometryCase{0, {80, 2, 18, 500}}, GeometryCase{1023, {80, 2, 18, 500}}));

TEST(StandardFloppyDrive, EmptyDriveAnswersNothing) {
  StandardFloppyDrive drive;
  EXPECT_TRUE(drive.isPresent());
  EXPECT_FALSE(drive.hasDisk());
  EXPECT_EQ(drive.geometry(), DiskGeometry{});
  EXPECT_EQ(drive.readByte(0), 0);
  drive.writeByte(0, 0x55);
  EXPECT_FALSE(drive.isDirty());
  EXPECT_EQ(drive.cylinder(), 0);
}

TEST(StandardFloppyDrive, MotorCallsActivityOnlyOnChange) {
  StandardFloppyDrive drive;
  std::vector<bool> calls;
  drive.attach(&drive, [&](bool on) { calls.push_back(on); });
  drive.setMotor(true);
  drive.setMotor(true);
  EXPECT_TRUE(drive.isMotorOn());
  drive.setMotor(false);
  drive.setMotor(false);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

TEST(StandardFloppyDrive, DriveNotPresentNeverReportsMotor) {
  StandardFloppyDrive drive(false);
  std::vector<bool> calls;
  drive.attach(&drive, [&](bool on) { calls.push_back(on); });
  drive.setMotor(true);
  EXPECT_FALSE(drive.isMotorOn());
  EXPECT_EQ(calls, (std::vector<bool>{false}));
}

TEST(StandardFloppyDrive, AttachHandsTheDriveOver) {
  StandardFloppyDrive drive;
  int machineA = 0;
  int machineB = 0;
  std::vector<bool> lampA;
  std::vector<bool> lampB;
  drive.attach(&machineA, [&](bool on) { lampA.push_back(on); });
  drive.setMotor(true);
  drive.setCylinder(33);

  drive.attach(&machineB, [&](bool on) { lampB.push_back(on); });
  EXPECT_EQ(lampA, (std::vector<bool>{true, false})) << "old lamp told the motor stopped";
  EXPECT_TRUE(lampB.empty());
  EXPECT_FALSE(drive.isMotorOn());
  EXPECT_EQ(drive.cylinder(), 0);
  EXPECT_EQ(drive.owner(), &machineB);

  // Only the holder may release it.
  drive.setMotor(true);
  drive.detach(&machineA);
  EXPECT_EQ(drive.owner(), &machineB);
  EXPECT_TRUE(drive.isMotorOn());

  drive.detach(&machineB);
  EXPECT_EQ(drive.owner(), nullptr);
  EXPECT_FALSE(drive.isMotorOn());
  EXPECT_EQ(lampB, (std::vector<bool>{true, false}));
  drive.setMotor(true);  // callback dropped
  EXPECT_EQ(lampB.size(), 2u);
}

TEST(StandardFloppyDrive, InsertKeepsChangeLineFaultsHeadAndCount) {
  StandardFloppyDrive drive;
  drive.insert(patternImage(1474560), false, "a.img");
  drive.writeBytes(0, std::vector<std::uint8_t>{1, 2});
  drive.setCylinder(7);
  drive.faults().seekFail = true;
  ASSERT_TRUE(drive.diskChanged());
  ASSERT_TRUE(drive.isDirty());

  drive.insert(patternImage(737280), true, "b.img");
  EXPECT_TRUE(drive.diskChanged());
  EXPECT_TRUE(drive.faults().seekFail);
  EXPECT_EQ(drive.cylinder(), 7);
  EXPECT_EQ(drive.changeCount(), 1u);
  EXPECT_FALSE(drive.isDirty());
  EXPECT_TRUE(drive.isWriteProtected());
  EXPECT_EQ(drive.imageName(), "b.img");
  EXPECT_EQ(drive.image().size(), 737280u);
  EXPECT_EQ(drive.geometry(), (DiskGeometry{80, 2, 9, 250}));
}

TEST(StandardFloppyDrive, EjectRaisesChangeLineOnlyWithADisk) {
  StandardFloppyDrive drive;
  drive.eject();
  EXPECT_FALSE(drive.diskChanged()) << "empty drive";

  drive.insert(patternImage(4096), true, "a.img");
  drive.faults().noIndex = true;
  drive.writeByte(3, 9);
  drive.eject();
  EXPECT_TRUE(drive.diskChanged());
  EXPECT_FALSE(drive.hasDisk());
  EXPECT_TRUE(drive.image().empty());
  EXPECT_TRUE(drive.imageName().empty());
  EXPECT_FALSE(drive.isDirty());
  EXPECT_TRUE(drive.isWriteProtected()) << "protection stays";
  EXPECT_TRUE(drive.faults().noIndex) << "faults stay";
}

TEST(StandardFloppyDrive, WriteByteWidensDirtyRangeAndCallsListenerOnce) {
  StandardFloppyDrive drive;
  drive.insert(patternImage(4096), false, "a.img");
  drive.clearDiskChanged();
  int listenerCalls = 0;
  drive.setDirtyListener([&] { ++listenerCalls; });

  drive.writeByte(10, 0xAA);
  drive.writeByte(4, 0xBB);
  EXPECT_EQ(drive.dirtyRange(), (DirtyRange{4, 11}));
  EXPECT_EQ(listenerCalls, 1);
  EXPECT_EQ(drive.readByte(10), 0xAA);
  EXPECT_EQ(drive.readByte(4), 0xBB);
  EXPECT_EQ(drive.changeCount(), 0u) << "controller writes do not move the change count";
  EXPECT_FALSE(drive.diskChanged());

  drive.writeByte(4096, 1);  // past the end
  EXPECT_EQ(drive.dirtyRange(), (DirtyRange{4, 11}));

  drive.clearDirty();
  EXPECT_FALSE(drive.isDirty());
  drive.writeByte(100, 1);
  EXPECT_EQ(listenerCalls, 2) << "first change after a write-back is announced again";
  EXPECT_EQ(drive.dirtyRange(), (DirtyRange{100, 101}));
}

TEST(StandardFloppyDrive, WriteBytesIsAllOrNothing) {
  StandardFloppyDrive drive;
  const auto original = patternImage(1024);
  drive.insert(original, false, "a.img");
  drive.clearDiskChanged();
  int listenerCalls = 0;
  drive.setDirtyListener([&] { ++listenerCalls; });

  drive.writeBytes(10, {});
  drive.writeBytes(1020, std::vector<std::uint8_t>(5, 0xEE));
  drive.writeBytes(1025, std::vector<std::uint8_t>(1, 0xEE));
  EXPECT_EQ(drive.image(), original);
  EXPECT_EQ(drive.changeCount(), 0u);
  EXPECT_FALSE(drive.diskChanged());
  EXPECT_FALSE(drive.isDirty());
  EXPECT_EQ(listenerCalls, 0);

  drive.writeBytes(1020, std::vector<std::uint8_t>(4, 0xEE));
  drive.writeBytes(8, std::vector<std::uint8_t>(2, 0xDD));
  EXPECT_EQ(drive.changeCount(), 2u);
  EXPECT_TRUE(drive.diskChanged());
  EXPECT_EQ(drive.dirtyRange(), (DirtyRange{8, 1024}));
  EXPECT_EQ(listenerCalls, 1);
  EXPECT_EQ(drive.readByte(1023), 0xEE);
  EXPECT_EQ(drive.readByte(9), 0xDD);
}

TEST(StandardFloppyDrive, ReloadBytesTakesOverOutsideChangesQuietly) {
  StandardFloppyDrive drive;
  drive.insert(patternImage(1024), false, "a.img");
  drive.clearDiskChanged();
  int listenerCalls = 0;
  drive.setDirtyListener([&] { ++listenerCalls; });

  drive.reloadBytes(0, std::vector<std::uint8_t>{9, 9});
  EXPECT_EQ(drive.readByte(1), 9);
  EXPECT_EQ(drive.changeCount(), 1u);
  EXPECT_FALSE(drive.diskChanged());
  EXPECT_FALSE(drive.isDirty());
  EXPECT_EQ(listenerCalls, 0);

  drive.reloadBytes(1023, std::vector<std::uint8_t>{1, 2});  // does not fit
  EXPECT_EQ(drive.changeCount(), 1u);

  ASSERT_TRUE(drive.faultEject());
  drive.reloadBytes(2, std::vector<std::uint8_t>{7});
  EXPECT_EQ(drive.changeCount(), 2u) << "works while fault-ejected";
  ASSERT_TRUE(drive.faultReinsert());
  EXPECT_EQ(drive.readByte(2), 7);

  drive.eject();
  drive.reloadBytes(0, std::vector<std::uint8_t>{1});
  EXPECT_EQ(drive.changeCount(), 2u) << "no disk";
}

TEST(StandardFloppyDrive, FaultEjectKeepsTheImageOutOfReach) {
  StandardFloppyDrive drive;
  EXPECT_FALSE(drive.faultEject()) << "no disk";
  EXPECT_FALSE(drive.faultReinsert()) << "nothing fault-ejected";

  drive.insert(patternImage(1024), false, "a.img");
  drive.clearDiskChanged();
  drive.writeByte(5, 0x42);
  ASSERT_TRUE(drive.faultEject());
  EXPECT_FALSE(drive.hasDisk());
  EXPECT_TRUE(drive.isFaultEjected());
  EXPECT_TRUE(drive.diskChanged());
  EXPECT_EQ(drive.geometry(), DiskGeometry{});
  EXPECT_EQ(drive.readByte(5), 0);
  drive.writeByte(6, 0x43);
  EXPECT_EQ(drive.image().size(), 1024u);
  EXPECT_EQ(drive.image()[6], patternImage(1024)[6]) << "writes ignored while out";
  EXPECT_EQ(drive.dirtyRange(), (DirtyRange{5, 6}));
  EXPECT_EQ(drive.imageName(), "a.img");
  EXPECT_FALSE(drive.faultEject()) << "already out";

  drive.clearDiskChanged();
  ASSERT_TRUE(drive.faultReinsert());
  EXPECT_TRUE(drive.hasDisk());
  EXPECT_FALSE(drive.diskChanged()) << "reinsertion does not raise the line again";
  EXPECT_EQ(drive.readByte(5), 0x42);

  ASSERT_TRUE(drive.faultEject());
  drive.clearDiskChanged();
  drive.eject();
  EXPECT_TRUE(drive.diskChanged()) << "eject while fault-ejected";
  EXPECT_FALSE(drive.isFaultEjected());
  EXPECT_TRUE(drive.image().empty());
  EXPECT_FALSE(drive.faultReinsert());
}

TEST(AbsentDrive, AnswersThatNothingIsThere) {
  AbsentDrive drive;
  drive.insert(patternImage(1474560), true, "a.img");
  drive.setMotor(true);
  drive.setCylinder(5);
  drive.writeBytes(0, std::vector<std::uint8_t>{1});
  int listenerCalls = 0;
  drive.setDirtyListener([&] { ++listenerCalls; });
  drive.writeByte(0, 1);
  EXPECT_FALSE(drive.isPresent());
  EXPECT_FALSE(drive.hasDisk());
  EXPECT_FALSE(drive.isMotorOn());
  EXPECT_FALSE(drive.isWriteProtected());
  EXPECT_FALSE(drive.diskChanged());
  EXPECT_EQ(drive.cylinder(), 0);
  EXPECT_EQ(drive.geometry(), DiskGeometry{});
  EXPECT_EQ(drive.readByte(0), 0);
  EXPECT_TRUE(drive.image().empty());
  EXPECT_TRUE(drive.imageName().empty());
  EXPECT_FALSE(drive.isDirty());
  EXPECT_EQ(drive.dirtyRange(), DirtyRange{});
  EXPECT_EQ(drive.changeCount(), 0u);
  EXPECT_FALSE(drive.faultEject());
  EXPECT_FALSE(drive.faultReinsert());
  EXPECT_FALSE(drive.isFaultEjected());
  EXPECT_EQ(listenerCalls, 0);
}

}  // namespace
