// The shell controller: the shell API the modules use, the model the shell view reads (menus,
// tabs, status and title-bar items, shortcuts, drops), and the module "shell".

#include <gtest/gtest.h>

#include "program_modules.hpp"
#include "shell_fakes.hpp"
#include "velbra/shell/logic/shell_controller.hpp"

namespace velbra::shell_logic_test::controller_test {
namespace {

using win32::contracts::ShellMenuItemView;
using win32::contracts::ShellMenuView;
using win32::contracts::ShellPanelLamp;
using win32::contracts::ShellPanelLook;
using win32::contracts::ShellPanelTabDefinition;
using win32::contracts::ShellStatusItemDefinition;
using win32::contracts::ShellStatusItemView;
using win32::contracts::ShellTitleBarItemDefinition;
using win32::contracts::ShellTitleBarItemView;
using win32::logic::buildShellRegistry;
using win32::logic::ShellController;

// The services around a controller; `modules` builds the registry (the twelve by default).
struct Rig {
  explicit Rig(std::function<std::vector<ShellModule>(Rig&)> modules = {}) {
    std::vector<ShellModule> list = modules ? modules(*this) : program.build(state);
    shell = std::make_unique<ShellController>(buildShellRegistry(std::move(list)), window, dialogs,
                                              notifier, state, dropped, timer);
    shell->setListener([this] { ++listenerCalls; });
  }
  const ShellMenuView* menu(const std::string& id) {
    shown = shell->menus();
    for (const auto& m : shown) {
      if (m.id == id) return &m;
    }
    return nullptr;
  }
  const ShellMenuItemView* item(const std::string& menuId, const std::string& id) {
    const ShellMenuView* m = menu(menuId);
    if (!m) return nullptr;
    for (const auto& i : m->items) {
      if (i.id == id) return &i;
    }
    return nullptr;
  }

  MemoryShellState state;
  ProgramModules program;
  RecordingWindow window;
  FakeDialogs dialogs;
  RecordingNotifier notifier;
  CountingDroppedFiles dropped;
  ManualTimer timer;
  std::unique_ptr<ShellController> shell;
  std::vector<ShellMenuView> shown;
  int listenerCalls = 0;
};

ShellMenuEntryDefinition commandEntry(const std::string& menu, const std::string& id,
                                      bool separator = false) {
  ShellMenuEntryDefinition entry;
  entry.menu = menu;
  entry.commandId = id;
  entry.separatorBefore = separator;
  return entry;
}

ShellMenuEntryDefinition submenuEntry(const std::string& menu, ShellSubmenuDefinition submenu,
                                      bool separator = false) {
  ShellMenuEntryDefinition entry;
  entry.menu = menu;
  entry.submenu = std::move(submenu);
  entry.separatorBefore = separator;
  return entry;
}

std::vector<std::string> itemIds(const ShellMenuView& menu) {
  std::vector<std::string> ids;
  for (const auto& item : menu.items) ids.push_back(item.id);
  return ids;
}

TEST(ShellController, TheTwelveModulesMakeFourMenusInOrder) {
  Rig rig;
  const auto menus = rig.shell->menus();
  ASSERT_EQ(menus.size(), 4u);
  EXPECT_EQ(menus[0].id, "file");
  EXPECT_EQ(menus[0].title, "文件");
  EXPECT_EQ(menus[0].accessKey, 'F');
  EXPECT_EQ(menus[3].title, "帮助");
  EXPECT_EQ(menus[3].accessKey, 'H');
  EXPECT_EQ(itemIds(menus[0]),
            (std::vector<std::string>{"runtime.openCartridge", "runtime.recent",
                                      "runtime.ejectCartridge", "filemanager.open", "shell.quit"}));
  const ShellMenuItemView& quit = menus[0].items.back();
  EXPECT_EQ(quit.title, "退出");
  EXPECT_TRUE(quit.separatorBefore);
  EXPECT_FALSE(quit.checked);
  const ShellMenuItemView& library = menus[0].items[3];
  EXPECT_EQ(library.accessKey, "L");
  EXPECT_TRUE(library.separatorBefore);
  EXPECT_EQ(library.checked, false);
  const ShellMenuItemView& open = menus[0].items[0];
  EXPECT_EQ(open.chord, "Ctrl+O");
  EXPECT_FALSE(open.separatorBefore);
  // A submenu without an entries provider is shown disabled and empty.
  EXPECT_TRUE(menus[0].items[1].disabled);
  EXPECT_TRUE(menus[0].items[1].children.empty());
  EXPECT_EQ(menus[0].items[1].title, "最近打开");
  // The first item of a menu never opens with a separator, though its entry asks for one.
  EXPECT_EQ(menus[2].items.front().id, "preferences.open");
  EXPECT_FALSE(menus[2].items.front().separatorBefore);
  EXPECT_EQ(itemIds(menus[3]),
            (std::vector<std::string>{"system.openHelp", "system.openChangelog",
                                      "system.openLogDirectory", "system.checkUpdate",
                                      "system.openAbout"}));
  std::vector<bool> separators;
  for (const auto& item : menus[3].items) separators.push_back(item.separatorBefore);
  EXPECT_EQ(separators, (std::vector<bool>{false, false, false, true, true}));
  // The speed submenu's entries stand for commands: their titles and chords are the commands'.
  const ShellMenuItemView* speed = rig.item("settings", "speed.menu");
  ASSERT_TRUE(speed);
  ASSERT_EQ(speed->children.size(), 3u);
  EXPECT_EQ(speed->children[0].id, "speed.menu.speed.up");
  EXPECT_EQ(speed->children[0].title, "加速");
  EXPECT_EQ(speed->children[0].chord, "Ctrl+=");
  EXPECT_FALSE(speed->children[0].checked);
  EXPECT_TRUE(speed->separatorBefore);
}

TEST(ShellController, TheMediaLibraryEntryIsTickedWhileItsWindowIsOpen) {
  Rig rig;
  rig.shell->runCommand("filemanager.open");
  EXPECT_EQ(rig.dialogs.calls, (std::vector<std::string>{"open filemanager.dialog"}));
  EXPECT_EQ(rig.item("file", "filemanager.open")->checked, true);
  rig.shell->runCommand("filemanager.open");
  EXPECT_EQ(rig.dialogs.calls,
            (std::vector<std::string>{"open filemanager.dialog", "close filemanager.dialog"}));
  EXPECT_EQ(rig.item("file", "filemanager.open")->checked, false);
  // Ids that name no dialog are ignored.
  rig.shell->openDialog("filemanager.other");
  rig.shell->toggleDialog("nothing");
  EXPECT_EQ(rig.dialogs.calls.size(), 2u);
}

// One module "a" with a command per kind of predicate, a submenu of each kind of entry, two
// tabs, status and title-bar items and handlers, all recording into `log`.
struct Probe {
  std::vector<std::string> log;
  bool enabled = false;
  bool checked = false;
  std::vector<ShellSubmenuEntry> choices;
  std::optional<ShellStatusItemView> status;
  std::optional<ShellTitleBarItemView> title;
  std::optional<ShellPanelLamp> lamp;
  ShellPanelLook look{7, 1, ""};

