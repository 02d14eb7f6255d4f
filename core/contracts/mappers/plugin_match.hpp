#pragma once
// The plug-in chosen for a cartridge: who serves it, on which host, and the hardware the
// host must build for it. Kept beside the cartridge image and handed back to create.

#include <string>
#include <vector>

#include "contracts/hardware/cartridge_hardware.hpp"

namespace velbra::contracts::mappers {

struct PluginMatch {
  std::string pluginId;
  std::string pluginName;
  std::string pluginVersion;
  std::string host;  // the host model the cartridge is assembled for, such as "fc"
  std::vector<std::string> devices;
  hardware::CartridgeHardware hardware;
};

}  // namespace velbra::contracts::mappers
