#pragma once
// The floppy drive shared by the machines of one process: one disk image held as bytes, with
// the motor, head, write protection, change line, unsaved range and injected faults.
//
// Two drives live as long as the process; a machine binds one with attach() while it is built
// and releases it with detach() when destroyed, so the activity lamp follows the machine that
// currently owns the drive.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "contracts/hardware/floppy_drive.hpp"

namespace velbra::logic::hardware {

using contracts::hardware::DirtyRange;
using contracts::hardware::DiskGeometry;
using contracts::hardware::FloppyActivityCallback;
using contracts::hardware::FloppyDirtyListener;
using contracts::hardware::FloppyFaults;

// The geometry a PC-style controller assumes for an image of the given size. Sizes that match
// no known format (Apple II images among them) get the 1.44 MB layout.
DiskGeometry floppyGeometryForSize(std::uint64_t imageBytes);

class StandardFloppyDrive final : public contracts::hardware::FloppyDrive {
 public:
  explicit StandardFloppyDrive(bool present = true) : present_(present) {}

  bool isPresent() const override { return present_; }
  bool hasDisk() const override { return hasDisk_; }
  bool isMotorOn() const override { return motorOn_ && present_; }
  void setMotor(bool on) override;
  bool isWriteProtected() const override { return writeProtected_; }
  bool diskChanged() const override { return diskChanged_; }
  void clearDiskChanged() override { diskChanged_ = false; }
  std::int32_t cylinder() const override { return cylinder_; }
  void setCylinder(std::int32_t cylinder) override { cylinder_ = cylinder; }
  DiskGeometry geometry() const override { return hasDisk_ ? geometry_ : DiskGeometry{}; }
  std::uint8_t readByte(std::uint64_t offset) const override {
    return hasDisk_ && offset < image_.size() ? image_[offset] : 0;
  }
  void writeByte(std::uint64_t offset, std::uint8_t value) override;
  const FloppyFaults& faults() const override { return faults_; }
  void insert(std::vector<std::uint8_t> image, bool writeProtected, std::string name) override;
  void eject() override;
  const std::vector<std::uint8_t>& image() const override { return image_; }
  const std::string& imageName() const override { return imageName_; }
  bool isDirty() const override { return dirtyBegin_ < dirtyEnd_; }
  DirtyRange dirtyRange() const override { return {dirtyBegin_, dirtyEnd_}; }
  void clearDirty() override { dirtyBegin_ = dirtyEnd_ = 0; }
  void reloadBytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  void writeBytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  std::uint64_t changeCount() const override { return changeCount_; }
  std::uint64_t diskIdentity() const override { return diskIdentity_; }
  void setDirtyListener(FloppyDirtyListener listener) override {
    dirtyListener_ = std::move(listener);
  }
  void setWriteProtected(bool writeProtected) override { writeProtected_ = writeProtected; }
  FloppyFaults& faults() override { return faults_; }
  bool faultEject() override;
  bool faultReinsert() override;
  bool isFaultEjected() const override { return faultEjected_; }

  // Binds the drive to a machine: a running motor stops (the old lamp is told), the head goes
  // to cylinder 0 and the new activity callback takes over.
  void attach(const void* owner, FloppyActivityCallback activity);
  // Releases the drive, but only for the machine that holds it.
  void detach(const void* owner);
  const void* owner() const { return owner_; }

 private:
  bool fits(std::uint64_t offset, std::size_t length) const {
    return offset <= image_.size() && length <= image_.size() - offset;
  }
  void markDirty(std::uint64_t begin, std::uint64_t end);
  void stopMotorForHandover();

  FloppyActivityCallback activity_;
  bool present_;
  const void* owner_ = nullptr;
  bool hasDisk_ = false;
  bool faultEjected_ = false;
  bool motorOn_ = false;
  bool writeProtected_ = false;
  bool diskChanged_ = false;
  std::uint64_t changeCount_ = 0;
  std::uint64_t diskIdentity_ = 0;
  std::uint64_t dirtyBegin_ = 0;
  std::uint64_t dirtyEnd_ = 0;
  FloppyDirtyListener dirtyListener_;
  std::int32_t cylinder_ = 0;
  DiskGeometry geometry_{};
  FloppyFaults faults_;
  std::vector<std::uint8_t> image_;
  std::string imageName_;
};

}  // namespace velbra::logic::hardware