  std::vector<ShellModule> modules() {
    ShellModule a;
    a.name = "a";
    a.dialogs.push_back({"a.dialog", "对话框"});
    a.commands.push_back(record("a.plain", "Ctrl+P"));
    a.commands.push_back(record("a.gated", "Ctrl+G"));
    a.commands.back().isEnabled = [this](const ShellViewState&) { return enabled; };
    a.commands.back().isChecked = [this](const ShellViewState&) { return checked; };
    a.commands.push_back(record("a.sees", ""));
    a.commands.back().isChecked = [](const ShellViewState& view) {
      return view.openDialogs.count("a.dialog") > 0;
    };
    a.commands.back().isEnabled = [this](const ShellViewState& view) {
      log.push_back(std::string("sees ") +
                    (view.openDialogs.count("a.dialog") ? "open" : "closed"));
      return true;
    };
    a.commands.push_back(record("a.hidden", ""));
    a.menuEntries.push_back(commandEntry("machine", "a.plain", true));
    a.menuEntries.push_back(commandEntry("machine", "a.gated", true));
    a.menuEntries.push_back(
        submenuEntry("machine", {"a.choice", "选择", [this] { return choices; }, {}}));
    a.menuEntries.push_back(
        submenuEntry("settings",
                     {"a.empty", "空的", [] { return std::vector<ShellSubmenuEntry>{}; },
                      [] { return std::string("换过的标题"); }},
                     true));
    a.menuEntries.push_back(commandEntry("settings", "a.sees"));

    ShellPanelTabDefinition plain;
    plain.id = "a.plain";
    plain.title = "平常";
    plain.icon = 3;
    plain.autoCollapsible = true;
    plain.menuCommands = {"a.gated", "a.plain"};
    a.panelTabs.push_back(plain);
    ShellPanelTabDefinition looked;
    looked.id = "a.looked";
    looked.title = "外观";
    looked.look = [this] { return look; };
    looked.lamp = [this] { return lamp; };
    a.panelTabs.push_back(looked);

    ShellStatusItemDefinition shown;
    shown.id = "a.shown";
    shown.provider = [this] { return status; };
    a.statusItems.push_back(shown);
    ShellStatusItemDefinition hidden;
    hidden.id = "a.hidden";
    hidden.provider = [] { return std::optional<ShellStatusItemView>(); };
    a.statusItems.push_back(hidden);
    ShellStatusItemDefinition clickable;
    clickable.id = "a.clickable";
    clickable.area = win32::contracts::kStatusRight;
    clickable.provider = [] { return ShellStatusItemView{"点", "", 0, false, {}, ""}; };
    clickable.action = [this](ShellApi& shell) {
      log.push_back("clicked");
      shell.runCommand("a.plain");
    };
    a.statusItems.push_back(clickable);
    ShellStatusItemDefinition popup;
    popup.id = "a.popup";
    popup.area = win32::contracts::kStatusRight;
    popup.hasPopup = true;
    popup.provider = [] { return ShellStatusItemView{"弹", "", 0, false, {3}, ""}; };
    a.statusItems.push_back(popup);
    ShellStatusItemDefinition noProvider;
    noProvider.id = "a.noProvider";
    a.statusItems.push_back(noProvider);

    ShellTitleBarItemDefinition update;
    update.id = "a.update";
    update.provider = [this] { return title; };
    update.action = [this](ShellApi&) { log.push_back("title"); };
    a.titleBarItems.push_back(update);

    a.fileHandlers.push_back({"a.cart", {"nes"}, [this](const DroppedFileRef file) {
                                log.push_back("nes " + std::to_string(file.id) + " " + file.name);
                              }});
    a.fileHandlers.push_back({"a.sound", {"wav", "mp3"}, [this](const DroppedFileRef file) {
                                log.push_back("sound " + std::to_string(file.id) + " " + file.name);
                              }});
    a.fileHandlers.push_back({"a.late", {"flac", "wav2"}, [this](const DroppedFileRef file) {
                                log.push_back("late " + file.name);
                              }});
    a.attach = [this](ShellApi&) {
      log.push_back("attach a");
      return [this] { log.push_back("detach a"); };
    };
    ShellModule b;
    b.name = "b";
    b.attach = [this](ShellApi&) {
      log.push_back("attach b");
      return std::function<void()>();  // nothing to detach
    };
    ShellModule c;
    c.name = "c";
    c.attach = [this](ShellApi& shell) {
      log.push_back("attach c");
      shell.notify("已连接", win32::contracts::kNoticeInfo);
      return [this] { log.push_back("detach c"); };
    };
    std::vector<ShellModule> list;
    list.push_back(std::move(a));
    list.push_back(std::move(b));
    list.push_back(std::move(c));
    return list;
  }

