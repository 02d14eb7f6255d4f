#pragma once
// The program's twelve modules in start-up order: the real "shell" module and stand-ins for the
// other eleven with the ids, menus, chords, dialogs, tabs, items and handlers their features
// declare. Every stand-in command records its run; every attach and detach is recorded too.

#include <initializer_list>
#include <string>
#include <vector>

#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/logic/shell_registry.hpp"
#include "velbra/shell/logic/shell_window_module.hpp"

namespace velbra::shell_logic_test {

using win32::contracts::ShellApi;
using win32::contracts::ShellCommandDefinition;
using win32::contracts::ShellDialogDefinition;
using win32::contracts::ShellMenuEntryDefinition;
using win32::contracts::ShellModule;
using win32::contracts::ShellSubmenuDefinition;
using win32::contracts::ShellSubmenuEntry;
using win32::contracts::ShellViewState;

class ProgramModules {
 public:
  std::vector<std::string> log;  // "run ID", "attach NAME", "detach NAME", "drop ID NAME"

  std::vector<ShellModule> build(const win32::contracts::ShellStateService& state) {
    std::vector<ShellModule> modules;
    modules.push_back(win32::logic::createShellModule(state));
    modules.push_back(runtime());
    modules.push_back(media());
    modules.push_back(withDialog("filemanager", "filemanager.dialog", "filemanager.open", "媒体库",
                                 "file", "", "L"));
    modules.push_back(debug());
    modules.push_back(withDialog("preferences", "preferences.preferences", "preferences.open",
                                 "首选项", "settings", "Ctrl+,", ""));
    modules.push_back(withDialog("input", "input.gamepadSettings", "input.openGamepadSettings",
                                 "手柄设置", "settings", "", ""));
    modules.push_back(withDialog("devices", "devices.attachments", "devices.openAttachments",
                                 "设备接入", "settings", "", ""));
    ShellModule machines =
        withDialog("machines", "machines.rom", "machines.open", "机型与 ROM", "settings", "", "");
    machines.dialogs.push_back(dialog("machines.versions", "选择 ROM 版本"));
    modules.push_back(std::move(machines));
    modules.push_back(withDialog("mappers", "mappers.plugins", "mappers.open", "mapper 插件",
                                 "settings", "", ""));
    modules.push_back(speed());
    modules.push_back(system());
    // The media library's entry shows a tick while its window is open, its own access letter.
    modules[3].menuEntries[0].separatorBefore = true;
    modules[3].commands[0].isChecked = [](const ShellViewState& view) {
      return view.openDialogs.count("filemanager.dialog") > 0;
    };
    modules[3].commands[0].action = [](ShellApi& shell) {
      shell.toggleDialog("filemanager.dialog");
    };
    modules[6].menuEntries[0].separatorBefore = true;
    return modules;
  }

  ShellCommandDefinition command(const std::string& id, const std::string& title,
                                 const std::string& chord) {
    return win32::logic::makeCommand(
        id, [title] { return title; }, chord,
        [this, id](ShellApi&) { log.push_back("run " + id); });
  }

 private:
  static ShellDialogDefinition dialog(const std::string& id, const std::string& title) {
    ShellDialogDefinition definition;
    definition.id = id;
    definition.title = title;
    definition.minWidthFromContent = true;
    definition.minHeightFromContent = true;
    return definition;
  }
  static ShellMenuEntryDefinition entry(const std::string& menu, const std::string& commandId,
                                        bool separatorBefore = false) {
    ShellMenuEntryDefinition definition;
    definition.menu = menu;
    definition.commandId = commandId;
    definition.separatorBefore = separatorBefore;
    return definition;
  }
  static ShellMenuEntryDefinition submenu(const std::string& menu,
                                          ShellSubmenuDefinition definition,
                                          bool separatorBefore = false) {
    ShellMenuEntryDefinition entry;
    entry.menu = menu;
    entry.submenu = std::move(definition);
    entry.separatorBefore = separatorBefore;
    return entry;
  }
  static void addStatusItems(ShellModule& module, std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
      win32::contracts::ShellStatusItemDefinition item;
      item.id = id;
      module.statusItems.push_back(std::move(item));
    }
  }
  win32::contracts::ShellFileHandlerDefinition dropHandler(const std::string& id,
                                                           std::vector<std::string> extensions) {
    return {id, std::move(extensions), [this, id](const win32::contracts::DroppedFile& file) {
              log.push_back("drop " + id + " " + file.name);
            }};
  }
  win32::contracts::ShellAttach attach(const std::string& name) {
    return [this, name](ShellApi&) {
      log.push_back("attach " + name);
      return [this, name] { log.push_back("detach " + name); };
    };
  }

