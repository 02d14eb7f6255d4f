#pragma once
// The system requests that never reach the core: the log folder, the help site and the updater.

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/app_updater.hpp"
#include "velbra/shell/contracts/directory_opener.hpp"
#include "velbra/shell/contracts/help_viewer.hpp"
#include "velbra/shell/entry/main_request_router.hpp"

namespace velbra::win32::entry {

struct SystemDependencies {
  contracts::OpenableDirectory& logDirectory;
  contracts::HelpViewer& helpViewer;
  contracts::AppUpdater& updater;
};

// {"state", "version"?, "message"?, "progress"?}: absent fields are left out, never null.
nlohmann::json updateStatusJson(const contracts::UpdateStatus& status);

// system.openLogDirectory, system.openHelp, system.updateStatus, system.checkUpdate,
// system.installUpdate.
ShellRequestHandlers createSystemHandlers(SystemDependencies deps);

}  // namespace velbra::win32::entry