  using DroppedFileRef = const win32::contracts::DroppedFile&;
  ShellCommandDefinition record(const std::string& id, const std::string& chord) {
    return win32::logic::makeCommand(
        id, [id] { return "标题 " + id; }, chord,
        [this, id](ShellApi&) { log.push_back("run " + id); });
  }
};

struct ProbeRig {
  ProbeRig() : rig([this](Rig&) { return probe.modules(); }) {}
  Probe probe;
  Rig rig;
};

TEST(ShellController, CommandsRunOnlyWhenEnabledAndSeeTheOpenDialogs) {
  ProbeRig p;
  ShellController& shell = *p.rig.shell;
  shell.runCommand("a.gated");
  shell.runCommand("a.nothing");
  EXPECT_TRUE(p.probe.log.empty());
  p.probe.enabled = true;
  shell.runCommand("a.gated");
  shell.runCommand("a.plain");
  EXPECT_EQ(p.probe.log, (std::vector<std::string>{"run a.gated", "run a.plain"}));

  // The open-dialogs set is refreshed right before the predicates run.
  p.probe.log.clear();
  p.rig.dialogs.open.insert("a.dialog");
  shell.runCommand("a.sees");
  p.rig.dialogs.open.clear();
  shell.runCommand("a.sees");
  EXPECT_EQ(p.probe.log,
            (std::vector<std::string>{"sees open", "run a.sees", "sees closed", "run a.sees"}));
  p.rig.dialogs.open.insert("a.dialog");
  EXPECT_EQ(p.rig.item("settings", "a.sees")->checked, true);
  // Unregistered dialogs are never asked about: only registered ones enter the set.
  p.rig.dialogs.open.insert("z.other");
  shell.menus();
  EXPECT_EQ(shell.viewState().openDialogs, (std::set<std::string>{"a.dialog"}));
}

TEST(ShellController, ShortcutsFindTheirCommandWhetherOrNotItRuns) {
  ProbeRig p;
  ShellController& shell = *p.rig.shell;
  EXPECT_TRUE(shell.runShortcut("Ctrl+G"));  // bound, but disabled: offered and declined
  EXPECT_TRUE(p.probe.log.empty());
  EXPECT_TRUE(shell.runShortcut("Ctrl+P"));
  EXPECT_FALSE(shell.runShortcut("Ctrl+K"));
  EXPECT_FALSE(shell.runShortcut(""));
  EXPECT_EQ(p.probe.log, (std::vector<std::string>{"run a.plain"}));
  EXPECT_EQ(shell.chordText(118, 3), "Ctrl+Shift+F7");
  EXPECT_EQ(shell.chordText(17, 2), std::nullopt);
  // Only menus that exist open with Alt and their letter.
  EXPECT_EQ(shell.menuForChord("Alt+M"), "machine");
  EXPECT_EQ(shell.menuForChord("Alt+S"), "settings");
  EXPECT_EQ(shell.menuForChord("Alt+F"), std::nullopt);
  EXPECT_EQ(shell.menuForChord("Alt+H"), std::nullopt);
  EXPECT_EQ(shell.menuForChord("Ctrl+M"), std::nullopt);
  EXPECT_EQ(shell.menuForChord("Alt+X"), std::nullopt);
}

TEST(ShellController, MenusShowPredicatesSubmenusAndSeparators) {
  ProbeRig p;
  Probe& probe = p.probe;
  ShellSubmenuEntry pick;
  pick.id = "one";
  pick.title = "一";
  pick.detail = "说明";
  pick.checkable = true;
  pick.checked = true;
  pick.separatorBefore = true;
  pick.action = [&probe](ShellApi&) { probe.log.push_back("picked one"); };
  ShellSubmenuEntry off = pick;
  off.id = "off";
  off.disabled = true;
  off.action = [&probe](ShellApi&) { probe.log.push_back("picked off"); };
  ShellSubmenuEntry command;
  command.id = "cmd";
  command.commandId = "a.gated";
  command.title = "ignored";
  ShellSubmenuEntry gone;
  gone.id = "gone";
  gone.commandId = "a.unregistered";
  probe.choices = {pick, off, command, gone};
  probe.checked = true;

  const ShellMenuView* machine = p.rig.menu("machine");
  ASSERT_TRUE(machine);
  EXPECT_EQ(itemIds(*machine), (std::vector<std::string>{"a.plain", "a.gated", "a.choice"}));
  EXPECT_FALSE(machine->items[0].separatorBefore);
  EXPECT_TRUE(machine->items[1].separatorBefore);
  EXPECT_EQ(machine->items[1].title, "标题 a.gated");
  EXPECT_EQ(machine->items[1].chord, "Ctrl+G");
  EXPECT_TRUE(machine->items[1].disabled);
  EXPECT_EQ(machine->items[1].checked, true);
  EXPECT_FALSE(machine->items[1].closesMenu);
  EXPECT_FALSE(machine->items[0].checked.has_value());

  const ShellMenuItemView& choice = machine->items[2];
  EXPECT_FALSE(choice.disabled);
  EXPECT_TRUE(choice.chord.empty());
  ASSERT_EQ(choice.children.size(), 3u);  // the unregistered command's entry is dropped
  EXPECT_EQ(choice.children[0].id, "a.choice.one");
  EXPECT_EQ(choice.children[0].detail, "说明");
  EXPECT_EQ(choice.children[0].checked, true);
  EXPECT_TRUE(choice.children[0].closesMenu);
  EXPECT_TRUE(choice.children[0].separatorBefore);
  EXPECT_TRUE(choice.children[1].disabled);
  EXPECT_EQ(choice.children[2].id, "a.choice.cmd");
  EXPECT_EQ(choice.children[2].title, "标题 a.gated");
  EXPECT_EQ(choice.children[2].chord, "Ctrl+G");
  EXPECT_TRUE(choice.children[2].disabled);
  EXPECT_FALSE(choice.children[2].checked.has_value());

  const ShellMenuView* settings = p.rig.menu("settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->items[0].title, "换过的标题");
  EXPECT_TRUE(settings->items[0].disabled);  // no children
  EXPECT_FALSE(settings->items[0].separatorBefore);
  EXPECT_EQ(p.rig.menu("file"), nullptr);  // every entry is elsewhere
  EXPECT_EQ(p.rig.menu("help"), nullptr);

  // Choosing: an entry's action, a disabled entry nothing, a command entry as the command decides.
  ShellController& shell = *p.rig.shell;
  probe.log.clear();  // the menu builds asked a.sees
  shell.activateMenuItem("a.choice.one");
  shell.activateMenuItem("a.choice.off");
  shell.activateMenuItem("a.choice.cmd");
  shell.activateMenuItem("a.choice.nothing");
  shell.activateMenuItem("a.choice");
  shell.activateMenuItem("a.empty.x");
  EXPECT_EQ(probe.log, (std::vector<std::string>{"picked one"}));
  probe.enabled = true;
  shell.activateMenuItem("a.choice.cmd");
  shell.activateMenuItem("a.plain");
  EXPECT_EQ(probe.log, (std::vector<std::string>{"picked one", "run a.gated", "run a.plain"}));
}

TEST(ShellController, PanelTabsToggleSwitchAndCollapse) {
  ProbeRig p;
  ShellController& shell = *p.rig.shell;
  int& calls = p.rig.listenerCalls;

  shell.togglePanel("a.nothing");
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(shell.activePanel());
  shell.togglePanel("a.plain");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(shell.activePanel()->id, "a.plain");
  EXPECT_EQ(shell.activePanel()->title, "平常");
  EXPECT_TRUE(shell.activePanel()->autoCollapsible);
  EXPECT_TRUE(shell.activePanel()->autoCollapse);
  shell.togglePanelFromView("a.looked");  // another tab: switches, stays open
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(shell.viewState().panelOpen);
  EXPECT_EQ(shell.activePanel()->id, "a.looked");
  shell.autoCollapsePanel();  // not auto-collapsible
  EXPECT_TRUE(shell.activePanel());
  shell.togglePanel("a.looked");  // the open tab: closes
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(shell.viewState().panelOpen);
  EXPECT_TRUE(shell.viewState().activePanel.empty());
  shell.closePanel();  // already closed
  EXPECT_EQ(calls, 3);

  shell.togglePanel("a.plain");
  shell.autoCollapsePanel();
  EXPECT_FALSE(shell.activePanel());
  EXPECT_EQ(calls, 5);

  // Auto-collapse switched off: the click outside leaves the panel open.
  shell.setAutoCollapse("a.plain", false);
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(p.rig.state.state().autoCollapseOffPanels, (std::vector<std::string>{"a.plain"}));
  EXPECT_EQ(p.rig.state.saves, 1);
  shell.setAutoCollapse("a.plain", false);  // already off: no save
  EXPECT_EQ(p.rig.state.saves, 1);
  EXPECT_EQ(calls, 6);
  shell.togglePanel("a.plain");
  EXPECT_FALSE(shell.activePanel()->autoCollapse);
  shell.autoCollapsePanel();
  EXPECT_TRUE(shell.activePanel());
  shell.closePanel();
  EXPECT_FALSE(shell.activePanel());

  // Ids are not looked up; the stored list is sorted.
  shell.setAutoCollapse("z.later", false);
  shell.setAutoCollapse("a.aaa", false);
  EXPECT_EQ(p.rig.state.state().autoCollapseOffPanels,
            (std::vector<std::string>{"a.aaa", "a.plain", "z.later"}));
  shell.setAutoCollapse("a.aaa", true);
  EXPECT_EQ(p.rig.state.state().autoCollapseOffPanels,
            (std::vector<std::string>{"a.plain", "z.later"}));
}

TEST(ShellController, AutoCollapseOffSurvivesAStartAndThePanelStartsClosed) {
  Probe probe;
  MemoryShellState kept;
  {
    Rig first([&](Rig&) { return probe.modules(); });
    first.shell->togglePanel("a.plain");
    first.shell->setAutoCollapse("a.plain", false);
    kept = first.state;
  }
  Rig second([&](Rig& rig) {
    rig.state = kept;
    return probe.modules();
  });
  EXPECT_FALSE(second.shell->activePanel());
  second.shell->togglePanel("a.plain");
  EXPECT_FALSE(second.shell->activePanel()->autoCollapse);
  second.shell->autoCollapsePanel();
  EXPECT_TRUE(second.shell->activePanel());
}

TEST(ShellController, TabsStatusAndTitleBarItemsComeFromTheirProviders) {
  ProbeRig p;
  ShellController& shell = *p.rig.shell;
  auto tabs = shell.panelTabs();
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].icon, 3);
  EXPECT_EQ(tabs[0].tone, 0);
  EXPECT_EQ(tabs[0].tooltip, "平常");
  EXPECT_FALSE(tabs[0].lamp);
  ASSERT_EQ(tabs[0].menu.size(), 2u);
  EXPECT_EQ(tabs[0].menu[0].id, "a.gated");
  EXPECT_TRUE(tabs[0].menu[0].disabled);
  EXPECT_FALSE(tabs[0].menu[0].checked.has_value());  // panel menus carry no check state
  EXPECT_EQ(tabs[0].menu[1].chord, "Ctrl+P");
  EXPECT_EQ(tabs[1].icon, 7);
  EXPECT_EQ(tabs[1].tone, 1);
  EXPECT_EQ(tabs[1].tooltip, "外观");  // an empty look tooltip falls back to the title
  EXPECT_FALSE(tabs[1].lamp);
  EXPECT_FALSE(tabs[1].active);
  p.probe.look.tooltip = "运行：运行中";
  p.probe.lamp = ShellPanelLamp{true, "软驱读写灯", true};
  shell.togglePanel("a.looked");
  tabs = shell.panelTabs();
  EXPECT_EQ(tabs[1].tooltip, "运行：运行中");
  ASSERT_TRUE(tabs[1].lamp);
  EXPECT_TRUE(tabs[1].lamp->on);
  EXPECT_EQ(tabs[1].lamp->label, "软驱读写灯");
  EXPECT_TRUE(tabs[1].active);
  EXPECT_FALSE(tabs[0].active);

