#include "velbra/shell/logic/input/input_module.hpp"

namespace velbra::win32::logic {

namespace {
constexpr const char* kDialog = "input.gamepadSettings";
constexpr const char* kCommand = "input.openGamepadSettings";
constexpr const char* kTitle = "手柄设置";
}  // namespace

contracts::ShellModule createInputModule(GamepadSettingsController& controller) {
  contracts::ShellModule module;
  module.name = "input";
  contracts::ShellDialogDefinition dialog;
  dialog.id = kDialog;
  dialog.title = kTitle;
  dialog.minWidthFromContent = true;
  dialog.minHeightFromContent = true;
  module.dialogs.push_back(std::move(dialog));

  contracts::ShellCommandDefinition command;
  command.id = kCommand;
  command.titleProvider = [] { return std::string(kTitle); };
  command.action = [](contracts::ShellApi& shell) { shell.openDialog(kDialog); };
  module.commands.push_back(std::move(command));

  module.menuEntries.push_back({"settings", kCommand, std::nullopt, "", true});
  module.attach = [&controller](contracts::ShellApi& shell) { return controller.attach(shell); };
  return module;
}

}  // namespace velbra::win32::logic
