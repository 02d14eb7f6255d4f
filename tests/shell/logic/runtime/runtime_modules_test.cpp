// The "runtime" and "speed" modules: their records, and the titles, predicates, submenus,
// status items, panel look and actions that read the runtime controller.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "runtime_fixture.hpp"
#include "velbra/shell/logic/runtime/runtime_modules.hpp"

namespace velbra::tests::runtime {
namespace {

using win32::contracts::ShellCommandDefinition;
using win32::contracts::ShellModule;
using win32::contracts::ShellStatusItemView;
using win32::contracts::ShellSubmenuEntry;
using win32::contracts::ShellViewState;

const ShellCommandDefinition& commandOf(const ShellModule& module, const std::string& id) {
  const auto it = std::find_if(module.commands.begin(), module.commands.end(),
                               [&](const ShellCommandDefinition& c) { return c.id == id; });
  if (it == module.commands.end()) throw std::runtime_error("no command " + id);
  return *it;
}

bool enabled(const ShellModule& module, const std::string& id) {
  const auto& command = commandOf(module, id);
  return !command.isEnabled || command.isEnabled(ShellViewState{});
}

std::optional<bool> checked(const ShellModule& module, const std::string& id) {
  const auto& command = commandOf(module, id);
  if (!command.isChecked) return std::nullopt;
  return command.isChecked(ShellViewState{});
}

std::optional<ShellStatusItemView> statusItem(const ShellModule& module, const std::string& id) {
  for (const auto& item : module.statusItems)
    if (item.id == id) return item.provider();
  throw std::runtime_error("no status item " + id);
}

std::vector<ShellSubmenuEntry> submenu(const ShellModule& module, const std::string& id) {
  for (const auto& entry : module.menuEntries)
    if (entry.submenu && entry.submenu->id == id) return entry.submenu->entries();
  throw std::runtime_error("no submenu " + id);
}

std::string submenuTitle(const ShellModule& module, const std::string& id) {
  for (const auto& entry : module.menuEntries)
    if (entry.submenu && entry.submenu->id == id)
      return entry.submenu->titleProvider ? entry.submenu->titleProvider() : entry.submenu->title;
  throw std::runtime_error("no submenu " + id);
}

class RuntimeModules : public RuntimeFixture {
 protected:
  ShellModule runtime = win32::logic::createRuntimeModule(controller);
  ShellModule speed = win32::logic::createRuntimeSpeedModule(controller);
};

TEST_F(RuntimeModules, TheRecordsHoldTheirIdsChordsMenusAndItems) {
  EXPECT_EQ(runtime.name, "runtime");
  EXPECT_TRUE(runtime.displayArea);
  EXPECT_EQ(speed.name, "speed");
  EXPECT_FALSE(speed.displayArea);
  EXPECT_TRUE(runtime.dialogs.empty() && runtime.titleBarItems.empty());
  EXPECT_TRUE(speed.dialogs.empty() && speed.panelTabs.empty() && speed.statusItems.empty() &&
              speed.titleBarItems.empty() && speed.fileHandlers.empty());
  EXPECT_FALSE(speed.attach);

  std::vector<std::pair<std::string, std::string>> chords;
  for (const auto& c : runtime.commands) chords.emplace_back(c.id, c.defaultChord);
  EXPECT_EQ(chords, (std::vector<std::pair<std::string, std::string>>{
                        {"runtime.openCartridge", "Ctrl+O"},
                        {"runtime.ejectCartridge", ""},
                        {"runtime.powerToggle", "Ctrl+F9"},
                        {"runtime.pauseToggle", "Ctrl+F8"},
                        {"runtime.softReset", "Ctrl+F7"},
                        {"runtime.hardReset", "Ctrl+Shift+F7"},
                        {"runtime.muteToggle", ""},
                        {"runtime.familyKeyboardToggle", ""},
                        {"runtime.colorToggle", "Ctrl+F12"},
                        {"runtime.typeClipboard", "Ctrl+Shift+V"},
                        {"runtime.cecSelfTest", "Ctrl+F5"},
                        {"runtime.cecStartCold", "Ctrl+F6"},
                        {"runtime.releaseMouse", "RightDoubleClick"},
                    }));
  chords.clear();
  for (const auto& c : speed.commands) chords.emplace_back(c.id, c.defaultChord);
  EXPECT_EQ(chords,
            (std::vector<std::pair<std::string, std::string>>{{"speed.up", "Ctrl+="},
                                                              {"speed.down", "Ctrl+-"},
                                                              {"speed.reset", "Ctrl+0"},
                                                              {"speed.showFps", "Ctrl+Shift+F"}}));
  // Ids carry their module's prefix; default chords are pairwise distinct.
  std::set<std::string> distinct;
  int withChord = 0;
  for (const auto* module : {&runtime, &speed}) {
    for (const auto& c : module->commands) {
      EXPECT_EQ(c.id.rfind(module->name + ".", 0), 0u) << c.id;
      EXPECT_TRUE(c.titleProvider) << c.id;
      EXPECT_TRUE(c.action) << c.id;
      if (c.defaultChord.empty()) continue;
      ++withChord;
      distinct.insert(c.defaultChord);
    }
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(withChord));
  EXPECT_EQ(commandOf(runtime, "runtime.powerToggle").bindingTitle, "开机或断电");
  EXPECT_EQ(commandOf(runtime, "runtime.pauseToggle").bindingTitle, "暂停或继续");
  EXPECT_EQ(commandOf(runtime, "runtime.cecSelfTest").group, "中华学习机组合键");
  EXPECT_EQ(commandOf(runtime, "runtime.cecStartCold").group, "中华学习机组合键");
  for (const auto& c : runtime.commands)
    EXPECT_EQ(c.allowMouseChord, c.id == "runtime.releaseMouse") << c.id;

  std::vector<std::string> entries;
  for (const auto& e : runtime.menuEntries)
    entries.push_back(e.menu + " " + (e.submenu ? e.submenu->id : e.commandId) +
                      (e.separatorBefore ? " |" : ""));
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "machine runtime.machine", "file runtime.openCartridge",
                         "file runtime.recent", "file runtime.ejectCartridge",
                         "machine runtime.powerToggle |", "machine runtime.pauseToggle",
                         "machine runtime.softReset |", "machine runtime.hardReset",
                         "machine runtime.muteToggle |", "machine runtime.familyKeyboardToggle",
                         "machine runtime.colorToggle", "machine runtime.typeClipboard |"}));
  entries.clear();
  for (const auto& e : speed.menuEntries)
    entries.push_back(e.menu + " " +
                      (e.submenu ? e.submenu->id + "/" + e.submenu->title : e.commandId) +
                      (e.separatorBefore ? " |" : ""));
  EXPECT_EQ(entries,
            (std::vector<std::string>{"settings speed.menu/调速 |", "settings speed.showFps"}));

  ASSERT_EQ(runtime.panelTabs.size(), 1u);
  const auto& tab = runtime.panelTabs[0];
  EXPECT_EQ(tab.id, "runtime.panel");
  EXPECT_EQ(tab.title, "运行");
  EXPECT_TRUE(tab.autoCollapsible);
  EXPECT_FALSE(tab.lamp);
  EXPECT_EQ(tab.menuCommands, (std::vector<std::string>{"runtime.powerToggle", "runtime.softReset",
                                                        "runtime.hardReset"}));
  std::vector<std::string> items;
  for (const auto& item : runtime.statusItems) items.push_back(item.id);
  EXPECT_EQ(items, (std::vector<std::string>{"runtime.host", "runtime.rom", "runtime.cartridge",
                                             "runtime.plugin"}));
  ASSERT_EQ(runtime.fileHandlers.size(), 1u);
  EXPECT_EQ(runtime.fileHandlers[0].id, "runtime.cartridge");
  EXPECT_EQ(runtime.fileHandlers[0].extensions, std::vector<std::string>{"nes"});
}