  // Left: the hidden one and the one without a provider are missing.
  EXPECT_TRUE(shell.statusItems(win32::contracts::kStatusLeft).empty());
  p.probe.status = ShellStatusItemView{"卡带", "提示", 2, true, {1, 2}, "A:"};
  auto left = shell.statusItems(win32::contracts::kStatusLeft);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "a.shown");
  EXPECT_EQ(left[0].text, "卡带");
  EXPECT_EQ(left[0].tooltip, "提示");
  EXPECT_EQ(left[0].tone, 2);
  EXPECT_TRUE(left[0].muted);
  EXPECT_EQ(left[0].icons, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(left[0].secondaryText, "A:");
  EXPECT_FALSE(left[0].clickable);  // neither action nor popup
  const auto right = shell.statusItems(win32::contracts::kStatusRight);
  ASSERT_EQ(right.size(), 2u);
  EXPECT_TRUE(right[0].clickable);
  EXPECT_FALSE(right[0].hasPopup);
  EXPECT_TRUE(right[1].clickable);
  EXPECT_TRUE(right[1].hasPopup);
  EXPECT_TRUE(shell.statusItems(7).empty());

  shell.activateStatusItem("a.clickable");
  shell.activateStatusItem("a.popup");
  shell.activateStatusItem("a.nothing");
  EXPECT_EQ(p.probe.log, (std::vector<std::string>{"clicked", "run a.plain"}));

  EXPECT_TRUE(shell.titleBarItems().empty());
  p.probe.title = ShellTitleBarItemView{"更新", "正在下载更新 40%", 0.4, true};
  const auto titles = shell.titleBarItems();
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0].id, "a.update");
  EXPECT_EQ(titles[0].label, "更新");
  EXPECT_EQ(titles[0].tooltip, "正在下载更新 40%");
  EXPECT_DOUBLE_EQ(titles[0].progress, 0.4);
  EXPECT_TRUE(titles[0].showProgress);
  shell.activateTitleBarItem("a.update");
  shell.activateTitleBarItem("a.shown");
  EXPECT_EQ(p.probe.log.back(), "title");
}

