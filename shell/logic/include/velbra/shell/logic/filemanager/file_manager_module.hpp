#pragma once
// The media library's part in the shell: its dialog, the command that shows or hides it, the
// File-menu entry and the attach function of its controller.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/filemanager/file_manager_controller.hpp"

namespace velbra::win32::logic {

// The controller outlives the module: only the attach function keeps a reference to it.
contracts::ShellModule createFileManagerModule(FileManagerController& controller);

}  // namespace velbra::win32::logic
