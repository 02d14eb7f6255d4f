#include "velbra/shell/logic/machines/machines_module.hpp"

namespace velbra::win32::logic {

contracts::ShellModule createMachinesModule(RomController& controller) {
  contracts::ShellModule module;
  module.name = "machines";
  // The list is as wide as its content needs; the version chooser is sized by its content.
  contracts::ShellDialogDefinition list{"machines.rom", "机型与 ROM"};
  list.height = 520;
  list.minHeight = 300;
  list.minWidthFromContent = true;
  contracts::ShellDialogDefinition versions{"machines.versions", "选择 ROM 版本"};
  versions.minWidthFromContent = true;
  versions.minHeightFromContent = true;
  module.dialogs = {list, versions};

  contracts::ShellCommandDefinition open;
  open.id = "machines.open";
  open.titleProvider = [] { return std::string("机型与 ROM"); };
  open.action = [](contracts::ShellApi& shell) { shell.openDialog("machines.rom"); };
  module.commands.push_back(std::move(open));
  module.menuEntries.push_back({"settings", "machines.open", std::nullopt, {}, false});
  module.attach = [&controller](contracts::ShellApi& shell) { return controller.attach(shell); };
  return module;
}

}  // namespace velbra::win32::logic
