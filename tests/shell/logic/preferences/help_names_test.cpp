// The help pages name the program's menus, panels and dialogs the way the program shows them:
// the twelve shell modules built as the program builds them, over the real core (whose
// preference groups are the pages of the preferences dialog), give the names; every
// “menu”菜单, “panel”面板, “menu→item→page” path and item chosen from a named menu in the help
// must be among them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "real_core_rig.hpp"
#include "shell_kit/fake_services.hpp"
#include "user_data_fakes.hpp"
#include "velbra/shell/infra/memory_dropped_files.hpp"
#include "velbra/shell/logic/debug/debug_controller.hpp"
#include "velbra/shell/logic/debug/debug_module.hpp"
#include "velbra/shell/logic/devices/device_settings_controller.hpp"
#include "velbra/shell/logic/devices/devices_module.hpp"
#include "velbra/shell/logic/filemanager/file_manager_controller.hpp"
#include "velbra/shell/logic/filemanager/file_manager_module.hpp"
#include "velbra/shell/logic/input/gamepad_settings_controller.hpp"
#include "velbra/shell/logic/input/input_module.hpp"
#include "velbra/shell/logic/machines/machines_module.hpp"
#include "velbra/shell/logic/machines/rom_controller.hpp"
#include "velbra/shell/logic/mappers/mappers_controller.hpp"
#include "velbra/shell/logic/mappers/mappers_module.hpp"
#include "velbra/shell/logic/media/media_controller.hpp"
#include "velbra/shell/logic/media/media_module.hpp"
#include "velbra/shell/logic/preferences/preferences_controller.hpp"
#include "velbra/shell/logic/preferences/preferences_module.hpp"
#include "velbra/shell/logic/preferences/user_data_controller.hpp"
#include "velbra/shell/logic/runtime/runtime_controller.hpp"
#include "velbra/shell/logic/runtime/runtime_modules.hpp"
#include "velbra/shell/logic/shell_registry.hpp"
#include "velbra/shell/logic/shell_window_module.hpp"
#include "velbra/shell/logic/system/about_controller.hpp"
#include "velbra/shell/logic/system/system_module.hpp"
#include "velbra/shell/logic/system/update_controller.hpp"

