#pragma once
// The shell module "media": the devices tab with its floppy lamp, a status item per floppy drive
// and one for the printer, and the handlers of disk images and sound files dropped on the window.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/media/media_controller.hpp"

namespace velbra::win32::logic {

// Every function of the module keeps a reference to the controller, which outlives the registry.
contracts::ShellModule createMediaModule(MediaController& controller);

}  // namespace velbra::win32::logic