TEST(ShellController, DroppedFilesGoToTheHandlerOfTheirExtension) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::vector<std::string> handled;
    std::vector<std::string> notices;
  };
  const std::string unsupported = "。可以拖入 NES 卡带、软盘镜像或声音文件";
  const std::vector<Case> cases = {
      {"an upper-case extension and a name without a dot",
       {"/roms/GAME.NES", "/docs/README"},
       {"nes 1 GAME.NES"},
       {"不支持拖入的文件：README" + unsupported}},
      {"only the text after the last dot counts",
       {"C:\\tapes\\side.a.wav"},
       {"sound 1 side.a.wav"},
       {}},
      {"a trailing dot is an empty extension",
       {"/x/odd."},
       {},
       {"不支持拖入的文件：odd." + unsupported}},
      {"a dot in a folder does not make an extension",
       {"/a.nes/file"},
       {},
       {"不支持拖入的文件：file" + unsupported}},
      {"each file on its own, in order",
       {"/1.mp3", "/2.txt", "/3.flac", "/4.jpg"},
       {"sound 1 1.mp3", "late 3.flac"},
       {"不支持拖入的文件：2.txt" + unsupported, "不支持拖入的文件：4.jpg" + unsupported}},
      {"nothing dropped", {}, {}, {}},
  };
  for (const Case& c : cases) {
    ProbeRig p;
    p.rig.shell->dropFiles(c.paths);
    EXPECT_EQ(p.probe.log, c.handled) << c.what;
    std::vector<std::string> texts;
    for (const auto& notice : p.rig.notifier.notices) {
      texts.push_back(notice.text);
      EXPECT_EQ(notice.kind, win32::contracts::kNoticeError) << c.what;
      EXPECT_TRUE(notice.actionLabel.empty()) << c.what;
    }
    EXPECT_EQ(texts, c.notices) << c.what;
  }
  ProbeRig p;
  p.rig.dropped.refuse = true;
  p.rig.shell->dropFiles({"/roms/game.nes"});
  ASSERT_EQ(p.rig.notifier.notices.size(), 1u);
  EXPECT_EQ(p.rig.notifier.notices[0].text, "无法读取拖入的文件，请从文件管理器里拖入磁盘上的文件");
  EXPECT_EQ(p.rig.notifier.notices[0].kind, win32::contracts::kNoticeError);
  EXPECT_TRUE(p.probe.log.empty());
}

