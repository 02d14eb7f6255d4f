#pragma once
// The shell module "machines": the machine list and ROM version dialogs, the command that opens
// the list, its entry in the settings menu, and the ROM controller's attachment.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/machines/rom_controller.hpp"

namespace velbra::win32::logic {

contracts::ShellModule createMachinesModule(RomController& controller);

}  // namespace velbra::win32::logic
