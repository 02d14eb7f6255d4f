#pragma once
// The shell module "mappers": the plug-in dialog, the command that opens it, its entry in the
// settings menu, and the mappers controller's attachment.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/mappers/mappers_controller.hpp"

namespace velbra::win32::logic {

contracts::ShellModule createMappersModule(MappersController& controller);

}  // namespace velbra::win32::logic
