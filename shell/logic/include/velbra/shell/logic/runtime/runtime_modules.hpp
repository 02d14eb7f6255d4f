#pragma once
// The shell modules built on the runtime controller: "runtime" (the run commands and their
// chords, the file and machine menus with the machine and recent-cartridge submenus, the run
// panel tab, the host, ROM, cartridge and plug-in status items, the .nes file handler, and the
// attach function) and "speed" (the speed commands, the speed submenu, the frame-rate switch).
// Every function in them reads the controller directly: it must outlive the shell registry.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/runtime/runtime_controller.hpp"

namespace velbra::win32::logic {

contracts::ShellModule createRuntimeModule(RuntimeController& controller);
contracts::ShellModule createRuntimeSpeedModule(RuntimeController& controller);

}  // namespace velbra::win32::logic
