#include "velbra/shell/logic/debug/debug_module.hpp"

#include <utility>

namespace velbra::win32::logic {

contracts::ShellModule createDebugModule(DebugController& controller) {
  contracts::ShellModule module;
  module.name = "debug";
  contracts::ShellStatusItemDefinition item;
  item.id = "debug.service";
  item.area = contracts::kStatusRight;
  item.provider = [&controller] { return debugStatusItem(controller.status()); };
  // The service is configured on the preferences dialog's debug page.
  item.action = [](contracts::ShellApi& shell) { shell.runCommand("preferences.open"); };
  module.statusItems.push_back(std::move(item));
  module.attach = [&controller](contracts::ShellApi& shell) { return controller.attach(shell); };
  return module;
}

}  // namespace velbra::win32::logic