TEST(ShellController, ModulesAttachOnceAndDetachInReverse) {
  Probe probe;
  {
    Rig rig([&](Rig&) { return probe.modules(); });
    EXPECT_TRUE(probe.log.empty());  // building attaches nothing
    rig.shell->attachModules();
    rig.shell->attachModules();
    EXPECT_EQ(probe.log, (std::vector<std::string>{"attach a", "attach b", "attach c"}));
    ASSERT_EQ(rig.notifier.notices.size(), 1u);
    EXPECT_EQ(rig.notifier.notices[0].text, "已连接");
    rig.shell->detachModules();
    EXPECT_EQ(probe.log, (std::vector<std::string>{"attach a", "attach b", "attach c", "detach c",
                                                   "detach a"}));
    rig.shell->detachModules();
    probe.log.clear();
    rig.shell->attachModules();  // after a detach the modules attach again
    EXPECT_EQ(probe.log, (std::vector<std::string>{"attach a", "attach b", "attach c"}));
    probe.log.clear();
  }
  // The destructor detaches what is still attached.
  EXPECT_EQ(probe.log, (std::vector<std::string>{"detach c", "detach a"}));

  // The program's modules: in start-up order, the shell and speed modules have none.
  Rig program;
  program.shell->attachModules();
  EXPECT_EQ(program.program.log,
            (std::vector<std::string>{"attach runtime", "attach media", "attach filemanager",
                                      "attach debug", "attach preferences", "attach input",
                                      "attach devices", "attach machines", "attach mappers",
                                      "attach system"}));
}

