#pragma once
// The module "shell": quitting, full screen, always on top, and the screen size and colour
// submenus. It has no controller: its actions call the shell, its submenus read the stored state.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/contracts/shell_state.hpp"

namespace velbra::win32::logic {

// The state service must outlive the registry: the submenus read it at every menu build.
contracts::ShellModule createShellModule(const contracts::ShellStateService& state);

}  // namespace velbra::win32::logic
