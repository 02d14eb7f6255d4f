#pragma once
// The machine and mapper requests the shell answers itself: a ROM file or folder chosen by the
// user, the ROM folder in the file browser, the ROM-pack download, a plug-in package to install.
// They end in the core's path-bearing machines.setRom, machines.setRoms and mappers.install.

#include <string>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/directory_opener.hpp"
#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/contracts/rom_archive.hpp"
#include "velbra/shell/entry/main_request_router.hpp"

namespace velbra::win32::entry {

struct MachineDependencies {
  contracts::CoreGateway& gateway;
  contracts::FileDialog& fileDialog;
  contracts::OpenableDirectory& romDirectory;  // the user data's "roms" folder
  contracts::RomArchiveSource& romArchive;
  std::string romRoot;  // that folder's full path
};

struct MapperDependencies {
  contracts::CoreGateway& gateway;
  contracts::FileDialog& fileDialog;
};

// machines.openRom, machines.openRoms, machines.openRomDirectory, machines.downloadRoms.
ShellRequestHandlers createMachineHandlers(MachineDependencies deps);
// mappers.openPackage.
ShellRequestHandlers createMapperHandlers(MapperDependencies deps);

}  // namespace velbra::win32::entry
