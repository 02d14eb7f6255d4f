#include "bootstrap/fc_machine/standard_floppy_bay.hpp"

namespace velbra::bootstrap {

void StandardFloppyBay::attach(const void* owner) {
  if (activity_ == nullptr) {
    drive_->attach(owner, {});
    return;
  }
  contracts::hardware::FloppyActivity* activity = activity_;
  drive_->attach(owner, [activity](bool active) { activity->onFloppyActivity(0, active); });
}

}  // namespace velbra::bootstrap
