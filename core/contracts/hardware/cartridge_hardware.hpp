#pragma once
// The hardware a cartridge plug-in declares, as its machine receives it: the timing and the
// devices on the input port and in the cartridge address range.

#include <cstdint>
#include <vector>

#include "contracts/hardware/device_declaration.hpp"

namespace velbra::contracts::hardware {

struct CartridgeHardware {
  bool dendy = false;
  std::uint16_t frameLines = 0;  // under Dendy timing: 312 or 313; 0 = not given
  std::vector<DeviceDeclaration> ports;
  std::vector<DeviceDeclaration> bus;
};

}  // namespace velbra::contracts::hardware
