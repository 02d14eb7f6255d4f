#include "velbra/shell/logic/filemanager/file_manager_module.hpp"

#include <string>
#include <utility>

namespace velbra::win32::logic {

namespace {

constexpr const char* kDialogId = "filemanager.dialog";

}  // namespace

contracts::ShellModule createFileManagerModule(FileManagerController& controller) {
  contracts::ShellModule module;
  module.name = "filemanager";
  module.displayArea = false;

  contracts::ShellDialogDefinition dialog;
  dialog.id = kDialogId;
  dialog.title = "媒体库";
  dialog.width = 260;
  dialog.height = 560;
  dialog.minWidth = 0;
  dialog.minHeight = 360;
  dialog.minWidthFromContent = true;
  dialog.minHeightFromContent = false;
  dialog.showInTaskbar = true;
  dialog.fixedWhenOwned = true;
  module.dialogs.push_back(std::move(dialog));

  contracts::ShellCommandDefinition open;
  open.id = "filemanager.open";
  open.titleProvider = [] { return std::string("媒体库"); };
  open.allowMouseChord = false;
  open.action = [](contracts::ShellApi& shell) { shell.toggleDialog(kDialogId); };
  open.isChecked = [](const contracts::ShellViewState& state) {
    return state.openDialogs.count(kDialogId) > 0;
  };
  module.commands.push_back(std::move(open));

  contracts::ShellMenuEntryDefinition entry;
  entry.menu = "file";
  entry.commandId = "filemanager.open";
  entry.accessKey = "L";
  entry.separatorBefore = true;
  module.menuEntries.push_back(std::move(entry));

  module.attach = [&controller](contracts::ShellApi& shell) { return controller.attach(shell); };
  return module;
}

}  // namespace velbra::win32::logic
