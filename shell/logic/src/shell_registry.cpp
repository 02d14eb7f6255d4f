#include "velbra/shell/logic/shell_registry.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "velbra/shell/logic/key_chords.hpp"

namespace velbra::win32::logic {

using contracts::ShellMenuEntryDefinition;
using contracts::ShellModule;

namespace {

bool isLowerOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isModuleName(const std::string& name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z' || name.back() == '-') return false;
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '-') {
      if (name[i - 1] == '-') return false;
    } else if (!isLowerOrDigit(c)) {
      return false;
    }
  }
  return true;
}

bool isExtension(const std::string& extension) {
  return !extension.empty() && std::all_of(extension.begin(), extension.end(), isLowerOrDigit);
}

bool isTopMenu(const std::string& id) {
  return std::any_of(kTopMenus.begin(), kTopMenus.end(),
                     [&](const TopMenu& menu) { return id == menu.id; });
}

bool hasPrefix(const std::string& id, const std::string& prefix) {
  return id.size() >= prefix.size() && id.compare(0, prefix.size(), prefix) == 0;
}

// One kind of declaration: its name in the problem texts and the ids already registered.
struct IdKind {
  const char* text;
  std::set<std::string> ids;
};

class RegistryBuilder {
 public:
  ShellRegistry build(std::vector<ShellModule> modules) {
    std::vector<ShellMenuEntryDefinition> shellEntries;
    std::set<std::string> names;
    for (ShellModule& module : modules) {
      if (!isModuleName(module.name) || !names.insert(module.name).second) {
        problem("模块名“" + module.name + "”不合格或重复");
        continue;
      }
      takeModule(module, module.name == "shell" ? shellEntries : registry_.menuEntries);
    }
    for (ShellMenuEntryDefinition& entry : shellEntries)
      registry_.menuEntries.push_back(std::move(entry));
    checkReferences();
    checkDefaultChords();
    if (!problems_.empty()) {
      std::string message = "外壳登记有误：";
      for (const std::string& text : problems_) message += "\n- " + text;
      throw std::runtime_error(message);
    }
    return std::move(registry_);
  }

 private:
  void problem(std::string text) { problems_.push_back(std::move(text)); }

  // The id starts with the module's prefix and is new for its kind.
  bool passes(const IdKind& kind, const std::string& module, const std::string& id) {
    const std::string prefix = module + ".";
    if (id.size() <= prefix.size() || !hasPrefix(id, prefix)) {
      problem(std::string(kind.text) + "“" + id + "”的标识必须以“" + prefix + "”开头");
      return false;
    }
    if (kind.ids.count(id)) {
      problem(std::string(kind.text) + "“" + id + "”重复登记");
      return false;
    }
    return true;
  }
  // passes, and the id is then taken.
  bool accept(IdKind& kind, const std::string& module, const std::string& id) {
    if (!passes(kind, module, id)) return false;
    kind.ids.insert(id);
    return true;
  }

  void takeModule(ShellModule& module, std::vector<ShellMenuEntryDefinition>& entries) {
    const std::string& name = module.name;
    if (module.displayArea) {
      if (!registry_.displayAreaModule.empty()) {
        problem("显示区只能有一个，“" + registry_.displayAreaModule + "”与“" + name + "”都登记了");
      } else {
        registry_.displayAreaModule = name;
      }
    }
    for (auto& dialog : module.dialogs) {
      if (accept(dialogs_, name, dialog.id))
        registry_.dialogs.emplace(dialog.id, std::move(dialog));
    }
    for (auto& command : module.commands) {
      if (accept(commands_, name, command.id))
        registry_.commands.emplace(command.id, std::move(command));
    }
    for (auto& tab : module.panelTabs) {
      if (accept(panelTabs_, name, tab.id)) registry_.panelTabs.push_back(std::move(tab));
    }
    for (auto& item : module.statusItems) {
      if (accept(statusItems_, name, item.id)) registry_.statusItems.push_back(std::move(item));
    }
    for (auto& item : module.titleBarItems) {
      if (accept(titleBarItems_, name, item.id)) registry_.titleBarItems.push_back(std::move(item));
    }
    for (auto& handler : module.fileHandlers) takeFileHandler(name, handler);
    for (auto& entry : module.menuEntries) {
      if (acceptMenuEntry(name, entry)) entries.push_back(std::move(entry));
    }
    if (module.attach) registry_.attachments.emplace_back(name, std::move(module.attach));
  }

