#include "bootstrap/fc_machine/standard_floppy_bay.hpp"

#include "bootstrap/hardware/machine_media.hpp"

namespace velbra::bootstrap {

void StandardFloppyBay::attach(const void* owner) {
  hardware::attachDrive(*drive_, owner, activity_);
}

}  // namespace velbra::bootstrap
