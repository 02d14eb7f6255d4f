#include "velbra/shell/logic/preferences/preferences_module.hpp"

#include <utility>

namespace velbra::win32::logic {

contracts::ShellModule createPreferencesModule(PreferencesController& preferences,
                                               UserDataController& userData) {
  contracts::ShellModule module;
  module.name = "preferences";

  contracts::ShellDialogDefinition dialog;
  dialog.id = "preferences.preferences";
  dialog.title = "首选项";
  // 520 DIPs high, never smaller than the content's minimum size.
  dialog.height = 520;
  dialog.minWidthFromContent = true;
  dialog.minHeightFromContent = true;
  module.dialogs.push_back(std::move(dialog));

  contracts::ShellCommandDefinition command;
  command.id = "preferences.open";
  command.titleProvider = [] { return std::string("首选项"); };
  command.defaultChord = "Ctrl+,";
  command.action = [](contracts::ShellApi& shell) { shell.openDialog("preferences.preferences"); };
  module.commands.push_back(std::move(command));

  contracts::ShellMenuEntryDefinition entry;
  entry.menu = "settings";
  entry.commandId = "preferences.open";
  module.menuEntries.push_back(std::move(entry));

  module.attach = [&preferences, &userData](contracts::ShellApi& shell) {
    auto detachPreferences = preferences.attach(shell);
    auto detachUserData = userData.attach(shell);
    return std::function<void()>([detachPreferences = std::move(detachPreferences),
                                  detachUserData = std::move(detachUserData)] {
      detachPreferences();
      detachUserData();
    });
  };
  return module;
}

}  // namespace velbra::win32::logic
