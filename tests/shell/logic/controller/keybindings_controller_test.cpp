// The key-bindings table: groups, capture, refusals with their texts, overrides saved and read
// back from the real shell-state file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "program_modules.hpp"
#include "shell_fakes.hpp"
#include "velbra/shell/infra/shell_state_store.hpp"
#include "velbra/shell/logic/keybindings_controller.hpp"
#include "velbra/shell/logic/shell_controller.hpp"
#include "velbra/shell/platform/json_file_store.hpp"

namespace velbra::shell_logic_test::keybindings_test {
namespace {

using win32::contracts::KeybindingRowView;
using win32::contracts::KeybindingsView;
using win32::logic::buildShellRegistry;
using win32::logic::KeybindingsController;
using win32::logic::ShellRegistry;

constexpr int kKeyEsc = 27;
constexpr int kKeyShift = 16;
constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;

// A small program: the file menu shows open and eject, the machine menu shows pause and also
// open; a command with a group of its own, one with a group but shown by a submenu, one shown
// nowhere, two that take mouse chords.
struct SmallProgram {
  SmallProgram() {
    ShellModule a;
    a.name = "a";
    a.commands.push_back(modules.command("a.open", "打开卡带", "Ctrl+O"));
    a.commands.push_back(modules.command("a.eject", "关闭卡带", ""));
    a.commands.push_back(modules.command("a.pause", "暂停", "Ctrl+F8"));
    a.commands.back().bindingTitle = "暂停或继续";
    a.commands.push_back(modules.command("a.selfTest", "自检", "Ctrl+F5"));
    a.commands.back().group = "组合键";
    a.commands.push_back(modules.command("a.listed", "已列出", "Ctrl+F6"));
    a.commands.back().group = "空组";
    a.commands.push_back(modules.command("a.hidden", "隐藏", ""));
    a.commands.push_back(modules.command("a.release", "释放鼠标", "RightDoubleClick"));
    a.commands.back().allowMouseChord = true;
    a.commands.push_back(modules.command("a.grab", "抓取", ""));
    a.commands.back().allowMouseChord = true;
    a.commands.push_back(win32::logic::makeCommand("a.untitled", {}, "Ctrl+U", {}));
    for (const auto& [menu, id] :
         std::vector<std::pair<std::string, std::string>>{{"machine", "a.pause"},
                                                          {"file", "a.open"},
                                                          {"file", "a.eject"},
                                                          {"machine", "a.open"}}) {
      ShellMenuEntryDefinition entry;
      entry.menu = menu;
      entry.commandId = id;
      a.menuEntries.push_back(entry);
    }
    ShellMenuEntryDefinition sub;
    sub.menu = "help";
    sub.submenu =
        ShellSubmenuDefinition{"a.sub",
                               "子菜单",
                               [] {
                                 ShellSubmenuEntry listed;
                                 listed.id = "x";
                                 listed.commandId = "a.listed";
                                 ShellSubmenuEntry again;
                                 again.id = "y";
                                 again.commandId = "a.open";
                                 ShellSubmenuEntry gone;
                                 gone.id = "z";
                                 gone.commandId = "a.gone";
                                 return std::vector<ShellSubmenuEntry>{listed, again, gone};
                               },
                               {}};
    a.menuEntries.push_back(sub);
    std::vector<ShellModule> list;
    list.push_back(std::move(a));
    registry = buildShellRegistry(std::move(list));
  }

  std::unique_ptr<KeybindingsController> controller() {
    return std::make_unique<KeybindingsController>(registry.commands, registry.menuEntries, state,
                                                   [this] { ++changes; });
  }