  // A feature with one dialog, the command that opens it and its menu entry.
  ShellModule withDialog(const std::string& name, const std::string& dialogId,
                         const std::string& commandId, const std::string& title,
                         const std::string& menu, const std::string& chord,
                         const std::string& accessKey) {
    ShellModule module;
    module.name = name;
    module.dialogs.push_back(dialog(dialogId, title));
    module.commands.push_back(command(commandId, title, chord));
    module.commands.back().action = [dialogId](ShellApi& shell) { shell.openDialog(dialogId); };
    module.menuEntries.push_back(entry(menu, commandId));
    module.menuEntries.back().accessKey = accessKey;
    module.attach = attach(name);
    return module;
  }

  ShellModule runtime() {
    ShellModule module;
    module.name = "runtime";
    module.displayArea = true;
    struct Row {
      const char* id;
      const char* title;
      const char* chord;
    };
    const Row rows[] = {
        {"runtime.openCartridge", "打开卡带", "Ctrl+O"},
        {"runtime.ejectCartridge", "关闭卡带", ""},
        {"runtime.powerToggle", "开机", "Ctrl+F9"},
        {"runtime.pauseToggle", "暂停", "Ctrl+F8"},
        {"runtime.softReset", "软复位", "Ctrl+F7"},
        {"runtime.hardReset", "硬复位", "Ctrl+Shift+F7"},
        {"runtime.muteToggle", "静音", ""},
        {"runtime.familyKeyboardToggle", "接入 Family BASIC 键盘", ""},
        {"runtime.colorToggle", "彩色显示", "Ctrl+F12"},
        {"runtime.typeClipboard", "输入剪贴板文字", "Ctrl+Shift+V"},
        {"runtime.cecSelfTest", "Ctrl+复位+TEST（自检）", "Ctrl+F5"},
        {"runtime.cecStartCold", "Ctrl+复位+西文（冷启动）", "Ctrl+F6"},
        {"runtime.releaseMouse", "释放鼠标", "RightDoubleClick"},
    };
    for (const Row& row : rows) module.commands.push_back(command(row.id, row.title, row.chord));
    module.commands[2].bindingTitle = "开机或断电";
    module.commands[3].bindingTitle = "暂停或继续";
    module.commands[10].group = "中华学习机组合键";
    module.commands[11].group = "中华学习机组合键";
    module.commands[12].allowMouseChord = true;

    module.menuEntries.push_back(submenu("machine", {"runtime.machine",
                                                     "选择机型",
                                                     [] {
                                                       ShellSubmenuEntry sb97;
                                                       sb97.id = "sb97";
                                                       sb97.title = "小霸王 97";
                                                       sb97.checkable = true;
                                                       return std::vector<ShellSubmenuEntry>{sb97};
                                                     },
                                                     {}}));
    module.menuEntries.push_back(entry("file", "runtime.openCartridge"));
    module.menuEntries.push_back(submenu("file", {"runtime.recent", "最近打开", {}, {}}));
    module.menuEntries.push_back(entry("file", "runtime.ejectCartridge"));
    module.menuEntries.push_back(entry("machine", "runtime.powerToggle", true));
    module.menuEntries.push_back(entry("machine", "runtime.pauseToggle"));
    module.menuEntries.push_back(entry("machine", "runtime.softReset", true));
    module.menuEntries.push_back(entry("machine", "runtime.hardReset"));
    module.menuEntries.push_back(entry("machine", "runtime.muteToggle", true));
    module.menuEntries.push_back(entry("machine", "runtime.familyKeyboardToggle"));
    module.menuEntries.push_back(entry("machine", "runtime.colorToggle"));
    module.menuEntries.push_back(entry("machine", "runtime.typeClipboard", true));

    win32::contracts::ShellPanelTabDefinition tab;
    tab.id = "runtime.panel";
    tab.title = "运行";
    tab.autoCollapsible = true;
    tab.menuCommands = {"runtime.powerToggle", "runtime.softReset", "runtime.hardReset"};
    module.panelTabs.push_back(std::move(tab));
    addStatusItems(module, {"runtime.host", "runtime.rom", "runtime.cartridge", "runtime.plugin"});
    module.fileHandlers.push_back(dropHandler("runtime.cartridge", {"nes"}));
    module.attach = attach("runtime");
    return module;
  }

