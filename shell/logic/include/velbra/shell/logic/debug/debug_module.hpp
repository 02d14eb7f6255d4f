#pragma once
// The shell module "debug": the status-bar item "debug.service", which shows whether outside
// debugging clients can connect and opens the preferences dialog when clicked, and the attach
// function of the debug controller.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/debug/debug_controller.hpp"

namespace velbra::win32::logic {

contracts::ShellModule createDebugModule(DebugController& controller);

}  // namespace velbra::win32::logic
