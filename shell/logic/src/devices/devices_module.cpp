#include "velbra/shell/logic/devices/devices_module.hpp"

#include <utility>

namespace velbra::win32::logic {

contracts::ShellModule createDevicesModule(DeviceSettingsController& controller) {
  contracts::ShellModule module;
  module.name = "devices";

  contracts::ShellDialogDefinition dialog;
  dialog.id = "devices.attachments";
  dialog.title = "设备接入";
  // No size of its own: the window follows the content's minimum size.
  dialog.minWidthFromContent = true;
  dialog.minHeightFromContent = true;
  module.dialogs.push_back(std::move(dialog));

  contracts::ShellCommandDefinition command;
  command.id = "devices.openAttachments";
  command.titleProvider = [] { return std::string("设备接入"); };
  command.action = [](contracts::ShellApi& shell) { shell.openDialog("devices.attachments"); };
  module.commands.push_back(std::move(command));

  contracts::ShellMenuEntryDefinition entry;
  entry.menu = "settings";
  entry.commandId = "devices.openAttachments";
  module.menuEntries.push_back(std::move(entry));

  module.attach = [&controller](contracts::ShellApi& shell) { return controller.attach(shell); };
  return module;
}

}  // namespace velbra::win32::logic
