#include "velbra/shell/logic/shell_window_module.hpp"

#include <string>
#include <vector>

#include "velbra/shell/logic/shell_registry.hpp"

namespace velbra::win32::logic {

using contracts::ScreenColor;
using contracts::ShellApi;
using contracts::ShellMenuEntryDefinition;
using contracts::ShellSubmenuDefinition;
using contracts::ShellSubmenuEntry;
using contracts::ShellViewState;

namespace {

std::function<std::string()> fixedTitle(std::string title) {
  return [title = std::move(title)] { return title; };
}

std::vector<ShellSubmenuEntry> screenSizeEntries(const contracts::ShellStateService& service) {
  const auto& stored = service.state().screenSize;
  std::vector<ShellSubmenuEntry> entries;
  for (std::int32_t step = 1; step <= 5; ++step) {
    ShellSubmenuEntry entry;
    entry.id = std::to_string(step) + "x";
    entry.title = entry.id;
    entry.checkable = true;
    entry.checked = stored && *stored == step;
    entry.action = [step](ShellApi& shell) { shell.setScreenSize(step); };
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<ShellSubmenuEntry> screenColorEntries(const contracts::ShellStateService& service) {
  struct Choice {
    const char* id;
    const char* title;
    ScreenColor color;
  };
  static constexpr Choice kChoices[] = {{"color", "彩色", ScreenColor::colour},
                                        {"green", "绿屏", ScreenColor::greenMonitor}};
  std::vector<ShellSubmenuEntry> entries;
  for (const Choice& choice : kChoices) {
    ShellSubmenuEntry entry;
    entry.id = choice.id;
    entry.title = choice.title;
    entry.checkable = true;
    entry.checked = service.state().screenColor == choice.color;
    entry.action = [color = choice.color](ShellApi& shell) { shell.setScreenColor(color); };
    entries.push_back(std::move(entry));
  }
  return entries;
}

ShellMenuEntryDefinition submenuEntry(ShellSubmenuDefinition submenu, bool separatorBefore) {
  ShellMenuEntryDefinition entry;
  entry.menu = "settings";
  entry.submenu = std::move(submenu);
  entry.separatorBefore = separatorBefore;
  return entry;
}

ShellMenuEntryDefinition commandEntry(std::string menu, std::string commandId,
                                      bool separatorBefore) {
  ShellMenuEntryDefinition entry;
  entry.menu = std::move(menu);
  entry.commandId = std::move(commandId);
  entry.separatorBefore = separatorBefore;
  return entry;
}

}  // namespace

contracts::ShellModule createShellModule(const contracts::ShellStateService& state) {
  contracts::ShellModule module;
  module.name = "shell";

  module.commands.push_back(
      makeCommand("shell.quit", fixedTitle("退出"), "", [](ShellApi& shell) { shell.quit(); }));
  auto fullScreen = makeCommand("shell.toggleFullScreen", fixedTitle("全屏"), "Ctrl+F11",
                                [](ShellApi& shell) { shell.toggleFullScreen(); });
  fullScreen.isChecked = [](const ShellViewState& view) { return view.fullScreen; };
  module.commands.push_back(std::move(fullScreen));
  auto onTop = makeCommand("shell.toggleAlwaysOnTop", fixedTitle("窗口始终置顶"), "",
                           [](ShellApi& shell) { shell.toggleAlwaysOnTop(); });
  onTop.isChecked = [](const ShellViewState& view) { return view.alwaysOnTop; };
  module.commands.push_back(std::move(onTop));

  module.menuEntries.push_back(submenuEntry(
      {"shell.screenSize", "画面尺寸", [&state] { return screenSizeEntries(state); }, {}}, true));
  module.menuEntries.push_back(submenuEntry(
      {"shell.screenColor", "画面色彩", [&state] { return screenColorEntries(state); }, {}},
      false));
  module.menuEntries.push_back(commandEntry("settings", "shell.toggleFullScreen", false));
  module.menuEntries.push_back(commandEntry("settings", "shell.toggleAlwaysOnTop", false));
  module.menuEntries.push_back(commandEntry("file", "shell.quit", true));
  return module;
}

}  // namespace velbra::win32::logic
