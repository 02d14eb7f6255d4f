#pragma once
// preferences.pickDirectory: a folder for a text setting whose picker is "directory"; the caller
// does what it wants with the path, nothing goes to the core.

#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/entry/main_request_router.hpp"

namespace velbra::win32::entry {

struct PreferenceDependencies {
  contracts::FileDialog& fileDialog;
};

ShellRequestHandlers createPreferenceHandlers(PreferenceDependencies deps);

}  // namespace velbra::win32::entry