  ProgramModules modules;
  ShellRegistry registry;
  MemoryShellState state;
  int changes = 0;
};

const KeybindingRowView* rowOf(const KeybindingsView& view, const std::string& id) {
  for (const auto& group : view.groups) {
    for (const auto& row : group.rows) {
      if (row.commandId == id) return &row;
    }
  }
  return nullptr;
}

std::vector<std::string> groupIds(const KeybindingsController& controller) {
  std::vector<std::string> ids;
  for (const auto& group : controller.groups()) ids.push_back(group.id);
  return ids;
}

TEST(Keybindings, TheProgramsCommandsAreGroupedByMenuThenOwnGroupThenOther) {
  MemoryShellState state;
  ProgramModules program;
  const ShellRegistry registry = buildShellRegistry(program.build(state));
  KeybindingsController controller(registry.commands, registry.menuEntries, state, {});
  const KeybindingsView view = controller.view();
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& group : view.groups) {
    std::vector<std::string> ids;
    for (const auto& row : group.rows) ids.push_back(row.commandId);
    groups.emplace_back(group.title, ids);
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"文件",
       {"runtime.openCartridge", "runtime.ejectCartridge", "filemanager.open", "shell.quit"}},
      {"机器",
       {"runtime.powerToggle", "runtime.pauseToggle", "runtime.softReset", "runtime.hardReset",
        "runtime.muteToggle", "runtime.familyKeyboardToggle", "runtime.colorToggle",
        "runtime.typeClipboard"}},
      {"设置",
       {"preferences.open", "input.openGamepadSettings", "devices.openAttachments", "machines.open",
        "mappers.open", "speed.up", "speed.down", "speed.reset", "speed.showFps",
        "shell.toggleFullScreen", "shell.toggleAlwaysOnTop"}},
      {"帮助",
       {"system.openHelp", "system.openChangelog", "system.openLogDirectory", "system.checkUpdate",
        "system.openAbout"}},
      {"中华学习机组合键", {"runtime.cecSelfTest", "runtime.cecStartCold"}},
      {"其他", {"runtime.releaseMouse"}},
  };
  EXPECT_EQ(groups, expected);
  EXPECT_FALSE(view.changed);
  const auto* power = rowOf(view, "runtime.powerToggle");
  ASSERT_TRUE(power);
  EXPECT_EQ(power->title, "开机或断电");
  EXPECT_EQ(power->chord, "Ctrl+F9");
  const auto* release = rowOf(view, "runtime.releaseMouse");
  ASSERT_TRUE(release);
  EXPECT_EQ(release->chordLabel, "双击右键");
  EXPECT_TRUE(release->mouseAllowed);
  EXPECT_EQ(controller.commandForChord("Ctrl+F11"), "shell.toggleFullScreen");
  EXPECT_EQ(controller.commandForChord(""), std::nullopt);
  EXPECT_EQ(controller.commandForChord("Ctrl+K"), std::nullopt);
}

TEST(Keybindings, ACommandIsListedOnceInTheFirstGroupThatShowsIt) {
  SmallProgram program;
  const auto controller = program.controller();
  // "a.open" is in file and machine and the help submenu; "a.listed" has a group of its own,
  // but the help submenu shows it, so that group never appears.
  EXPECT_EQ(groupIds(*controller),
            (std::vector<std::string>{"file", "machine", "help", "组合键", "other"}));
  const auto& groups = controller->groups();
  EXPECT_EQ(groups[0].commandIds, (std::vector<std::string>{"a.open", "a.eject"}));
  EXPECT_EQ(groups[1].commandIds, (std::vector<std::string>{"a.pause"}));
  EXPECT_EQ(groups[2].commandIds, (std::vector<std::string>{"a.listed"}));
  EXPECT_EQ(groups[3].title, "组合键");
  EXPECT_EQ(groups[3].commandIds, (std::vector<std::string>{"a.selfTest"}));
  EXPECT_EQ(groups[4].title, "其他");
  EXPECT_EQ(groups[4].commandIds,
            (std::vector<std::string>{"a.grab", "a.hidden", "a.release", "a.untitled"}));
  const KeybindingsView view = controller->view();
  EXPECT_EQ(rowOf(view, "a.untitled")->title, "a.untitled");
  EXPECT_EQ(rowOf(view, "a.pause")->title, "暂停或继续");
  EXPECT_EQ(rowOf(view, "a.eject")->chord, "");
}