namespace velbra::win32::logic {
namespace {

namespace fs = std::filesystem;
using tests::settings::RealCoreRig;

class NoUpdates final : public contracts::AppUpdater {
 public:
  contracts::UpdateStatus status() const override { return {"unsupported", {}, {}, {}}; }
  contracts::UpdateStatus check() override { return status(); }
  bool install() override { return false; }
  contracts::Unsubscribe subscribe(std::function<void(const contracts::UpdateStatus&)>) override {
    return [] {};
  }
};
class NoLinks final : public contracts::ExternalLinks {
 public:
  std::string open(const std::string&) override { return {}; }
};
class NoGamepads final : public contracts::GamepadReader {
 public:
  std::vector<contracts::GamepadState> read() override { return {}; }
};
class NoRomArchive final : public contracts::RomArchiveSource {
 public:
  void start(std::function<void(const contracts::RomArchiveResult&)>) override {}
  contracts::Unsubscribe subscribeProgress(std::function<void(double)>) override {
    return [] {};
  }
  void discard() override {}
};

// What the program calls its menus, their items, its panels and its dialogs' pages.
struct ProgramNames {
  std::map<std::string, std::set<std::string>> menuItems;  // top menu title -> item titles
  std::set<std::string> panels;
  std::map<std::string, std::set<std::string>> pages;  // dialog title -> its pages
  std::set<std::string> dialogs;
};

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits “a→b→c” into its parts.
std::vector<std::string> pathParts(const std::string& quoted) {
  std::vector<std::string> parts;
  const std::string arrow = "→";
  std::size_t start = 0;
  for (std::size_t at; (at = quoted.find(arrow, start)) != std::string::npos;
       start = at + arrow.size()) {
    parts.push_back(quoted.substr(start, at - start));
  }
  parts.push_back(quoted.substr(start));
  return parts;
}

// Every “quoted” text of a page with what directly follows its closing mark. (std::regex works
// on bytes, and the bytes of the marks occur inside other characters.)
struct Quoted {
  std::string text;
  std::string after;
};
std::vector<Quoted> quotedTexts(const std::string& html) {
  static const std::string open = "“", close = "”";
  std::vector<Quoted> found;
  for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
    const std::size_t from = at + open.size();
    const std::size_t to = html.find(close, from);
    if (to == std::string::npos) break;
    const std::size_t next = to + close.size();
    found.push_back({html.substr(from, to - from), html.substr(next, 32)});
    at = next;
  }
  return found;
}

// The help's named places that are not the program's, one line each.
std::vector<std::string> wrongNames(const std::string& page, const std::string& html,
                                    const ProgramNames& names) {
  std::vector<std::string> wrong;
  const auto knows = [](const auto& set, const std::string& name) { return set.count(name) > 0; };
  const std::vector<Quoted> quoted = quotedTexts(html);
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const Quoted& q = quoted[i];
    if (q.after.rfind("菜单", 0) == 0) {
      const auto items = names.menuItems.find(q.text);
      if (items == names.menuItems.end()) {
        wrong.push_back(page + ": no menu “" + q.text + "”");
      } else if (q.after.rfind("菜单里选“", 0) == 0 && i + 1 < quoted.size() &&
                 !knows(items->second, quoted[i + 1].text)) {
        wrong.push_back(page + ": menu “" + q.text + "” has no “" + quoted[i + 1].text + "”");
      }
    }
    if (q.after.rfind("面板", 0) == 0 && !knows(names.panels, q.text)) {
      wrong.push_back(page + ": no panel “" + q.text + "”");
    }
    if (q.text.find("→") == std::string::npos) continue;
    const std::vector<std::string> parts = pathParts(q.text);
    const auto items = names.menuItems.find(parts[0]);
    if (items == names.menuItems.end()) {
      wrong.push_back(page + ": “" + q.text + "” starts at no menu");
    } else if (!knows(items->second, parts[1])) {
      wrong.push_back(page + ": “" + q.text + "”: no item “" + parts[1] + "”");
    } else if (parts.size() > 2) {
      const auto pages = names.pages.find(parts[1]);
      if (pages == names.pages.end() || !knows(pages->second, parts[2]) || parts.size() > 3) {
        wrong.push_back(page + ": “" + q.text + "”: no page “" + parts[2] + "”");
      }
    }
  }
  return wrong;
}

