#pragma once
// The shell module "devices": the device attachment dialog, the settings-menu command that opens
// it and the attach function of the device settings controller. The dialog's content is
// registered by the composition root under the same id.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/devices/device_settings_controller.hpp"

namespace velbra::win32::logic {

contracts::ShellModule createDevicesModule(DeviceSettingsController& controller);

}  // namespace velbra::win32::logic
