#include "velbra/shell/logic/mappers/mappers_module.hpp"

namespace velbra::win32::logic {

contracts::ShellModule createMappersModule(MappersController& controller) {
  contracts::ShellModule module;
  module.name = "mappers";
  // As wide as the plug-in table and toolbar need.
  contracts::ShellDialogDefinition plugins{"mappers.plugins", "mapper 插件"};
  plugins.height = 560;
  plugins.minHeight = 360;
  plugins.minWidthFromContent = true;
  module.dialogs = {plugins};

  contracts::ShellCommandDefinition open;
  open.id = "mappers.open";
  open.titleProvider = [] { return std::string("mapper 插件"); };
  open.action = [](contracts::ShellApi& shell) { shell.openDialog("mappers.plugins"); };
  module.commands.push_back(std::move(open));
  module.menuEntries.push_back({"settings", "mappers.open", std::nullopt, {}, false});
  module.attach = [&controller](contracts::ShellApi& shell) { return controller.attach(shell); };
  return module;
}

}  // namespace velbra::win32::logic
