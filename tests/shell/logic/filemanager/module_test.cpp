// The media library's shell module: its dialog, command, menu entry and attach function.

#include <gtest/gtest.h>

#include "file_manager_rig.hpp"
#include "velbra/shell/logic/filemanager/file_manager_module.hpp"
#include "velbra/shell/logic/shell_registry.hpp"

namespace velbra::tests::filemanager {
namespace {

TEST(FileManagerModule, DeclaresOneDialogOneCommandAndOneFileMenuEntry) {
  Rig rig;
  const auto module = win32::logic::createFileManagerModule(rig.controller);
  EXPECT_EQ(module.name, "filemanager");
  EXPECT_FALSE(module.displayArea);
  ASSERT_EQ(module.dialogs.size(), 1u);
  const auto& dialog = module.dialogs[0];
  EXPECT_EQ(dialog.id, "filemanager.dialog");
  EXPECT_EQ(dialog.title, "媒体库");
  EXPECT_EQ(std::vector<int>({dialog.width, dialog.height, dialog.minWidth, dialog.minHeight}),
            std::vector<int>({260, 560, 0, 360}));
  EXPECT_TRUE(dialog.minWidthFromContent);
  EXPECT_FALSE(dialog.minHeightFromContent);
  EXPECT_TRUE(dialog.showInTaskbar);
  EXPECT_TRUE(dialog.fixedWhenOwned);

  ASSERT_EQ(module.commands.size(), 1u);
  const auto& command = module.commands[0];
  EXPECT_EQ(command.id, "filemanager.open");
  EXPECT_EQ(command.titleProvider(), "媒体库");
  EXPECT_TRUE(command.defaultChord.empty());
  EXPECT_TRUE(command.bindingTitle.empty());
  EXPECT_TRUE(command.group.empty());
  EXPECT_FALSE(command.allowMouseChord);
  EXPECT_FALSE(command.isEnabled);
  win32::contracts::ShellViewState state;
  EXPECT_FALSE(command.isChecked(state));
  command.action(rig.shell);
  state.openDialogs.insert("filemanager.dialog");
  EXPECT_TRUE(command.isChecked(state));
  command.action(rig.shell);
  EXPECT_EQ(rig.shell.calls, (std::vector<std::string>{"toggleDialog filemanager.dialog",
                                                       "toggleDialog filemanager.dialog"}));

  ASSERT_EQ(module.menuEntries.size(), 1u);
  const auto& entry = module.menuEntries[0];
  EXPECT_EQ(entry.menu, "file");
  EXPECT_EQ(entry.commandId, "filemanager.open");
  EXPECT_FALSE(entry.submenu);
  EXPECT_EQ(entry.accessKey, "L");
  EXPECT_TRUE(entry.separatorBefore);
  EXPECT_TRUE(module.panelTabs.empty());
  EXPECT_TRUE(module.statusItems.empty());
  EXPECT_TRUE(module.titleBarItems.empty());
  EXPECT_TRUE(module.fileHandlers.empty()) << "drops reach the library only in its own view";
}

TEST(FileManagerModule, TheRegistryAcceptsIt) {
  Rig rig;
  std::vector<win32::contracts::ShellModule> modules;
  modules.push_back(win32::logic::createFileManagerModule(rig.controller));
  const auto registry = win32::logic::buildShellRegistry(std::move(modules));
  EXPECT_EQ(registry.commands.count("filemanager.open"), 1u);
  EXPECT_EQ(registry.dialogs.count("filemanager.dialog"), 1u);
  ASSERT_EQ(registry.menuEntries.size(), 1u);
  EXPECT_TRUE(registry.fileHandlers.empty());
  EXPECT_TRUE(registry.defaultChords.empty());
  ASSERT_EQ(registry.attachments.size(), 1u);
  EXPECT_EQ(registry.attachments[0].first, "filemanager");
}

TEST(FileManagerModule, AttachConnectsTheControllerAndItsDetachUndoesIt) {
  Rig rig;
  const auto module = win32::logic::createFileManagerModule(rig.controller);
  auto detach = module.attach(rig.shell);
  EXPECT_EQ(rig.core.methods(), (std::vector<std::string>{"filemanager.openRoot"}));
  EXPECT_EQ(rig.core.subscriptions(), 2u);
  ASSERT_TRUE(detach);
  detach();
  EXPECT_EQ(rig.core.subscriptions(), 0u);
  rig.core.answer("filemanager.openRoot", ScriptedCore::ok());
  EXPECT_EQ(rig.core.count("filemanager.tree"), 0u);
}

}  // namespace
}  // namespace velbra::tests::filemanager
