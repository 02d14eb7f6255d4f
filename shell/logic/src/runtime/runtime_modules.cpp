#include "velbra/shell/logic/runtime/runtime_modules.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace velbra::win32::logic {

using contracts::RunState;
using contracts::ShellCommandDefinition;
using contracts::ShellMenuEntryDefinition;
using contracts::ShellStatusItemView;
using contracts::ShellSubmenuDefinition;
using contracts::ShellSubmenuEntry;
using contracts::ShellViewState;

namespace {

struct CatalogMachine {
  const char* id;
  const char* label;
  bool newGroup;
};

// The learning machines of the machine menu; the classic FC is chosen by loading a cartridge.
constexpr CatalogMachine kCatalog[] = {
    {"sb97", "小霸王 97", false},
    {"sb2000", "小霸王 2000", false},
    {"bbg1", "步步高 软驱一号", true},
    {"bbg98", "步步高 98", false},
    {"pec586", "金字塔 PEC-586(686)", true},
    {"pec9588", "金字塔 PEC-9588", false},
    {"yuxingc", "裕兴 C 型", true},
    {"yuxingd", "裕兴 D 型", false},
    {"yuxing98", "裕兴 98 型", false},
    {"yuxingf", "裕兴 F 型", false},
    {"bung", "邦谷", true},
    {"cec1", "中华学习机 CEC-I", true},
    {"cece", "中华学习机 CEC-E", false},
    {"cec2000", "中华学习机 CEC-2000", false},
    {"apple2", "苹果 II", true},
    {"apple2plus", "苹果 II+", false},
    {"apple2e", "苹果 IIe", false},
    {"apple2ee", "苹果 IIe（增强版）", false},
};

const CatalogMachine* catalogMachine(const std::string& id) {
  const auto it = std::find_if(std::begin(kCatalog), std::end(kCatalog),
                               [&](const CatalogMachine& m) { return id == m.id; });
  return it == std::end(kCatalog) ? nullptr : it;
}

const MachineEntry* machineEntry(const RuntimeController& controller, const std::string& id) {
  const auto& machines = controller.machines();
  const auto it = std::find_if(machines.begin(), machines.end(),
                               [&](const MachineEntry& m) { return m.id == id; });
  return it == machines.end() ? nullptr : &*it;
}

std::function<std::string()> fixedTitle(std::string text) {
  return [text = std::move(text)] { return text; };
}

// A predicate that ignores the shell's view state.
template <typename Function>
contracts::ShellPredicate when(Function function) {
  return [function = std::move(function)](const ShellViewState&) { return function(); };
}

// An action that needs nothing of the shell.
template <typename Function>
contracts::ShellAction run(Function function) {
  return [function = std::move(function)](contracts::ShellApi&) { function(); };
}

std::string fileNameOfPath(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// ---- Status-item texts ----

std::optional<std::string> hostText(const RuntimeController& controller) {
  const auto& status = controller.status();
  if (!status) return std::nullopt;
  const std::string id = status->machine.value_or(controller.machine());
  if (id == "fc") return std::nullopt;
  const auto* machine = catalogMachine(id);
  return machine ? std::string(machine->label) : id;
}

std::optional<std::string> romText(const RuntimeController& controller) {
  const auto& status = controller.status();
  if (!status) return std::nullopt;
  if (status->machine) {
    if (*status->machine == "fc") return std::nullopt;
    return status->romLabel;
  }
  // No machine assembled yet: the ROM the selected machine would boot with.
  if (controller.machine() == "fc") return std::nullopt;
  const auto* entry = machineEntry(controller, controller.machine());
  if (!entry || !entry->hasRom || entry->romLabel.empty()) return std::nullopt;
  return entry->romLabel;
}

std::optional<std::string> cartridgeText(const RuntimeController& controller) {
  const auto& status = controller.status();
  if (!status || !status->cartridge) return std::nullopt;
  return fileNameOfPath(status->cartridge->path);
}

std::optional<std::string> pluginText(const RuntimeController& controller) {
  const auto& status = controller.status();
  if (!status || !status->cartridge) return std::nullopt;
  return status->cartridge->pluginName;
}

contracts::ShellStatusItemDefinition statusItem(
    std::string id, std::string tooltip, bool muted,
    std::optional<std::string> (*text)(const RuntimeController&), RuntimeController& controller) {
  contracts::ShellStatusItemDefinition item;
  item.id = std::move(id);
  item.area = contracts::kStatusLeft;
  item.provider = [&controller, text, tooltip = std::move(tooltip),
                   muted]() -> std::optional<ShellStatusItemView> {
    auto shown = text(controller);
    if (!shown) return std::nullopt;
    ShellStatusItemView view;
    view.text = std::move(*shown);
    view.tooltip = tooltip;
    view.muted = muted;
    return view;
  };
  return item;
}

// ---- The run panel tab ----

std::optional<std::string> runStateText(const RuntimeController& controller) {
  switch (statusRunState(controller.status())) {
    case RunState::none:
      return std::nullopt;
    case RunState::noMachine:
      return "未开机";
    case RunState::off:
      return "已断电";
    case RunState::running:
      return "运行中";
    case RunState::paused:
      return "已暂停";
  }
  return std::nullopt;
}

contracts::ShellPanelLook runtimePanelLook(const RuntimeController& controller) {
  contracts::ShellPanelLook look;
  const bool debugDriven = controller.isDebugDriven();
  if (debugDriven) {
    look.tooltip = "运行：调试运行中";
  } else if (const auto text = runStateText(controller)) {
    look.tooltip = "运行：" + *text;
  } else {
    look.tooltip = "运行";
  }
  const auto state = controller.displayRunState();
  if (state == RunState::running) {
    look.icon = 0;
    look.tone = debugDriven ? 2 : 1;
  } else if (state == RunState::paused) {
    look.icon = 1;
    look.tone = 0;
  }
  return look;
}

// ---- Submenus ----

std::vector<ShellSubmenuEntry> machineMenuItems(RuntimeController& controller) {
  std::vector<ShellSubmenuEntry> entries;
  for (const auto& machine : kCatalog) {
    const auto* entry = machineEntry(controller, machine.id);
    std::string note;
    if (!entry || !entry->supported)
      note = "暂未支持";
    else if (!entry->hasRom)
      note = "未添加 ROM";
    ShellSubmenuEntry item;
    item.id = machine.id;
    item.title = machine.label;
    item.disabled = !note.empty();
    item.detail = std::move(note);
    item.checked = controller.machine() == machine.id;
    item.checkable = true;
    item.separatorBefore = machine.newGroup;
    item.action =
        run([&controller, id = std::string(machine.id)] { controller.chooseMachine(id); });
    entries.push_back(std::move(item));
  }
  return entries;
}

std::vector<ShellSubmenuEntry> recentItems(RuntimeController& controller) {
  std::vector<ShellSubmenuEntry> entries;
  for (const auto& recent : controller.recent()) {
    ShellSubmenuEntry item;
    item.id = std::to_string(recent.id);
    item.title = recent.name;
    item.action = run([&controller, id = recent.id] { controller.openRecent(id); });
    entries.push_back(std::move(item));
  }
  return entries;
}

std::vector<ShellSubmenuEntry> speedItems(RuntimeController& controller) {
  std::vector<ShellSubmenuEntry> entries;
  for (const char* command : {"speed.up", "speed.down", "speed.reset"}) {
    ShellSubmenuEntry item;
    item.id = item.commandId = command;
    entries.push_back(std::move(item));
  }
  for (const auto percent : kSpeedSteps) {
    ShellSubmenuEntry item;
    item.id = "x" + std::to_string(percent / 100);
    item.title = std::to_string(percent) + "%";
    item.checked = controller.isCurrentSpeed(percent);
    item.checkable = true;
    item.separatorBefore = percent == kSpeedSteps[0];
    item.action = run([&controller, percent] { controller.setSpeed(percent); });
    entries.push_back(std::move(item));
  }
  return entries;
}

ShellMenuEntryDefinition commandEntry(const char* menu, const char* commandId,
                                      bool separatorBefore = false) {
  ShellMenuEntryDefinition entry;
  entry.menu = menu;
  entry.commandId = commandId;
  entry.separatorBefore = separatorBefore;
  return entry;
}

ShellMenuEntryDefinition submenuEntry(const char* menu, ShellSubmenuDefinition submenu,
                                      bool separatorBefore = false) {
  ShellMenuEntryDefinition entry;
  entry.menu = menu;
  entry.submenu = std::move(submenu);
  entry.separatorBefore = separatorBefore;
  return entry;
}

ShellCommandDefinition command(std::string id, std::function<std::string()> title,
                               std::string chord, contracts::ShellAction action,
                               contracts::ShellPredicate isEnabled = {},
                               contracts::ShellPredicate isChecked = {}) {
  ShellCommandDefinition definition;
  definition.id = std::move(id);
  definition.titleProvider = std::move(title);
  definition.defaultChord = std::move(chord);
  definition.action = std::move(action);
  definition.isEnabled = std::move(isEnabled);
  definition.isChecked = std::move(isChecked);
  return definition;
}

bool cecResetAvailable(const RuntimeController& controller) {
  const auto& status = controller.status();
  if (!status || !status->machine) return false;
  const auto& id = *status->machine;
  return (id == "cec1" || id == "cece" || id == "cec2000") && controller.controls().canSoftReset;
}

std::vector<ShellCommandDefinition> runtimeCommands(RuntimeController& c) {
  std::vector<ShellCommandDefinition> commands;
  commands.push_back(command("runtime.openCartridge", fixedTitle("打开卡带"), "Ctrl+O",
                             run([&c] { c.openCartridge(); })));
  commands.push_back(command("runtime.ejectCartridge", fixedTitle("关闭卡带"), "",
                             run([&c] { c.ejectCartridge(); }),
                             when([&c] { return c.controls().canEject; })));
  commands.push_back(command(
      "runtime.powerToggle", [&c] { return c.powerTitle(); }, "Ctrl+F9",
      run([&c] { c.powerToggle(); }), when([&c] { return c.controls().canPower; })));
  commands.back().bindingTitle = "开机或断电";
  commands.push_back(command(
      "runtime.pauseToggle", [&c] { return c.pauseTitle(); }, "Ctrl+F8",
      run([&c] { c.pauseToggle(); }), when([&c] { return c.controls().canPause; })));
  commands.back().bindingTitle = "暂停或继续";
  commands.push_back(command("runtime.softReset", fixedTitle("软复位"), "Ctrl+F7",
                             run([&c] { c.softReset(); }),
                             when([&c] { return c.controls().canSoftReset; })));
  commands.push_back(command("runtime.hardReset", fixedTitle("硬复位"), "Ctrl+Shift+F7",
                             run([&c] { c.hardReset(); }),
                             when([&c] { return c.controls().canHardReset; })));
  commands.push_back(command("runtime.muteToggle", fixedTitle("静音"), "",
                             run([&c] { c.toggleMute(); }), {}, when([&c] { return c.muted(); })));
  commands.push_back(command("runtime.familyKeyboardToggle", fixedTitle("接入 Family BASIC 键盘"),
                             "", run([&c] { c.toggleFamilyKeyboard(); }), {},
                             when([&c] { return c.familyKeyboardConnected(); })));
  commands.push_back(command("runtime.colorToggle", fixedTitle("彩色显示"), "Ctrl+F12",
                             run([&c] { c.toggleColor(); }),
                             when([&c] { return c.status() && c.status()->colorSwitch; }),
                             when([&c] { return !c.status() || c.status()->colorSwitchOn; })));
  commands.push_back(command("runtime.typeClipboard", fixedTitle("输入剪贴板文字"), "Ctrl+Shift+V",
                             run([&c] { c.typeClipboardText(); }),
                             when([&c] { return c.poweredMachine(); })));
  // The learning machine's Ctrl+RESET+key combinations: a soft reset with the key held.
  struct CecReset {
    const char* id;
    const char* title;
    const char* chord;
    const char* key;
  };
  for (const auto& reset :
       {CecReset{"runtime.cecSelfTest", "Ctrl+复位+TEST（自检）", "Ctrl+F5", "F8"},
        CecReset{"runtime.cecStartCold", "Ctrl+复位+西文（冷启动）", "Ctrl+F6", "F7"}}) {
    commands.push_back(
        command(reset.id, fixedTitle(reset.title), reset.chord,
                run([&c, title = std::string(reset.title), key = std::string(reset.key)] {
                  c.softResetHolding(title, {key});
                }),
                when([&c] { return cecResetAvailable(c); })));
    commands.back().group = "中华学习机组合键";
  }
  commands.push_back(command("runtime.releaseMouse", fixedTitle("释放鼠标"), "RightDoubleClick",
                             run([&c] { c.releaseMouse(); })));
  commands.back().allowMouseChord = true;
  return commands;
}

}  // namespace

contracts::ShellModule createRuntimeModule(RuntimeController& controller) {
  contracts::ShellModule module;
  module.name = "runtime";
  module.displayArea = true;
  module.commands = runtimeCommands(controller);

  ShellSubmenuDefinition machines;
  machines.id = "runtime.machine";
  machines.title = "选择机型";
  machines.entries = [&controller] { return machineMenuItems(controller); };
  // Once a learning machine is chosen, the menu shows its name.
  machines.titleProvider = [&controller] {
    const auto* machine = catalogMachine(controller.machine());
    return std::string(machine ? machine->label : "选择机型");
  };
  ShellSubmenuDefinition recent;
  recent.id = "runtime.recent";
  recent.title = "最近打开";
  recent.entries = [&controller] { return recentItems(controller); };

  module.menuEntries = {
      submenuEntry("machine", std::move(machines)),
      commandEntry("file", "runtime.openCartridge"),
      submenuEntry("file", std::move(recent)),
      commandEntry("file", "runtime.ejectCartridge"),
      commandEntry("machine", "runtime.powerToggle", true),
      commandEntry("machine", "runtime.pauseToggle"),
      commandEntry("machine", "runtime.softReset", true),
      commandEntry("machine", "runtime.hardReset"),
      commandEntry("machine", "runtime.muteToggle", true),
      commandEntry("machine", "runtime.familyKeyboardToggle"),
      commandEntry("machine", "runtime.colorToggle"),
      commandEntry("machine", "runtime.typeClipboard", true),
  };

  contracts::ShellPanelTabDefinition tab;
  tab.id = "runtime.panel";
  tab.title = "运行";
  tab.icon = 0;
  tab.look = [&controller] { return runtimePanelLook(controller); };
  tab.autoCollapsible = true;
  tab.menuCommands = {"runtime.powerToggle", "runtime.softReset", "runtime.hardReset"};
  module.panelTabs.push_back(std::move(tab));

  module.statusItems = {
      statusItem("runtime.host", "主机型号", false, hostText, controller),
      statusItem("runtime.rom", "ROM 版本", true, romText, controller),
      statusItem("runtime.cartridge", "卡带", false, cartridgeText, controller),
      statusItem("runtime.plugin", "mapper 插件", true, pluginText, controller),
  };

  contracts::ShellFileHandlerDefinition cartridges;
  cartridges.id = "runtime.cartridge";
  cartridges.extensions = {"nes"};
  cartridges.handler = [&controller](const contracts::DroppedFile& file) {
    controller.openDroppedCartridge(file.id);
  };
  module.fileHandlers.push_back(std::move(cartridges));

  module.attach = [&controller](contracts::ShellApi& shell) { return controller.attach(shell); };
  return module;
}

contracts::ShellModule createRuntimeSpeedModule(RuntimeController& controller) {
  auto& c = controller;
  contracts::ShellModule module;
  module.name = "speed";
  module.commands.push_back(
      command("speed.up", fixedTitle("加速"), "Ctrl+=", run([&c] { c.speedUp(); }),
              when([&c] { return nextSpeedStep(c.currentSpeed()).has_value(); })));
  module.commands.push_back(
      command("speed.down", fixedTitle("减速"), "Ctrl+-", run([&c] { c.speedDown(); }),
              when([&c] { return previousSpeedStep(c.currentSpeed()).has_value(); })));
  module.commands.push_back(
      command("speed.reset", fixedTitle("原速"), "Ctrl+0", run([&c] { c.setSpeed(100); })));
  module.commands.push_back(command("speed.showFps", fixedTitle("显示帧率"), "Ctrl+Shift+F",
                                    run([&c] { c.toggleShowFps(); }), {},
                                    when([&c] { return c.showFps(); })));
  ShellSubmenuDefinition speeds;
  speeds.id = "speed.menu";
  speeds.title = "调速";
  speeds.entries = [&c] { return speedItems(c); };
  module.menuEntries = {submenuEntry("settings", std::move(speeds), true),
                        commandEntry("settings", "speed.showFps")};
  return module;
}

}  // namespace velbra::win32::logic