TEST_F(RuntimeModules, UntilTheFirstRepliesEverythingThatNeedsAMachineIsOffAndHidden) {
  runtime.attach(shell);
  for (const char* id : {"runtime.powerToggle", "runtime.pauseToggle", "runtime.softReset",
                         "runtime.hardReset", "runtime.ejectCartridge", "runtime.colorToggle",
                         "runtime.typeClipboard", "runtime.cecSelfTest"})
    EXPECT_FALSE(enabled(runtime, id)) << id;
  for (const char* id : {"runtime.host", "runtime.rom", "runtime.cartridge", "runtime.plugin"})
    EXPECT_FALSE(statusItem(runtime, id)) << id;
  for (const auto& entry : submenu(runtime, "runtime.machine")) {
    EXPECT_EQ(entry.detail, "暂未支持") << entry.id;
    EXPECT_TRUE(entry.disabled);
  }
  EXPECT_TRUE(submenu(runtime, "runtime.recent").empty());
  EXPECT_EQ(checked(runtime, "runtime.colorToggle"), true) << "no status: shown as colour";
  EXPECT_EQ(runtime.panelTabs[0].look().tooltip, "运行");
}

TEST_F(RuntimeModules, CommandsFollowTheStatus) {
  struct Case {
    const char* name;
    json status;
    std::set<std::string> enabled;  // of the commands below
    const char* powerTitle;
    const char* pauseTitle;
    bool colourChecked;
  };
  const std::vector<std::string> watched = {
      "runtime.powerToggle",   "runtime.pauseToggle",    "runtime.softReset",
      "runtime.hardReset",     "runtime.ejectCartridge", "runtime.colorToggle",
      "runtime.typeClipboard", "runtime.cecSelfTest",    "runtime.cecStartCold"};
  const std::vector<Case> cases = {
      {"FC running",
       statusResult(),
       {"runtime.powerToggle", "runtime.pauseToggle", "runtime.softReset", "runtime.hardReset",
        "runtime.ejectCartridge", "runtime.typeClipboard"},
       "断电",
       "暂停",
       true},
      {"FC off",
       statusResult({{"power", "off"}, {"mode", "paused"}}),
       {"runtime.powerToggle", "runtime.ejectCartridge"},
       "开机",
       "继续",
       true},
      {"powered cec2000 in monochrome",
       statusResult({{"machine", "cec2000"},
                     {"cartridge", nullptr},
                     {"colorSwitch", true},
                     {"colorSwitchOn", false}}),
       {"runtime.powerToggle", "runtime.pauseToggle", "runtime.softReset", "runtime.hardReset",
        "runtime.colorToggle", "runtime.typeClipboard", "runtime.cecSelfTest",
        "runtime.cecStartCold"},
       "断电",
       "暂停",
       false},
      {"powered sb97: no CEC keys",
       statusResult({{"machine", "sb97"}, {"cartridge", nullptr}, {"mode", "paused"}}),
       {"runtime.powerToggle", "runtime.pauseToggle", "runtime.softReset", "runtime.hardReset",
        "runtime.typeClipboard"},
       "断电",
       "继续",
       true},
      {"cec1 off: no CEC keys",
       statusResult(
           {{"machine", "cec1"}, {"cartridge", nullptr}, {"power", "off"}, {"colorSwitch", true}}),
       {"runtime.colorToggle"},
       "开机",
       "继续",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRig rig;
    const auto module = win32::logic::createRuntimeModule(rig.controller);
    rig.start(c.status);
    for (const auto& id : watched) EXPECT_EQ(enabled(module, id), c.enabled.count(id) == 1) << id;
    EXPECT_EQ(commandOf(module, "runtime.powerToggle").titleProvider(), c.powerTitle);
    EXPECT_EQ(commandOf(module, "runtime.pauseToggle").titleProvider(), c.pauseTitle);
    EXPECT_EQ(checked(module, "runtime.colorToggle"), c.colourChecked);
  }
}

TEST_F(RuntimeModules, MuteFamilyKeyboardAndFrameRateAreCheckable) {
  attach();
  EXPECT_EQ(checked(runtime, "runtime.muteToggle"), false);
  EXPECT_EQ(checked(runtime, "runtime.familyKeyboardToggle"), false);
  EXPECT_EQ(checked(speed, "speed.showFps"), false);
  EXPECT_FALSE(checked(runtime, "runtime.openCartridge"));
  controller.toggleMute();
  core.answer("output.setVolume", ScriptedCore::ok({{"volume", 100}, {"muted", true}}));
  core.emit("input.familyKeyboardChanged", {{"connected", true}});
  commandOf(speed, "speed.showFps").action(shell);
  EXPECT_EQ(checked(runtime, "runtime.muteToggle"), true);
  EXPECT_EQ(checked(runtime, "runtime.familyKeyboardToggle"), true);
  EXPECT_EQ(checked(speed, "speed.showFps"), true);
}

TEST_F(RuntimeModules, TheMachineMenuNotesMissingRomsAndUnsupportedMachines) {
  attach(statusResult(),
         json::array({machine("sb97", true, true, "V1"), machine("sb2000", true, false),
                      machine("bbg1", false, true), machine("sb97", false, false)}));
  const auto entries = submenu(runtime, "runtime.machine");
  ASSERT_EQ(entries.size(), 18u);
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e.id + (e.separatorBefore ? "|" : ""));
  EXPECT_EQ(ids, (std::vector<std::string>{"sb97", "sb2000", "bbg1|", "bbg98", "pec586|", "pec9588",
                                           "yuxingc|", "yuxingd", "yuxing98", "yuxingf", "bung|",
                                           "cec1|", "cece", "cec2000", "apple2|", "apple2plus",
                                           "apple2e", "apple2ee"}));
  struct Expect {
    std::size_t index;
    const char* title;
    const char* note;
  };
  for (const auto& e :
       {Expect{0, "小霸王 97", ""}, Expect{1, "小霸王 2000", "未添加 ROM"},
        Expect{2, "步步高 软驱一号", "暂未支持"}, Expect{3, "步步高 98", "暂未支持"},
        Expect{17, "苹果 IIe（增强版）", "暂未支持"}}) {
    SCOPED_TRACE(e.title);
    EXPECT_EQ(entries[e.index].title, e.title);
    EXPECT_EQ(entries[e.index].detail, e.note);
    EXPECT_EQ(entries[e.index].disabled, std::string(e.note) != "");
    EXPECT_TRUE(entries[e.index].checkable);
    EXPECT_TRUE(entries[e.index].commandId.empty());
  }
  // fc is selected: the default title, nothing checked.
  EXPECT_EQ(submenuTitle(runtime, "runtime.machine"), "选择机型");
  EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                           [](const ShellSubmenuEntry& e) { return e.checked; }));

  // Choosing sb97 from the menu selects and boots it; the menu then carries its name.
  entries[0].action(shell);
  EXPECT_EQ(last().method, "machines.boot");
  EXPECT_EQ(last().params, json({{"machine", "sb97"}}));
  EXPECT_EQ(submenuTitle(runtime, "runtime.machine"), "小霸王 97");
  const auto after = submenu(runtime, "runtime.machine");
  EXPECT_TRUE(after[0].checked);
  EXPECT_FALSE(after[1].checked);
}