TEST(Keybindings, CapturingAKeyBindsItAndSavesOnlyTheOverride) {
  SmallProgram program;
  const auto controller = program.controller();
  int notices = 0;
  auto unsubscribe = controller->subscribe([&notices] { ++notices; });

  controller->beginCapture("a.eject");
  EXPECT_TRUE(controller->view().groups[0].rows[1].capturing);
  EXPECT_TRUE(controller->captureKey(kKeyShift, kShift));  // a modifier alone keeps it waiting
  EXPECT_TRUE(controller->view().groups[0].rows[1].capturing);
  EXPECT_EQ(program.state.saves, 0);
  EXPECT_TRUE(controller->captureKey('E', kCtrl | kShift));
  EXPECT_EQ(controller->chordFor("a.eject"), "Ctrl+Shift+E");
  EXPECT_EQ(controller->commandForChord("Ctrl+Shift+E"), "a.eject");
  EXPECT_EQ(program.state.state().keybindings,
            (std::map<std::string, std::string>{{"a.eject", "Ctrl+Shift+E"}}));
  EXPECT_EQ(program.state.saves, 1);
  EXPECT_EQ(program.changes, 1);
  const KeybindingsView view = controller->view();
  EXPECT_TRUE(view.changed);
  EXPECT_TRUE(rowOf(view, "a.eject")->changed);
  EXPECT_FALSE(rowOf(view, "a.eject")->capturing);
  EXPECT_EQ(notices, 2);  // the capture began, the chord was saved

  // The command's own default: accepted, and nothing is stored for it.
  controller->beginCapture("a.open");
  EXPECT_TRUE(controller->captureKey('O', kCtrl));
  EXPECT_EQ(controller->chordFor("a.open"), "Ctrl+O");
  EXPECT_EQ(program.state.state().keybindings.count("a.open"), 0u);
  EXPECT_EQ(program.state.saves, 2);

  // No capture: keys are not consumed.
  EXPECT_FALSE(controller->captureKey('K', kCtrl));
  EXPECT_FALSE(controller->captureChord("MiddleClick"));
  EXPECT_EQ(notices, 4);
  unsubscribe();
  controller->beginCapture("a.open");
  EXPECT_EQ(notices, 4);
}

TEST(Keybindings, RefusedChordsShowTheirReasonInTheRowAndChangeNothing) {
  struct Case {
    const char* what;
    std::string command;
    std::function<bool(KeybindingsController&)> capture;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"taken by another command", "a.eject",
       [](KeybindingsController& c) { return c.captureKey('O', kCtrl); },
       "Ctrl+O 已用于“打开卡带”"},
      {"taken by a command with a fixed table title", "a.eject",
       [](KeybindingsController& c) { return c.captureKey(119, kCtrl); },
       "Ctrl+F8 已用于“暂停或继续”"},
      {"a mouse chord is named as stored", "a.grab",
       [](KeybindingsController& c) { return c.captureChord("RightDoubleClick"); },
       "RightDoubleClick 已用于“释放鼠标”"},
      {"no Ctrl or Alt", "a.eject", [](KeybindingsController& c) { return c.captureKey(116, 0); },
       "必须包含 Ctrl 或 Alt"},
      {"left to text editing", "a.eject",
       [](KeybindingsController& c) { return c.captureKey('C', kCtrl); },
       "留给系统、文本编辑或菜单，不能使用"},
      {"opens a menu", "a.eject", [](KeybindingsController& c) { return c.captureKey('H', kAlt); },
       "留给系统、文本编辑或菜单，不能使用"},
  };
  for (const Case& c : cases) {
    SmallProgram program;
    const auto controller = program.controller();
    controller->beginCapture(c.command);
    const bool consumed = c.capture(*controller);
    EXPECT_TRUE(consumed) << c.what;
    const KeybindingsView view = controller->view();
    EXPECT_EQ(rowOf(view, c.command)->error, c.error) << c.what;
    EXPECT_FALSE(rowOf(view, c.command)->capturing) << c.what;  // the capture has ended
    EXPECT_EQ(program.state.saves, 0) << c.what;
    EXPECT_TRUE(program.state.state().keybindings.empty()) << c.what;
    EXPECT_EQ(program.changes, 0) << c.what;
    // Only one row shows an error, and the next attempt clears it.
    controller->beginCapture(c.command);
    EXPECT_EQ(rowOf(controller->view(), c.command)->error, "") << c.what;
  }

  // Mouse chords go only to commands that take them.
  SmallProgram program;
  const auto controller = program.controller();
  controller->beginCapture("a.release");
  EXPECT_TRUE(controller->captureChord("MiddleClick"));
  EXPECT_EQ(controller->chordFor("a.release"), "MiddleClick");
  EXPECT_EQ(rowOf(controller->view(), "a.release")->chordLabel, "按下滚轮键");
  controller->beginCapture("a.hidden");
  EXPECT_FALSE(controller->captureChord("MiddleClick"));  // this command takes no mouse chord
  EXPECT_TRUE(rowOf(controller->view(), "a.hidden")->capturing);
  EXPECT_TRUE(
      controller->captureKey(kKeyEsc, kCtrl | kShift));  // Escape ends it with modifiers held
  EXPECT_FALSE(rowOf(controller->view(), "a.hidden")->capturing);
  EXPECT_EQ(program.state.state().keybindings,
            (std::map<std::string, std::string>{{"a.release", "MiddleClick"}}));
}

