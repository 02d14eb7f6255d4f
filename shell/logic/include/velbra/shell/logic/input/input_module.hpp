#pragma once
// The shell module "input": the gamepad settings dialog, the command that opens it and its entry
// in the settings menu.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/input/gamepad_settings_controller.hpp"

namespace velbra::win32::logic {

// The controller must outlive the registry built from the module.
contracts::ShellModule createInputModule(GamepadSettingsController& controller);

}  // namespace velbra::win32::logic
