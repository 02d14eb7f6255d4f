#pragma once
// The shell module "preferences": the preferences dialog, the settings-menu command that opens it
// (Ctrl+,) and one attach function for the preferences and user-data controllers.

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/preferences/preferences_controller.hpp"
#include "velbra/shell/logic/preferences/user_data_controller.hpp"

namespace velbra::win32::logic {

contracts::ShellModule createPreferencesModule(PreferencesController& preferences,
                                               UserDataController& userData);

}  // namespace velbra::win32::logic