class HelpNames : public ::testing::Test {
 protected:
  ProgramNames programNames() {
    ProgramNames names;
    testsupport::MemoryShellState shellState;
    infra::MemoryDroppedFilesService dropped;
    tests::settings::FakeConfirmation confirmation;
    tests::settings::FakeUserDataLocation location;
    tests::settings::FakeDataFolder dataFolder;
    NoUpdates updater;
    NoLinks links;
    NoGamepads gamepads;
    NoRomArchive archive;
    auto& router = rig.router;
    auto& gateway = rig.gateway;
    RuntimeController runtime(router, gateway, shellState);
    MediaController media(router, gateway, shellState);
    FileManagerController fileManager(router, gateway, dropped, confirmation);
    DebugController debug(router, gateway);
    PreferencesController preferences(router, gateway);
    UserDataController userData(location, dataFolder, confirmation);
    GamepadSettingsController gamepadSettings(router, gateway, gamepads);
    DeviceSettingsController deviceSettings(router, gateway);
    RomController roms(router, gateway, archive);
    MappersController mappers(router, gateway, confirmation);
    UpdateController updates(router, updater);
    AboutController about(router, gateway, links, {}, "2026-01-01 00:00");
    // The program's modules in the program's order.
    std::vector<contracts::ShellModule> modules;
    modules.push_back(createShellModule(shellState));
    modules.push_back(createRuntimeModule(runtime));
    modules.push_back(createMediaModule(media));
    modules.push_back(createFileManagerModule(fileManager));
    modules.push_back(createDebugModule(debug));
    modules.push_back(createPreferencesModule(preferences, userData));
    modules.push_back(createInputModule(gamepadSettings));
    modules.push_back(createDevicesModule(deviceSettings));
    modules.push_back(createMachinesModule(roms));
    modules.push_back(createMappersModule(mappers));
    modules.push_back(createRuntimeSpeedModule(runtime));
    modules.push_back(createSystemModule(router, updates, about));
    const ShellRegistry registry = buildShellRegistry(std::move(modules));

    std::map<std::string, std::string> menuTitle;
    for (const TopMenu& menu : kTopMenus) {
      menuTitle[menu.id] = menu.title;
      names.menuItems[menu.title];
    }
    for (const auto& entry : registry.menuEntries) {
      std::string title;
      if (entry.submenu) {
        title =
            entry.submenu->titleProvider ? entry.submenu->titleProvider() : entry.submenu->title;
      } else if (const auto command = registry.commands.find(entry.commandId);
                 command != registry.commands.end() && command->second.titleProvider) {
        title = command->second.titleProvider();
      }
      names.menuItems[menuTitle[entry.menu]].insert(title);
    }
    for (const auto& tab : registry.panelTabs) names.panels.insert(tab.title);
    for (const auto& [id, dialog] : registry.dialogs) names.dialogs.insert(dialog.title);

    // The preferences dialog's pages: the core's preference groups, then the key bindings.
    const auto detach = preferences.attach(rig.shell);
    EXPECT_TRUE(rig.pumpUntil([&] { return !preferences.view().groups.empty(); }));
    auto& pages = names.pages["首选项"];
    for (const auto& group : preferences.view().groups) pages.insert(group.label);
    pages.insert("快捷键");
    detach();
    return names;
  }

  RealCoreRig rig;
};

TEST_F(HelpNames, EveryPlaceTheHelpNamesIsTheProgramsOwn) {
  ASSERT_TRUE(rig.boot());
  const ProgramNames names = programNames();
  ASSERT_TRUE(names.menuItems.count("设置"));
  ASSERT_TRUE(names.menuItems.at("设置").count("首选项"));
  ASSERT_TRUE(names.pages.at("首选项").count("调试服务"));

  std::vector<std::string> wrong;
  int pages = 0;
  for (const auto& file : fs::recursive_directory_iterator(VELBRA_HELP_DIR)) {
    if (file.path().extension() != ".html") continue;
    ++pages;
    const auto found = wrongNames(file.path().filename().string(), readText(file.path()), names);
    wrong.insert(wrong.end(), found.begin(), found.end());
  }
  EXPECT_GT(pages, 5);
  // The pages do name places by path.
  const auto debugPage = quotedTexts(readText(fs::path(VELBRA_HELP_DIR) / "debug-server.html"));
  EXPECT_TRUE(std::any_of(debugPage.begin(), debugPage.end(),
                          [](const Quoted& q) { return q.text == "设置→首选项→调试服务"; }));
  std::string all;
  for (const auto& line : wrong) all += line + "\n";
  EXPECT_TRUE(wrong.empty()) << all;

  // The rules catch the names the help once had wrong.
  const auto catches = [&](const std::string& html) {
    return !wrongNames("x", html, names).empty();
  };
  EXPECT_TRUE(catches("在“调试”菜单里选“导出技能包”"));
  EXPECT_TRUE(catches("在“媒体”面板里选驱动器"));
  EXPECT_TRUE(catches("在“设置→快捷键”里改"));
  EXPECT_TRUE(catches("在“文件”菜单里选“打开磁带”"));
  EXPECT_TRUE(catches("在“设置→首选项→调试器”里"));
  EXPECT_FALSE(catches("在“文件”菜单里选“打开卡带”，在“设置→首选项→调试服务”里，“设备”面板"));
}

}  // namespace
}  // namespace velbra::win32::logic
