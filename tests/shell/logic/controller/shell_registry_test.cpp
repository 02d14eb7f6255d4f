// The registry: the program's twelve modules merge cleanly; every wiring mistake is refused with
// its own text, all of them at once.

#include <gtest/gtest.h>

#include <stdexcept>

#include "program_modules.hpp"
#include "shell_fakes.hpp"
#include "velbra/shell/logic/shell_registry.hpp"

namespace velbra::shell_logic_test::registry_test {
namespace {

using win32::contracts::DroppedFile;
using win32::contracts::ShellFileHandlerDefinition;
using win32::contracts::ShellPanelTabDefinition;
using win32::contracts::ShellStatusItemDefinition;
using win32::contracts::ShellTitleBarItemDefinition;
using win32::logic::buildShellRegistry;
using win32::logic::makeCommand;
using win32::logic::ShellRegistry;

const std::string kHeading = "外壳登记有误：";

// The problems a build reports, in order; empty when it built.
std::vector<std::string> problemsOf(std::vector<ShellModule> modules) {
  try {
    buildShellRegistry(std::move(modules));
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind(kHeading, 0), 0u) << message;
    std::vector<std::string> problems;
    const std::string separator = "\n- ";
    std::size_t at = message.find(separator);
    while (at != std::string::npos) {
      const std::size_t next = message.find(separator, at + separator.size());
      problems.push_back(message.substr(at + separator.size(), next == std::string::npos
                                                                   ? std::string::npos
                                                                   : next - at - separator.size()));
      at = next;
    }
    EXPECT_FALSE(problems.empty()) << message;
    return problems;
  }
  return {};
}

ShellModule moduleNamed(const std::string& name) {
  ShellModule module;
  module.name = name;
  return module;
}

ShellCommandDefinition plainCommand(const std::string& id, const std::string& chord = "") {
  return makeCommand(id, {}, chord, {});
}

ShellMenuEntryDefinition menuEntry(const std::string& menu, const std::string& commandId) {
  ShellMenuEntryDefinition entry;
  entry.menu = menu;
  entry.commandId = commandId;
  return entry;
}

ShellMenuEntryDefinition submenuEntry(const std::string& menu, const std::string& submenuId) {
  ShellMenuEntryDefinition entry;
  entry.menu = menu;
  entry.submenu = ShellSubmenuDefinition{submenuId, "子", {}, {}};
  return entry;
}

std::vector<std::string> idsOf(const std::vector<ShellMenuEntryDefinition>& entries,
                               const std::string& menu) {
  std::vector<std::string> ids;
  for (const auto& entry : entries) {
    if (entry.menu == menu) ids.push_back(entry.submenu ? entry.submenu->id : entry.commandId);
  }
  return ids;
}

TEST(ShellRegistry, TheProgramsTwelveModulesMergeWithoutAProblem) {
  MemoryShellState state;
  ProgramModules program;
  std::vector<ShellModule> modules = program.build(state);
  ASSERT_EQ(modules.size(), 12u);
  ShellRegistry registry;
  try {
    registry = buildShellRegistry(std::move(modules));
  } catch (const std::runtime_error& error) {
    FAIL() << error.what();
  }
  EXPECT_EQ(registry.displayAreaModule, "runtime");
  EXPECT_EQ(registry.commands.size(), 3u + 13u + 1u + 1u + 1u + 1u + 1u + 1u + 4u + 5u);
  EXPECT_EQ(registry.dialogs.size(), 8u);
  EXPECT_EQ(registry.defaultChords.size(), 16u);
  EXPECT_EQ(registry.defaultChords.at("Ctrl+F11"), "shell.toggleFullScreen");
  EXPECT_EQ(registry.defaultChords.at("RightDoubleClick"), "runtime.releaseMouse");

  // The "shell" module builds first, yet its entries close the menus they use.
  EXPECT_EQ(idsOf(registry.menuEntries, "file"),
            (std::vector<std::string>{"runtime.openCartridge", "runtime.recent",
                                      "runtime.ejectCartridge", "filemanager.open", "shell.quit"}));
  EXPECT_EQ(idsOf(registry.menuEntries, "settings"),
            (std::vector<std::string>{
                "preferences.open", "input.openGamepadSettings", "devices.openAttachments",
                "machines.open", "mappers.open", "speed.menu", "speed.showFps", "shell.screenSize",
                "shell.screenColor", "shell.toggleFullScreen", "shell.toggleAlwaysOnTop"}));
  EXPECT_EQ(registry.menuEntries.back().commandId, "shell.quit");

  // Modules without an attach function ("shell", "speed") are not attached.
  std::vector<std::string> attached;
  for (const auto& [name, attach] : registry.attachments) attached.push_back(name);
  EXPECT_EQ(attached,
            (std::vector<std::string>{"runtime", "media", "filemanager", "debug", "preferences",
                                      "input", "devices", "machines", "mappers", "system"}));

  std::vector<std::string> handlers;
  for (const auto& handler : registry.fileHandlers) handlers.push_back(handler.id);
  EXPECT_EQ(handlers, (std::vector<std::string>{"runtime.cartridge", "media.floppyImage",
                                                "media.tapeSound"}));
  ASSERT_EQ(registry.statusItems.size(), 10u);
  EXPECT_EQ(registry.statusItems.front().id, "runtime.host");
  EXPECT_EQ(registry.statusItems.back().id, "debug.service");
  ASSERT_EQ(registry.panelTabs.size(), 2u);
  EXPECT_EQ(registry.panelTabs[1].id, "media.devices");
  ASSERT_EQ(registry.titleBarItems.size(), 1u);

  // The merged records keep their functions.
  registry.fileHandlers[0].handler(DroppedFile{7, "a.nes"});
  EXPECT_EQ(program.log, (std::vector<std::string>{"drop runtime.cartridge a.nes"}));
}

TEST(ShellRegistry, ModuleNamesFollowTheirRule) {
  const std::vector<std::string> refused = {"Abc", "a--b", "ab-", "1ab", "",
                                            "a.b", "a_b",  "-a",  "aé"};
  for (const std::string& name : refused) {
    EXPECT_EQ(problemsOf({moduleNamed(name)}),
              (std::vector<std::string>{"模块名“" + name + "”不合格或重复"}))
        << name;
  }
  const std::vector<std::string> accepted = {"a", "a1-b2", "abc-d", "x9", "a-b-c"};
  for (const std::string& name : accepted)
    EXPECT_TRUE(problemsOf({moduleNamed(name)}).empty()) << name;
}

TEST(ShellRegistry, ARefusedModuleIsNotLookedAt) {
  ShellModule first = moduleNamed("a");
  first.commands.push_back(plainCommand("a.x", "Ctrl+1"));
  ShellModule second = moduleNamed("a");
  second.commands.push_back(plainCommand("zzz.x", "F5"));  // would be two problems
  second.menuEntries.push_back(menuEntry("edit", "a.gone"));
  second.displayArea = true;
  second.attach = [](ShellApi&) { return std::function<void()>(); };
  EXPECT_EQ(problemsOf({first, second}), (std::vector<std::string>{"模块名“a”不合格或重复"}));
}

TEST(ShellRegistry, EachIdKindChecksItsPrefixAndRepeats) {
  struct Kind {
    const char* text;
    std::function<void(ShellModule&, const std::string&)> add;
  };
  const std::vector<Kind> kinds = {
      {"对话框",
       [](ShellModule& m, const std::string& id) {
         m.dialogs.push_back({id, "对话框"});
       }},
      {"命令",
       [](ShellModule& m, const std::string& id) { m.commands.push_back(plainCommand(id)); }},
      {"底部面板页签",
       [](ShellModule& m, const std::string& id) {
         ShellPanelTabDefinition tab;
         tab.id = id;
         m.panelTabs.push_back(tab);
       }},
      {"状态项",
       [](ShellModule& m, const std::string& id) {
         ShellStatusItemDefinition item;
         item.id = id;
         m.statusItems.push_back(item);
       }},
      {"标题栏项",
       [](ShellModule& m, const std::string& id) {
         ShellTitleBarItemDefinition item;
         item.id = id;
         m.titleBarItems.push_back(item);
       }},
      {"文件处理项",
       [](ShellModule& m, const std::string& id) {
         m.fileHandlers.push_back({id, {"x" + std::to_string(m.fileHandlers.size())}, {}});
       }},
      {"子菜单", [](ShellModule& m,
                    const std::string& id) { m.menuEntries.push_back(submenuEntry("file", id)); }},
  };
  for (const Kind& kind : kinds) {
    const std::string k = kind.text;
    ShellModule a = moduleNamed("a");
    kind.add(a, "b.x");  // another module's prefix
    kind.add(a, "a.");   // nothing after the prefix
    kind.add(a, "ab.x");
    kind.add(a, "a");
    kind.add(a, "a.x");
    ShellModule b = moduleNamed("b");
    kind.add(b, "a.x");  // a's prefix in b
    kind.add(b, "b.x");
    kind.add(b, "b.x");  // repeated
    EXPECT_EQ(problemsOf({a, b}), (std::vector<std::string>{
                                      k + "“b.x”的标识必须以“a.”开头",
                                      k + "“a.”的标识必须以“a.”开头",
                                      k + "“ab.x”的标识必须以“a.”开头",
                                      k + "“a”的标识必须以“a.”开头",
                                      k + "“a.x”的标识必须以“b.”开头",
                                      k + "“b.x”重复登记",
                                  }))
        << k;
  }
  // Kinds are separate: one id may name a dialog, a command, a tab and an item at once.
  ShellModule a = moduleNamed("a");
  for (const Kind& kind : kinds) kind.add(a, "a.same");
  EXPECT_TRUE(problemsOf({a}).empty());
}

TEST(ShellRegistry, MistakesAreRefusedWithTheirTexts) {
  struct Case {
    const char* what;
    std::function<std::vector<ShellModule>()> modules;
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {
      {"two display areas",
       [] {
         ShellModule a = moduleNamed("a");
         a.displayArea = true;
         ShellModule b = moduleNamed("b");
         b.displayArea = true;
         ShellModule c = moduleNamed("c");
         c.displayArea = true;
         return std::vector<ShellModule>{a, b, c};
       },
       {"显示区只能有一个，“a”与“b”都登记了", "显示区只能有一个，“a”与“c”都登记了"}},
      {"bad extension lists are refused whole",
       [] {
         ShellModule a = moduleNamed("a");
         a.fileHandlers.push_back({"a.none", {}, {}});
         a.fileHandlers.push_back({"a.upper", {"nes", "NES"}, {}});
         a.fileHandlers.push_back({"a.dot", {".wav"}, {}});
         a.fileHandlers.push_back({"a.blank", {""}, {}});
         a.fileHandlers.push_back({"a.none", {"nes"}, {}});  // the refused id is free again
         return std::vector<ShellModule>{a};
       },
       {"文件处理项“a.none”的扩展名必须是小写字母与数字、不带点，且至少有一个",
        "文件处理项“a.upper”的扩展名必须是小写字母与数字、不带点，且至少有一个",
        "文件处理项“a.dot”的扩展名必须是小写字母与数字、不带点，且至少有一个",
        "文件处理项“a.blank”的扩展名必须是小写字母与数字、不带点，且至少有一个"}},
      {"two handlers claim one extension: the later is named first",
       [] {
         ShellModule a = moduleNamed("a");
         a.fileHandlers.push_back({"a.cart", {"nes", "unf"}, {}});
         ShellModule b = moduleNamed("b");
         b.fileHandlers.push_back({"b.cart", {"fds", "nes"}, {}});
         b.fileHandlers.push_back({"b.more", {"unf", "fds"}, {}});
         return std::vector<ShellModule>{a, b};
       },
       {"文件处理项“b.cart”与“a.cart”都认领了扩展名 nes",
        "文件处理项“b.more”与“a.cart”都认领了扩展名 unf",
        "文件处理项“b.more”与“b.cart”都认领了扩展名 fds"}},
      {"menu entries that cannot be placed",
       [] {
         ShellModule a = moduleNamed("a");
         a.commands.push_back(plainCommand("a.x"));
         a.menuEntries.push_back(menuEntry("edit", "a.x"));
         a.menuEntries.push_back(menuEntry("File", "a.x"));
         a.menuEntries.push_back(menuEntry("file", ""));
         ShellMenuEntryDefinition both = submenuEntry("file", "a.sub");
         both.commandId = "a.x";
         a.menuEntries.push_back(both);
         a.menuEntries.push_back(menuEntry("help", "b.y"));
         a.menuEntries.push_back(menuEntry("help", "ab.y"));
         ShellModule b = moduleNamed("b");
         b.commands.push_back(plainCommand("b.y"));
         return std::vector<ShellModule>{a, b};
       },
       {"模块“a”的菜单项放在不存在的菜单里：edit", "模块“a”的菜单项放在不存在的菜单里：File",
        "模块“a”有菜单项既没有命令也没有子菜单", "模块“a”的菜单项不能同时是命令与子菜单：a.x",
        "模块“a”的菜单项只能使用本模块的命令：b.y", "模块“a”的菜单项只能使用本模块的命令：ab.y"}},
      {"references to commands that do not exist, or were refused",
       [] {
         ShellModule a = moduleNamed("a");
         a.commands.push_back(plainCommand("a."));
         a.commands.push_back(plainCommand("a.x"));
         a.commands.push_back(plainCommand("a.x"));  // the first one stays
         a.menuEntries.push_back(menuEntry("file", "a.gone"));
         a.menuEntries.push_back(menuEntry("file", "a."));
         a.menuEntries.push_back(menuEntry("file", "a.x"));
         ShellPanelTabDefinition tab;
         tab.id = "a.tab";
         tab.menuCommands = {"a.x", "a.missing", "b.y"};
         a.panelTabs.push_back(tab);
         return std::vector<ShellModule>{a};
       },
       {"命令“a.”的标识必须以“a.”开头", "命令“a.x”重复登记", "菜单项引用的命令不存在：a.gone",
        "菜单项引用的命令不存在：a.", "底部面板“a.tab”的右键菜单引用的命令不存在：a.missing",
        "底部面板“a.tab”的右键菜单引用的命令不存在：b.y"}},
      {"unusable default chords, in id order",
       [] {
         ShellModule a = moduleNamed("a");
         a.commands.push_back(plainCommand("a.z", "F5"));
         a.commands.push_back(plainCommand("a.y", "Alt+F"));
         a.commands.push_back(plainCommand("a.x", "Ctrl+C"));
         a.commands.push_back(plainCommand("a.w", "MiddleClick"));
         a.commands.push_back(plainCommand("a.v", "Shift+Ctrl+K"));
         a.commands.push_back(plainCommand("a.u", "Alt+G"));
         ShellCommandDefinition mouse = plainCommand("a.t", "RightDoubleClick");
         mouse.allowMouseChord = true;
         a.commands.push_back(mouse);
         return std::vector<ShellModule>{a};
       },
       {"命令“a.v”的默认快捷键 Shift+Ctrl+K 不可用：写法不合格，应写成 Ctrl+Shift+K "
        "这样的形式（修饰键按 Ctrl、Shift、Alt 排列）",
        "命令“a.w”的默认快捷键 MiddleClick 不可用：这条命令不能用鼠标键",
        "命令“a.x”的默认快捷键 Ctrl+C 不可用：留给系统、文本编辑或菜单，不能使用",
        "命令“a.y”的默认快捷键 Alt+F 不可用：留给系统、文本编辑或菜单，不能使用",
        "命令“a.z”的默认快捷键 F5 不可用：必须包含 Ctrl 或 Alt"}},
      {"one default chord twice: the later id is named first, usable or not",
       [] {
         ShellModule b = moduleNamed("b");
         b.commands.push_back(plainCommand("b.open", "Ctrl+O"));
         b.commands.push_back(plainCommand("b.f", "F5"));
         ShellModule a = moduleNamed("a");
         a.commands.push_back(plainCommand("a.open", "Ctrl+O"));
         a.commands.push_back(plainCommand("a.f", "F5"));
         return std::vector<ShellModule>{b, a};
       },
       {"命令“a.f”的默认快捷键 F5 不可用：必须包含 Ctrl 或 Alt",
        "命令“b.f”的默认快捷键 F5 不可用：必须包含 Ctrl 或 Alt",
        "命令“b.f”与“a.f”的默认快捷键 F5 重复", "命令“b.open”与“a.open”的默认快捷键 Ctrl+O 重复"}},
      {"problems of every module, in the order found",
       [] {
         ShellModule a = moduleNamed("a");
         a.menuEntries.push_back(menuEntry("file", "a.gone"));
         ShellModule bad = moduleNamed("B");
         ShellModule c = moduleNamed("c");
         c.dialogs.push_back({"a.d", "对话框"});
         c.commands.push_back(plainCommand("c.k", "Ctrl+A"));
         return std::vector<ShellModule>{a, bad, c};
       },
       {"模块名“B”不合格或重复", "对话框“a.d”的标识必须以“c.”开头",
        "菜单项引用的命令不存在：a.gone",
        "命令“c.k”的默认快捷键 Ctrl+A 不可用：留给系统、文本编辑或菜单，不能使用"}},
  };
  for (const Case& c : cases) EXPECT_EQ(problemsOf(c.modules()), c.problems) << c.what;
}

TEST(ShellRegistry, MakeCommandSetsOnlyItsFourFields) {
  int runs = 0;
  const ShellCommandDefinition command = makeCommand(
      "a.x", [] { return std::string("标题"); }, "Ctrl+K", [&runs](ShellApi&) { ++runs; });
  EXPECT_EQ(command.id, "a.x");
  EXPECT_EQ(command.titleProvider(), "标题");
  EXPECT_EQ(command.defaultChord, "Ctrl+K");
  EXPECT_TRUE(command.bindingTitle.empty());
  EXPECT_TRUE(command.group.empty());
  EXPECT_FALSE(command.allowMouseChord);
  EXPECT_FALSE(command.isEnabled);
  EXPECT_FALSE(command.isChecked);
  ASSERT_TRUE(command.action);
}

}  // namespace
}  // namespace velbra::shell_logic_test::registry_test