TEST(ShellController, WindowStateIsReportedBackAndOnlyTopmostIsStored) {
  Rig rig;
  ShellController& shell = *rig.shell;
  shell.syncWindowState(false, false);
  EXPECT_EQ(rig.listenerCalls, 0);
  EXPECT_EQ(rig.state.saves, 0);
  shell.syncWindowState(true, false);  // full screen only: notifies, saves nothing
  EXPECT_EQ(rig.listenerCalls, 1);
  EXPECT_EQ(rig.state.saves, 0);
  EXPECT_TRUE(shell.isFullScreen());
  shell.syncWindowState(true, true);
  EXPECT_EQ(rig.listenerCalls, 2);
  EXPECT_EQ(rig.state.saves, 1);
  EXPECT_TRUE(rig.state.state().alwaysOnTop);
  EXPECT_EQ(rig.item("settings", "shell.toggleAlwaysOnTop")->checked, true);
  EXPECT_EQ(rig.item("settings", "shell.toggleFullScreen")->checked, true);
  // A stored flag that differs from the window's is corrected even when the view already agrees.
  rig.state.edit().alwaysOnTop = false;
  shell.syncWindowState(true, true);
  EXPECT_EQ(rig.state.saves, 2);
  EXPECT_EQ(rig.listenerCalls, 2);

  shell.toggleFullScreen();
  shell.toggleAlwaysOnTop();
  shell.quit();
  shell.setScreenColor(win32::contracts::ScreenColor::greenMonitor);
  EXPECT_EQ(rig.window.calls, (std::vector<std::string>{"toggleFullScreen", "toggleAlwaysOnTop",
                                                        "quit", "setScreenColor 1"}));
  EXPECT_EQ(rig.state.saves, 2);  // the window side stores the colour

  // Notices and timers go to their services unchanged.
  bool pressed = false;
  shell.notify("提示", win32::contracts::kNoticeWarning, {"撤销", [&pressed] { pressed = true; }});
  ASSERT_EQ(rig.notifier.notices.size(), 1u);
  EXPECT_EQ(rig.notifier.notices[0].kind, win32::contracts::kNoticeWarning);
  EXPECT_EQ(rig.notifier.notices[0].actionLabel, "撤销");
  int fired = 0;
  const auto id = shell.startTimer(400, [&fired] { ++fired; });
  ASSERT_EQ(rig.timer.pending.count(id), 1u);
  EXPECT_EQ(rig.timer.pending.at(id).first, 400u);
  shell.cancelTimer(id);
  EXPECT_TRUE(rig.timer.pending.empty());
  shell.viewChanged();
  EXPECT_EQ(rig.listenerCalls, 3);
}

