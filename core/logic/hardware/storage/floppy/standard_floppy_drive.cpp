#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velbra::logic::hardware {

DiskGeometry floppyGeometryForSize(std::uint64_t imageBytes) {
  // Whole KiB; a partial trailing KiB does not change the format.
  switch (imageBytes / 1024) {
    case 160:
      return {40, 1, 8, 250};
    case 180:
      return {40, 1, 9, 250};
    case 320:
      return {40, 2, 8, 250};
    case 360:
      return {40, 2, 9, 250};
    case 720:
      return {80, 2, 9, 250};
    case 1200:
      return {80, 2, 15, 500};
    case 2880:
      return {80, 2, 36, 1000};
    default:
      return {80, 2, 18, 500};
  }
}

void StandardFloppyDrive::setMotor(bool on) {
  if (on == motorOn_) return;
  motorOn_ = on;
  if (activity_) activity_(on && present_);
}

void StandardFloppyDrive::markDirty(std::uint64_t begin, std::uint64_t end) {
  if (dirtyBegin_ >= dirtyEnd_) {
    dirtyBegin_ = begin;
    dirtyEnd_ = end;
    // Only the first unsaved change is announced: the listener schedules one write-back.
    if (dirtyListener_) dirtyListener_();
    return;
  }
  dirtyBegin_ = std::min(dirtyBegin_, begin);
  dirtyEnd_ = std::max(dirtyEnd_, end);
}

void StandardFloppyDrive::writeByte(std::uint64_t offset, std::uint8_t value) {
  if (!hasDisk_ || offset >= image_.size()) return;
  image_[offset] = value;
  markDirty(offset, offset + 1);
}

void StandardFloppyDrive::insert(std::vector<std::uint8_t> image, bool writeProtected,
                                 std::string name) {
  image_ = std::move(image);
  imageName_ = std::move(name);
  geometry_ = floppyGeometryForSize(image_.size());
  writeProtected_ = writeProtected;
  hasDisk_ = true;
  faultEjected_ = false;
  dirtyBegin_ = dirtyEnd_ = 0;
  ++diskIdentity_;
}

void StandardFloppyDrive::eject() {
  if (hasDisk_ || faultEjected_) diskChanged_ = true;
  hasDisk_ = faultEjected_ = false;
  dirtyBegin_ = dirtyEnd_ = 0;
  std::vector<std::uint8_t>().swap(image_);
  imageName_.clear();
}

void StandardFloppyDrive::reloadBytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!(hasDisk_ || faultEjected_) || !fits(offset, bytes.size())) return;
  if (!bytes.empty()) std::memcpy(image_.data() + offset, bytes.data(), bytes.size());
  ++changeCount_;
}

void StandardFloppyDrive::writeBytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!hasDisk_ || bytes.empty() || !fits(offset, bytes.size())) return;
  std::memcpy(image_.data() + offset, bytes.data(), bytes.size());
  ++changeCount_;
  diskChanged_ = true;
  markDirty(offset, offset + bytes.size());
}

bool StandardFloppyDrive::faultEject() {
  if (!hasDisk_) return false;
  hasDisk_ = false;
  faultEjected_ = true;
  diskChanged_ = true;
  return true;
}

bool StandardFloppyDrive::faultReinsert() {
  if (!faultEjected_) return false;
  hasDisk_ = true;
  faultEjected_ = false;
  return true;
}

void StandardFloppyDrive::stopMotorForHandover() {
  if (!motorOn_) return;
  motorOn_ = false;
  if (activity_) activity_(false);
}

void StandardFloppyDrive::attach(const void* owner, FloppyActivityCallback activity) {
  stopMotorForHandover();
  cylinder_ = 0;
  owner_ = owner;
  activity_ = std::move(activity);
}

void StandardFloppyDrive::detach(const void* owner) {
  if (owner != owner_) return;
  stopMotorForHandover();
  owner_ = nullptr;
  activity_ = nullptr;
}

}  // namespace velbra::logic::hardware