TEST_F(RuntimeModules, TheRecentMenuListsTheEntriesAndOpensTheChosenOne) {
  attach();
  core.emit("cartridges.loaded");
  core.answer("cartridges.recent",
              ScriptedCore::ok({{"items", json::array({{{"id", 12}, {"name", "mario.nes"}},
                                                       {{"id", -3}, {"name", "odd.nes"}}})}}));
  const auto entries = submenu(runtime, "runtime.recent");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, "12");
  EXPECT_EQ(entries[0].title, "mario.nes");
  EXPECT_EQ(entries[1].id, "-3");
  EXPECT_FALSE(entries[0].checkable || entries[0].checked || entries[0].disabled ||
               entries[0].separatorBefore);
  EXPECT_EQ(submenuTitle(runtime, "runtime.recent"), "最近打开");
  entries[0].action(shell);
  EXPECT_EQ(last().method, "cartridges.openRecent");
  EXPECT_EQ(last().params, json({{"id", 12}}));
}

TEST_F(RuntimeModules, TheSpeedMenuChecksTheRunningStepAndTheStepsLimitUpAndDown) {
  struct Case {
    json status;
    const char* checkedId;  // empty: none
    bool up;
    bool down;
  };
  for (const auto& c : {Case{statusResult({{"speed", 300}}), "x3", true, true},
                        Case{statusResult({{"speed", 300}, {"maxSpeed", true}}), "", true, true},
                        Case{statusResult({{"speed", 600}}), "x6", false, true},
                        Case{statusResult(), "x1", true, false},
                        Case{statusResult({{"speed", 150}}), "", true, true}}) {
    SCOPED_TRACE(c.status.dump());
    CaseRig rig;
    const auto module = win32::logic::createRuntimeSpeedModule(rig.controller);
    rig.start(c.status);
    const auto entries = submenu(module, "speed.menu");
    ASSERT_EQ(entries.size(), 9u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(entries[i].id, entries[i].commandId);
      EXPECT_TRUE(entries[i].title.empty());
    }
    EXPECT_EQ(entries[0].commandId, "speed.up");
    EXPECT_EQ(entries[2].commandId, "speed.reset");
    for (std::size_t i = 3; i < 9; ++i) {
      const auto percent = static_cast<int>(i - 2) * 100;
      EXPECT_EQ(entries[i].id, "x" + std::to_string(i - 2));
      EXPECT_EQ(entries[i].title, std::to_string(percent) + "%");
      EXPECT_EQ(entries[i].checked, entries[i].id == c.checkedId) << entries[i].id;
      EXPECT_EQ(entries[i].separatorBefore, i == 3);
      EXPECT_TRUE(entries[i].checkable);
    }
    EXPECT_EQ(enabled(module, "speed.up"), c.up);
    EXPECT_EQ(enabled(module, "speed.down"), c.down);
    entries[7].action(rig.shell);
    EXPECT_EQ(rig.core.sent.back().params, json({{"percent", 500}}));
  }
}

