#pragma once
// A machine's drive A as declared floppy controllers reach it: the shared drive, bound to the
// controller that drives it, with the machine's activity lamp.

#include <memory>

#include "contracts/hardware/floppy_drive.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"

namespace velbra::bootstrap {

class StandardFloppyBay final : public contracts::hardware::FloppyBay {
 public:
  // activity may be null: the drive is then bound without a lamp.
  StandardFloppyBay(std::shared_ptr<logic::hardware::StandardFloppyDrive> drive,
                    contracts::hardware::FloppyActivity* activity)
      : drive_(std::move(drive)), activity_(activity) {}

  contracts::hardware::FloppyDrive& drive() override { return *drive_; }
  void attach(const void* owner) override;
  void detach(const void* owner) override { drive_->detach(owner); }

 private:
  std::shared_ptr<logic::hardware::StandardFloppyDrive> drive_;
  contracts::hardware::FloppyActivity* activity_;
};

}  // namespace velbra::bootstrap
