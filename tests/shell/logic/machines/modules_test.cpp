// The machines and mappers modules: their dialogs, command, menu entry and attachment.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "machines_fakes.hpp"
#include "shell_kit/fake_shell_api.hpp"
#include "shell_kit/scripted_core.hpp"
#include "velbra/shell/logic/machines/machines_module.hpp"
#include "velbra/shell/logic/mappers/mappers_module.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::ShellDialogDefinition;
using nlohmann::json;
using tests::shellmachines::FakeConfirmation;
using tests::shellmachines::FakeRomArchive;
using testsupport::FakeShellApi;
using testsupport::ScriptedCore;

json dialogJson(const ShellDialogDefinition& d) {
  return {d.id,
          d.title,
          d.width,
          d.height,
          d.minWidth,
          d.minHeight,
          d.minWidthFromContent,
          d.minHeightFromContent,
          d.showInTaskbar,
          d.fixedWhenOwned};
}

struct ModuleCase {
  std::string name;
  json dialogs;
  std::string command;
  std::string title;
  std::string listMethod;
};

// Checks the record, runs the command and attaches twice; the first attachment's reply is dropped.
void checkModule(const contracts::ShellModule& module, const ModuleCase& expected,
                 ScriptedCore& core, const std::function<bool()>& loaded) {
  SCOPED_TRACE(expected.name);
  EXPECT_EQ(module.name, expected.name);
  json dialogs = json::array();
  for (const auto& d : module.dialogs) dialogs.push_back(dialogJson(d));
  EXPECT_EQ(dialogs, expected.dialogs);
  ASSERT_EQ(module.commands.size(), 1u);
  const auto& command = module.commands[0];
  EXPECT_EQ(command.id, expected.command);
  EXPECT_EQ(command.titleProvider(), expected.title);
  EXPECT_EQ(command.defaultChord, "");
  EXPECT_FALSE(command.isEnabled || command.isChecked);
  ASSERT_EQ(module.menuEntries.size(), 1u);
  EXPECT_EQ(module.menuEntries[0].menu, "settings");
  EXPECT_EQ(module.menuEntries[0].commandId, expected.command);
  EXPECT_FALSE(module.menuEntries[0].submenu.has_value());
  EXPECT_FALSE(module.displayArea);
  EXPECT_TRUE(module.panelTabs.empty() && module.statusItems.empty() &&
              module.titleBarItems.empty() && module.fileHandlers.empty());

  FakeShellApi shell;
  command.action(shell);
  EXPECT_EQ(shell.calls,
            std::vector<std::string>{"openDialog " + expected.dialogs[0][0].get<std::string>()});

  auto detach = module.attach(shell);
  ASSERT_TRUE(detach);
  EXPECT_EQ(core.methods(), std::vector<std::string>{expected.listMethod});
  detach();
  detach = module.attach(shell);
  core.answer(0, ScriptedCore::ok(json::parse(R"({"machines": [], "plugins": []})")));
  EXPECT_FALSE(loaded()) << "a reply to the first attachment counts";
  core.answer(1, ScriptedCore::ok(json::parse(R"({"machines": [], "plugins": []})")));
  EXPECT_TRUE(loaded());
  detach();
  EXPECT_EQ(core.subscriptions(), 0u);
}

TEST(ShellModules, MachinesModule) {
  ScriptedCore core;
  FakeRomArchive archive;
  RomController controller(core, core, archive);
  checkModule(createMachinesModule(controller),
              {"machines",
               {{"machines.rom", "机型与 ROM", 0, 520, 0, 300, true, false, false, false},
                {"machines.versions", "选择 ROM 版本", 0, 0, 0, 0, true, true, false, false}},
               "machines.open",
               "机型与 ROM",
               "machines.list"},
              core, [&] { return controller.view().status == contracts::kRomListReady; });
}

TEST(ShellModules, MappersModule) {
  ScriptedCore core;
  FakeConfirmation confirmation;
  MappersController controller(core, core, confirmation);
  checkModule(createMappersModule(controller),
              {"mappers",
               {{"mappers.plugins", "mapper 插件", 0, 560, 0, 360, true, false, false, false}},
               "mappers.open",
               "mapper 插件",
               "mappers.list"},
              core, [&] { return controller.view().status == contracts::MappersStatus::ready; });
}

}  // namespace
}  // namespace velbra::win32::logic