  ShellModule media() {
    ShellModule module;
    module.name = "media";
    win32::contracts::ShellPanelTabDefinition tab;
    tab.id = "media.devices";
    tab.title = "设备";
    tab.icon = 2;
    tab.autoCollapsible = true;
    module.panelTabs.push_back(std::move(tab));
    addStatusItems(module,
                   {"media.floppy.0", "media.floppy.1", "media.floppy.2", "media.floppy.3"});
    win32::contracts::ShellStatusItemDefinition printer;
    printer.id = "media.printer";
    printer.area = win32::contracts::kStatusRight;
    printer.hasPopup = true;
    module.statusItems.push_back(std::move(printer));
    module.fileHandlers.push_back(dropHandler(
        "media.floppyImage",
        {"img", "ima", "vfd", "dsk", "flp", "do", "po", "d13", "2mg", "2img", "nib", "woz"}));
    module.fileHandlers.push_back(dropHandler(
        "media.tapeSound", {"m4a", "mp3", "wav", "aac", "flac", "ogg", "opus", "mp4", "mka"}));
    module.attach = attach("media");
    return module;
  }

  ShellModule debug() {
    ShellModule module;
    module.name = "debug";
    win32::contracts::ShellStatusItemDefinition item;
    item.id = "debug.service";
    item.area = win32::contracts::kStatusRight;
    item.action = [](ShellApi& shell) { shell.runCommand("preferences.open"); };
    module.statusItems.push_back(std::move(item));
    module.attach = attach("debug");
    return module;
  }

  ShellModule speed() {
    ShellModule module;
    module.name = "speed";
    module.commands.push_back(command("speed.up", "加速", "Ctrl+="));
    module.commands.push_back(command("speed.down", "减速", "Ctrl+-"));
    module.commands.push_back(command("speed.reset", "原速", "Ctrl+0"));
    module.commands.push_back(command("speed.showFps", "显示帧率", "Ctrl+Shift+F"));
    module.menuEntries.push_back(
        submenu("settings",
                {"speed.menu",
                 "调速",
                 [] {
                   std::vector<ShellSubmenuEntry> entries;
                   for (const char* id : {"speed.up", "speed.down", "speed.reset"}) {
                     ShellSubmenuEntry e;
                     e.id = id;
                     e.commandId = id;
                     entries.push_back(e);
                   }
                   return entries;
                 },
                 {}},
                true));
    module.menuEntries.push_back(entry("settings", "speed.showFps"));
    return module;
  }

  ShellModule system() {
    ShellModule module;
    module.name = "system";
    ShellDialogDefinition about = dialog("system.about", "关于 Velbra");
    about.height = 560;
    about.minHeight = 320;
    module.dialogs.push_back(about);
    module.commands.push_back(command("system.openHelp", "帮助文档", ""));
    module.commands.push_back(command("system.openChangelog", "更新记录", ""));
    module.commands.push_back(command("system.openLogDirectory", "打开日志目录", ""));
    module.commands.push_back(command("system.checkUpdate", "检查更新", ""));
    module.commands.back().bindingTitle = "检查更新";
    module.commands.push_back(command("system.openAbout", "关于 Velbra", ""));
    module.menuEntries.push_back(entry("help", "system.openHelp"));
    module.menuEntries.push_back(entry("help", "system.openChangelog"));
    module.menuEntries.push_back(entry("help", "system.openLogDirectory"));
    module.menuEntries.push_back(entry("help", "system.checkUpdate", true));
    module.menuEntries.push_back(entry("help", "system.openAbout", true));
    win32::contracts::ShellTitleBarItemDefinition update;
    update.id = "system.update";
    module.titleBarItems.push_back(std::move(update));
    module.attach = attach("system");
    return module;
  }
};

}  // namespace velbra::shell_logic_test