  void takeFileHandler(const std::string& module, contracts::ShellFileHandlerDefinition& handler) {
    if (!passes(fileHandlers_, module, handler.id)) return;
    if (handler.extensions.empty() ||
        !std::all_of(handler.extensions.begin(), handler.extensions.end(), isExtension)) {
      problem("文件处理项“" + handler.id + "”的扩展名必须是小写字母与数字、不带点，且至少有一个");
      return;
    }
    fileHandlers_.ids.insert(handler.id);
    for (const std::string& extension : handler.extensions) {
      const auto [claim, fresh] = extensionOwners_.emplace(extension, handler.id);
      if (!fresh) {
        problem("文件处理项“" + handler.id + "”与“" + claim->second + "”都认领了扩展名 " +
                extension);
      }
    }
    registry_.fileHandlers.push_back(std::move(handler));
  }

  bool acceptMenuEntry(const std::string& module, const ShellMenuEntryDefinition& entry) {
    if (!isTopMenu(entry.menu)) {
      problem("模块“" + module + "”的菜单项放在不存在的菜单里：" + entry.menu);
      return false;
    }
    if (entry.commandId.empty()) {
      if (!entry.submenu) {
        problem("模块“" + module + "”有菜单项既没有命令也没有子菜单");
        return false;
      }
      return accept(submenus_, module, entry.submenu->id);
    }
    if (entry.submenu) {
      problem("模块“" + module + "”的菜单项不能同时是命令与子菜单：" + entry.commandId);
      return false;
    }
    if (!hasPrefix(entry.commandId, module + ".")) {
      problem("模块“" + module + "”的菜单项只能使用本模块的命令：" + entry.commandId);
      return false;
    }
    return true;
  }

  void checkReferences() {
    for (const ShellMenuEntryDefinition& entry : registry_.menuEntries) {
      if (!entry.commandId.empty() && !registry_.commands.count(entry.commandId)) {
        problem("菜单项引用的命令不存在：" + entry.commandId);
      }
    }
    for (const auto& tab : registry_.panelTabs) {
      for (const std::string& commandId : tab.menuCommands) {
        if (!registry_.commands.count(commandId)) {
          problem("底部面板“" + tab.id + "”的右键菜单引用的命令不存在：" + commandId);
        }
      }
    }
  }

  void checkDefaultChords() {
    const std::vector<char> accessKeys = topMenuAccessKeys();
    for (const auto& [id, command] : registry_.commands) {
      const std::string& chord = command.defaultChord;
      if (chord.empty()) continue;
      if (const auto broken = chordProblem(chord, accessKeys, command.allowMouseChord)) {
        problem("命令“" + id + "”的默认快捷键 " + chord + " 不可用：" + *broken);
      }
      const auto [holder, fresh] = registry_.defaultChords.emplace(chord, id);
      if (!fresh)
        problem("命令“" + id + "”与“" + holder->second + "”的默认快捷键 " + chord + " 重复");
    }
  }

  ShellRegistry registry_;
  std::vector<std::string> problems_;
  IdKind dialogs_{"对话框", {}};
  IdKind commands_{"命令", {}};
  IdKind panelTabs_{"底部面板页签", {}};
  IdKind statusItems_{"状态项", {}};
  IdKind titleBarItems_{"标题栏项", {}};
  IdKind fileHandlers_{"文件处理项", {}};
  IdKind submenus_{"子菜单", {}};
  std::map<std::string, std::string> extensionOwners_;  // extension to the handler that claimed it
};

}  // namespace

std::vector<char> topMenuAccessKeys() {
  std::vector<char> keys;
  for (const TopMenu& menu : kTopMenus) keys.push_back(menu.accessKey);
  return keys;
}

ShellRegistry buildShellRegistry(std::vector<ShellModule> modules) {
  return RegistryBuilder().build(std::move(modules));
}

contracts::ShellCommandDefinition makeCommand(std::string id,
                                              std::function<std::string()> titleProvider,
                                              std::string defaultChord,
                                              contracts::ShellAction action) {
  contracts::ShellCommandDefinition command;
  command.id = std::move(id);
  command.titleProvider = std::move(titleProvider);
  command.defaultChord = std::move(defaultChord);
  command.action = std::move(action);
  return command;
}

}  // namespace velbra::win32::logic