TEST(Keybindings, ClearingAndRestoringDefaults) {
  SmallProgram program;
  const auto controller = program.controller();
  controller->clearChord("a.pause");
  EXPECT_EQ(controller->chordFor("a.pause"), "");
  EXPECT_EQ(program.state.state().keybindings,
            (std::map<std::string, std::string>{{"a.pause", ""}}));
  EXPECT_EQ(controller->commandForChord("Ctrl+F8"), std::nullopt);
  EXPECT_EQ(rowOf(controller->view(), "a.pause")->chordLabel, "");

  // A command without a default stores nothing when cleared.
  controller->clearChord("a.hidden");
  EXPECT_EQ(program.state.state().keybindings.count("a.hidden"), 0u);

  // Another command may now take the freed chord; restoring the first is then refused.
  controller->beginCapture("a.hidden");
  controller->captureKey(119, kCtrl);
  EXPECT_EQ(controller->chordFor("a.hidden"), "Ctrl+F8");
  const int saves = program.state.saves;
  controller->resetCommand("a.pause");
  EXPECT_EQ(rowOf(controller->view(), "a.pause")->error, "默认的 Ctrl+F8 已用于“隐藏”");
  EXPECT_EQ(program.state.saves, saves);

  controller->clearChord("a.hidden");
  controller->resetCommand("a.pause");
  EXPECT_EQ(controller->chordFor("a.pause"), "Ctrl+F8");
  EXPECT_EQ(rowOf(controller->view(), "a.pause")->error, "");
  EXPECT_TRUE(program.state.state().keybindings.empty());

  // Nothing to restore: only the listeners hear of it.
  const int before = program.state.saves;
  int notices = 0;
  auto unsubscribe = controller->subscribe([&notices] { ++notices; });
  controller->resetCommand("a.pause");
  EXPECT_EQ(program.state.saves, before);
  EXPECT_EQ(notices, 1);
  controller->resetCommand("a.nothing");  // unregistered: nothing at all
  controller->clearChord("a.nothing");
  controller->beginCapture("a.nothing");
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(program.state.saves, before);
  unsubscribe();
}

TEST(Keybindings, ResetAllSavesEvenWithNoOverrides) {
  SmallProgram program;
  const auto controller = program.controller();
  controller->beginCapture("a.open");
  controller->resetAll();
  EXPECT_EQ(program.state.saves, 1);
  EXPECT_EQ(program.changes, 1);
  EXPECT_FALSE(rowOf(controller->view(), "a.open")->capturing);
  EXPECT_FALSE(controller->captureKey('K', kCtrl));
}

TEST(Keybindings, StoredOverridesAreNormalisedAgainstTheCommands) {
  SmallProgram program;
  program.state.edit().keybindings = {
      {"a.gone", "Ctrl+G"},          // no such command
      {"a.open", "Ctrl+O"},          // the default itself
      {"a.eject", "Ctrl+F5"},        // another command's default: that one loses it
      {"a.hidden", "Ctrl+J"},        // display order: a.hidden comes after a.pause ...
      {"a.pause", "Ctrl+J"},         // ... so a.pause wins Ctrl+J and a.hidden keeps its none
      {"a.untitled", "F9"},          // refused by the rules: the default stays
      {"a.release", "MiddleClick"},  // a mouse chord for a command that takes them
  };
  const auto controller = program.controller();
  EXPECT_EQ(controller->chordFor("a.eject"), "Ctrl+F5");
  EXPECT_EQ(controller->chordFor("a.selfTest"), "");
  EXPECT_EQ(controller->chordFor("a.pause"), "Ctrl+J");
  EXPECT_EQ(controller->chordFor("a.hidden"), "");
  EXPECT_EQ(controller->chordFor("a.untitled"), "Ctrl+U");
  EXPECT_EQ(controller->chordFor("a.release"), "MiddleClick");
  EXPECT_EQ(program.state.saves, 0);  // nothing is written at start

  // The user's B holds A's default: restoring A is refused, naming B.
  controller->resetCommand("a.selfTest");
  EXPECT_EQ(rowOf(controller->view(), "a.selfTest")->error, "默认的 Ctrl+F5 已用于“关闭卡带”");

  // The next save writes only the overrides that hold.
  controller->beginCapture("a.open");
  controller->captureKey('K', kCtrl | kAlt);
  EXPECT_EQ(program.state.state().keybindings,
            (std::map<std::string, std::string>{{"a.eject", "Ctrl+F5"},
                                                {"a.open", "Ctrl+Alt+K"},
                                                {"a.pause", "Ctrl+J"},
                                                {"a.release", "MiddleClick"}}));
}