TEST_F(RuntimeModules, StatusItemsNameTheHostTheRomTheCartridgeAndThePlugIn) {
  struct Case {
    const char* name;
    json status;
    const char* selected;
    std::optional<std::string> host, rom, cartridge, plugin;
  };
  const json machines =
      json::array({machine("sb97", true, true, "V2.1"), machine("cec1", true, true, "")});
  const std::vector<Case> cases = {
      {"FC with a cartridge", statusResult(), "fc", std::nullopt, std::nullopt, "nestest.nes",
       "NROM"},
      {"a Windows path and an empty plug-in name",
       statusResult({{"cartridge", {{"path", "C:\\roms\\zelda.nes"}, {"pluginName", ""}}}}), "fc",
       std::nullopt, std::nullopt, "zelda.nes", ""},
      {"running sb97",
       statusResult({{"machine", "sb97"}, {"cartridge", nullptr}, {"romLabel", "V2.1"}}), "sb97",
       "小霸王 97", "V2.1", std::nullopt, std::nullopt},
      {"a machine the catalog lacks",
       statusResult({{"machine", "famiclone"}, {"cartridge", nullptr}}), "fc", "famiclone",
       std::nullopt, std::nullopt, std::nullopt},
      {"no machine yet, sb97 selected: its ROM",
       statusResult({{"machine", nullptr}, {"cartridge", nullptr}, {"power", "off"}}), "sb97",
       "小霸王 97", "V2.1", std::nullopt, std::nullopt},
      {"no machine yet, cec1 selected with an empty label",
       statusResult({{"machine", nullptr}, {"cartridge", nullptr}, {"power", "off"}}), "cec1",
       "中华学习机 CEC-I", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRig rig(c.selected);
    const auto module = win32::logic::createRuntimeModule(rig.controller);
    rig.start(c.status, machines);
    const std::pair<const char*, const std::optional<std::string>*> expected[] = {
        {"runtime.host", &c.host},
        {"runtime.rom", &c.rom},
        {"runtime.cartridge", &c.cartridge},
        {"runtime.plugin", &c.plugin}};
    for (const auto& [id, text] : expected) {
      const auto item = statusItem(module, id);
      ASSERT_EQ(item.has_value(), text->has_value()) << id;
      if (!item) continue;
      EXPECT_EQ(item->text, **text) << id;
      EXPECT_EQ(item->tone, 0);
      EXPECT_TRUE(item->icons.empty());
    }
  }
  // Tooltips and the muted details.
  attach();
  EXPECT_EQ(statusItem(runtime, "runtime.cartridge")->tooltip, "卡带");
  EXPECT_FALSE(statusItem(runtime, "runtime.cartridge")->muted);
  EXPECT_EQ(statusItem(runtime, "runtime.plugin")->tooltip, "mapper 插件");
  EXPECT_TRUE(statusItem(runtime, "runtime.plugin")->muted);
}

TEST_F(RuntimeModules, TheRunTabShowsTheRunState) {
  attach();
  const auto look = [&] { return runtime.panelTabs[0].look(); };
  struct Case {
    json status;
    const char* tooltip;
    int icon;
    int tone;
  };
  for (const auto& c :
       {Case{statusResult({{"machine", nullptr}, {"power", "off"}}), "运行：未开机", 0, 0},
        Case{statusResult({{"power", "off"}}), "运行：已断电", 0, 0},
        Case{statusResult({{"mode", "paused"}}), "运行：已暂停", 1, 0},
        Case{statusResult(), "运行：运行中", 0, 1}}) {
    SCOPED_TRACE(c.tooltip);
    core.emit("runtime.stateChanged", {{"reason", "inputChanged"}});
    answerStatus(c.status);
    EXPECT_EQ(look().tooltip, c.tooltip);
    EXPECT_EQ(look().icon, c.icon);
    EXPECT_EQ(look().tone, c.tone);
  }
  stateChanged("runEnded", statusResult({{"mode", "paused"}}));
  EXPECT_EQ(look().tooltip, "运行：调试运行中");
  EXPECT_EQ(look().icon, 0);
  EXPECT_EQ(look().tone, 2);
}

TEST_F(RuntimeModules, ActionsReachTheController) {
  int released = 0;
  controller.setReleaseMouseHandler([&] { ++released; });
  auto detachModule = runtime.attach(shell);
  core.answer("runtime.status",
              ScriptedCore::ok(statusResult({{"machine", "cec2000"}, {"speed", 300}})));

  // A dropped .nes file opens by its id; the chord's command opens the dialog.
  runtime.fileHandlers[0].handler({42, "game.nes"});
  EXPECT_EQ(last().method, "cartridges.open");
  EXPECT_EQ(last().params, json({{"droppedId", 42}}));
  commandOf(runtime, "runtime.openCartridge").action(shell);
  EXPECT_EQ(last().method, "cartridges.open");
  EXPECT_EQ(last().params, json::object());

  commandOf(runtime, "runtime.cecStartCold").action(shell);
  EXPECT_EQ(last().params, json({{"kind", "soft"}, {"holdKeys", {"F7"}}}));
  commandOf(runtime, "runtime.cecSelfTest").action(shell);
  EXPECT_EQ(last().params, json({{"kind", "soft"}, {"holdKeys", {"F8"}}}));
  core.answer(core.sent.size() - 1, ScriptedCore::fail("runtime.notPowered", "没通电"));
  EXPECT_EQ(shell.noticeTexts().back(), "Ctrl+复位+TEST（自检）失败：没通电");

  commandOf(speed, "speed.reset").action(shell);
  EXPECT_EQ(last().params, json({{"percent", 100}}));
  commandOf(speed, "speed.down").action(shell);
  EXPECT_EQ(last().params, json({{"percent", 200}}));
  commandOf(runtime, "runtime.releaseMouse").action(shell);
  EXPECT_EQ(released, 1);

  // The module's attach hands back the controller's detach.
  detachModule();
  EXPECT_EQ(core.subscriptions(), 0u);
}

}  // namespace
}  // namespace velbra::tests::runtime