TEST(ShellModule, ScreenSizeAndColourFollowTheStoredState) {
  Rig rig;
  ShellController& shell = *rig.shell;
  const ShellMenuItemView* size = rig.item("settings", "shell.screenSize");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->title, "画面尺寸");
  EXPECT_TRUE(size->separatorBefore);
  ASSERT_EQ(size->children.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string name = std::to_string(i + 1) + "x";
    EXPECT_EQ(size->children[i].id, "shell.screenSize." + name);
    EXPECT_EQ(size->children[i].title, name);
    EXPECT_EQ(size->children[i].checked, false) << name;  // nothing stored yet
    EXPECT_TRUE(size->children[i].closesMenu);
  }

  shell.activateMenuItem("shell.screenSize.3x");
  EXPECT_EQ(rig.window.calls, (std::vector<std::string>{"setScreenSize 3"}));
  EXPECT_EQ(rig.state.state().screenSize, 3);
  EXPECT_EQ(rig.state.saves, 1);
  EXPECT_EQ(rig.listenerCalls, 1);
  size = rig.item("settings", "shell.screenSize");
  EXPECT_EQ(size->children[2].checked, true);
  EXPECT_EQ(size->children[0].checked, false);
  shell.activateMenuItem("shell.screenSize.3x");  // again: the window resizes, nothing is saved
  EXPECT_EQ(rig.window.calls, (std::vector<std::string>{"setScreenSize 3", "setScreenSize 3"}));
  EXPECT_EQ(rig.state.saves, 1);
  EXPECT_EQ(rig.listenerCalls, 1);

  const ShellMenuItemView* colour = rig.item("settings", "shell.screenColor");
  ASSERT_TRUE(colour);
  EXPECT_FALSE(colour->separatorBefore);
  ASSERT_EQ(colour->children.size(), 2u);
  EXPECT_EQ(colour->children[0].id, "shell.screenColor.color");
  EXPECT_EQ(colour->children[0].title, "彩色");
  EXPECT_EQ(colour->children[0].checked, true);
  EXPECT_EQ(colour->children[1].title, "绿屏");
  EXPECT_EQ(colour->children[1].checked, false);
  shell.activateMenuItem("shell.screenColor.green");
  EXPECT_EQ(rig.window.calls.back(), "setScreenColor 1");
  rig.state.edit().screenColor = win32::contracts::ScreenColor::greenMonitor;
  colour = rig.item("settings", "shell.screenColor");
  EXPECT_EQ(colour->children[0].checked, false);
  EXPECT_EQ(colour->children[1].checked, true);
}

TEST(ShellModule, FullScreenByItsChordAndQuitClosesTheFileMenu) {
  Rig rig;
  ShellController& shell = *rig.shell;
  const ShellMenuItemView* full = rig.item("settings", "shell.toggleFullScreen");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->title, "全屏");
  EXPECT_EQ(full->chord, "Ctrl+F11");
  EXPECT_EQ(full->checked, false);
  EXPECT_TRUE(shell.runShortcut("Ctrl+F11"));
  EXPECT_EQ(rig.window.calls, (std::vector<std::string>{"toggleFullScreen"}));
  shell.syncWindowState(true, false);
  EXPECT_EQ(rig.item("settings", "shell.toggleFullScreen")->checked, true);
  const ShellMenuItemView* onTop = rig.item("settings", "shell.toggleAlwaysOnTop");
  EXPECT_EQ(onTop->title, "窗口始终置顶");
  EXPECT_TRUE(onTop->chord.empty());
  shell.activateMenuItem("shell.toggleAlwaysOnTop");
  shell.activateMenuItem("shell.quit");
  EXPECT_EQ(rig.window.calls,
            (std::vector<std::string>{"toggleFullScreen", "toggleAlwaysOnTop", "quit"}));
  const ShellMenuView* file = rig.menu("file");
  EXPECT_EQ(file->items.back().id, "shell.quit");
  EXPECT_TRUE(file->items.back().separatorBefore);
}

TEST(ShellModule, AloneItsSubmenuOpensTheSettingsMenuWithoutASeparator) {
  Rig rig([](Rig& r) {
    std::vector<ShellModule> list;
    list.push_back(win32::logic::createShellModule(r.state));
    return list;
  });
  const ShellMenuView* settings = rig.menu("settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(itemIds(*settings),
            (std::vector<std::string>{"shell.screenSize", "shell.screenColor",
                                      "shell.toggleFullScreen", "shell.toggleAlwaysOnTop"}));
  EXPECT_FALSE(settings->items[0].separatorBefore);
  const ShellMenuView* file = rig.menu("file");
  ASSERT_TRUE(file);
  EXPECT_EQ(itemIds(*file), (std::vector<std::string>{"shell.quit"}));
  EXPECT_FALSE(file->items[0].separatorBefore);
  EXPECT_EQ(rig.shell->menus().size(), 2u);
  EXPECT_EQ(rig.shell->menuForChord("Alt+M"), std::nullopt);
  EXPECT_TRUE(rig.shell->registry().attachments.empty());
}

}  // namespace
}  // namespace velbra::shell_logic_test::controller_test