TEST(Keybindings, AListenerMayUnsubscribeAnotherDuringTheWalk) {
  SmallProgram program;
  const auto controller = program.controller();
  std::vector<int> calls;
  std::function<void()> second;
  auto first = controller->subscribe([&] {
    calls.push_back(1);
    if (second) second();
  });
  second = controller->subscribe([&] { calls.push_back(2); });
  auto third = controller->subscribe([&] { calls.push_back(3); });
  controller->beginCapture("a.open");
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  first();
  third();
}

// A temporary folder of its own for the shell-state file.
class StateFolder {
 public:
  StateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velbra-keys-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~StateFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path file() const { return path_ / "shell-state.json"; }

 private:
  std::filesystem::path path_;
};

class StoreTimers : public win32::platform::OneShotTimers {
 public:
  std::uint32_t startTimer(std::uint32_t, std::function<void()> task) override {
    tasks[next] = std::move(task);
    return next++;
  }
  void cancelTimer(std::uint32_t id) override { tasks.erase(id); }
  std::map<std::uint32_t, std::function<void()>> tasks;
  std::uint32_t next = 1;
};

TEST(Keybindings, ABindingSavedIsInForceAfterTheProgramStartsAgain) {
  StateFolder folder;
  StoreTimers timers;
  RecordingWindow window;
  FakeDialogs dialogs;
  RecordingNotifier notifier;
  CountingDroppedFiles dropped;
  ManualTimer timer;
  {
    win32::platform::JsonFileStore store(folder.file(), timers, nullptr, 500);
    win32::infra::FileShellStateService state(store);
    ProgramModules program;
    win32::logic::ShellController shell(buildShellRegistry(program.build(state)), window, dialogs,
                                        notifier, state, dropped, timer);
    auto& keys = shell.keybindings();
    keys.beginCapture("input.openGamepadSettings");
    EXPECT_TRUE(keys.captureKey('G', kCtrl | kShift));
    keys.clearChord("speed.showFps");
    // The chord another command has is refused, and nothing of it is stored.
    keys.beginCapture("system.openHelp");
    EXPECT_TRUE(keys.captureKey('G', kCtrl | kShift));
    EXPECT_EQ(rowOf(keys.view(), "system.openHelp")->error, "Ctrl+Shift+G 已用于“手柄设置”");
    EXPECT_TRUE(shell.runShortcut("Ctrl+Shift+G"));
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"open input.gamepadSettings"}));
  }  // the store writes its pending document when it closes
  ASSERT_TRUE(std::filesystem::exists(folder.file()));

  win32::platform::JsonFileStore store(folder.file(), timers, nullptr, 500);
  win32::infra::FileShellStateService state(store);
  EXPECT_EQ(state.state().keybindings,
            (std::map<std::string, std::string>{{"input.openGamepadSettings", "Ctrl+Shift+G"},
                                                {"speed.showFps", ""}}));
  ProgramModules program;
  win32::logic::ShellController shell(buildShellRegistry(program.build(state)), window, dialogs,
                                      notifier, state, dropped, timer);
  dialogs.calls.clear();
  EXPECT_TRUE(shell.runShortcut("Ctrl+Shift+G"));
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"open input.gamepadSettings"}));
  EXPECT_FALSE(shell.runShortcut("Ctrl+Shift+F"));  // removed by the user
  EXPECT_EQ(shell.keybindings().chordFor("speed.showFps"), "");
  EXPECT_EQ(rowOf(shell.keybindings().view(), "system.openHelp")->chord, "");
}

}  // namespace
}  // namespace velbra::shell_logic_test::keybindings_test
