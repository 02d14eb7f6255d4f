#pragma once
// The shell's modules checked and merged into one registry. Every problem of every module is
// collected before anything is thrown, so one start shows all wiring mistakes at once.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "velbra/shell/contracts/shell_module.hpp"

namespace velbra::win32::logic {

// The fixed top menus, in menu-bar order; Alt and the letter opens the menu.
struct TopMenu {
  const char* id;
  const char* title;
  char accessKey;
};
inline constexpr std::array<TopMenu, 4> kTopMenus = {{
    {"file", "文件", 'F'},
    {"machine", "机器", 'M'},
    {"settings", "设置", 'S'},
    {"help", "帮助", 'H'},
}};
// The access letters of kTopMenus in order, as the chord rules take them.
std::vector<char> topMenuAccessKeys();

struct ShellRegistry {
  ShellRegistry() = default;
  ShellRegistry(ShellRegistry&&) = default;
  ShellRegistry& operator=(ShellRegistry&&) = default;
  // Providers capture controllers by reference: one registry, moved into the shell controller.
  ShellRegistry(const ShellRegistry&) = delete;
  ShellRegistry& operator=(const ShellRegistry&) = delete;

  std::string displayAreaModule;  // empty: none
  std::map<std::string, contracts::ShellDialogDefinition> dialogs;
  std::map<std::string, contracts::ShellCommandDefinition> commands;
  // Module order, the "shell" module's entries last.
  std::vector<contracts::ShellMenuEntryDefinition> menuEntries;
  std::vector<contracts::ShellPanelTabDefinition> panelTabs;
  std::vector<contracts::ShellStatusItemDefinition> statusItems;
  std::vector<contracts::ShellTitleBarItemDefinition> titleBarItems;
  std::vector<contracts::ShellFileHandlerDefinition> fileHandlers;
  std::map<std::string, std::string> defaultChords;                         // chord to command id
  std::vector<std::pair<std::string, contracts::ShellAttach>> attachments;  // non-empty only
};

// Throws std::runtime_error "外壳登记有误：" followed by "\n- " and each problem, in the order
// found.
ShellRegistry buildShellRegistry(std::vector<contracts::ShellModule> modules);

// A command with only these four fields set.
contracts::ShellCommandDefinition makeCommand(std::string id,
                                              std::function<std::string()> titleProvider,
                                              std::string defaultChord,
                                              contracts::ShellAction action);

}  // namespace velbra::win32::logic
