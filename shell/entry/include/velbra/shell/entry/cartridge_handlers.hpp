#pragma once
// The shell's cartridge requests (open by dialog or drop, the recent list) and the skill-package
// export. Every cartridge load of the shell goes through loadAndRememberCartridge, which keeps
// the recent list in step with what the core loaded.

#include <string>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/dropped_files.hpp"
#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/contracts/recent_cartridges.hpp"
#include "velbra/shell/contracts/skill_package.hpp"
#include "velbra/shell/entry/main_request_router.hpp"

namespace velbra::win32::entry {

struct CartridgeDependencies {
  contracts::CoreGateway& gateway;
  contracts::FileDialog& fileDialog;
  contracts::DroppedFilesService& droppedFiles;
  contracts::RecentCartridgesService& recentCartridges;
};

struct DebugDependencies {
  contracts::FileDialog& fileDialog;
  contracts::SkillPackage& skillPackage;
};

// Remembers the path at once, sends cartridges.load and forgets the path again when the load
// fails; the reply reaches the callback unchanged, but that a file the user may not read says
// so.
void loadAndRememberCartridge(contracts::CoreGateway& gateway,
                              contracts::RecentCartridgesService& recent, const std::string& path,
                              contracts::ReplyFunction reply);

// cartridges.open, cartridges.recent, cartridges.openRecent.
ShellRequestHandlers createCartridgeHandlers(CartridgeDependencies deps);
// debug.saveSkillPackage.
ShellRequestHandlers createDebugHandlers(DebugDependencies deps);

}  // namespace velbra::win32::entry
