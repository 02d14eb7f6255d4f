#pragma once
// Stands in for a controller drive position with nothing connected: every query answers that
// nothing is there and every command is ignored.
//
// Each controller keeps its own instance rather than sharing one object, because the writable
// fault record would otherwise be state shared between machines.

#include "contracts/hardware/floppy_drive.hpp"

namespace velbra::logic::hardware {

class AbsentDrive final : public contracts::hardware::FloppyDrive {
 public:
  bool isPresent() const override { return false; }
  bool hasDisk() const override { return false; }
  bool isMotorOn() const override { return false; }
  void setMotor(bool) override {}
  bool isWriteProtected() const override { return false; }
  bool diskChanged() const override { return false; }
  void clearDiskChanged() override {}
  std::int32_t cylinder() const override { return 0; }
  void setCylinder(std::int32_t) override {}
  contracts::hardware::DiskGeometry geometry() const override { return {}; }
  std::uint8_t readByte(std::uint64_t) const override { return 0; }
  void writeByte(std::uint64_t, std::uint8_t) override {}
  const contracts::hardware::FloppyFaults& faults() const override { return faults_; }
  void insert(std::vector<std::uint8_t>, bool, std::string) override {}
  void eject() override {}
  const std::vector<std::uint8_t>& image() const override { return image_; }
  const std::string& imageName() const override { return name_; }
  bool isDirty() const override { return false; }
  contracts::hardware::DirtyRange dirtyRange() const override { return {}; }
  void clearDirty() override {}
  void reloadBytes(std::uint64_t, std::span<const std::uint8_t>) override {}
  void writeBytes(std::uint64_t, std::span<const std::uint8_t>) override {}
  std::uint64_t changeCount() const override { return 0; }
  std::uint64_t diskIdentity() const override { return 0; }
  void setDirtyListener(contracts::hardware::FloppyDirtyListener) override {}
  void setWriteProtected(bool) override {}
  contracts::hardware::FloppyFaults& faults() override { return faults_; }
  bool faultEject() override { return false; }
  bool faultReinsert() override { return false; }
  bool isFaultEjected() const override { return false; }

 private:
  contracts::hardware::FloppyFaults faults_;
  std::vector<std::uint8_t> image_;
  std::string name_;
};

}  // namespace velbra::logic::hardware
