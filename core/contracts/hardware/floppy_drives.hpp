#pragma once
// The two floppy drives the machine catalog owns, filed once so that the media service and the
// file manager work on the very drives every machine it builds uses.

#include <memory>
#include <vector>

#include "contracts/hardware/floppy_drive.hpp"

namespace velbra::contracts::hardware {

struct FloppyDrives {
  std::vector<std::shared_ptr<FloppyDrive>> drives;  // drive A first
};

}  // namespace velbra::contracts::hardware
