#pragma once
// A shell model whose records the test writes and whose operations it records, and a post
// function that queues closures until the test runs them.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/shell_model.hpp"

namespace velbra::viewtest {

class FakeShellModel final : public win32::contracts::ShellModel {
 public:
  std::vector<win32::contracts::ShellMenuView> menuViews;
  std::vector<win32::contracts::ShellPanelTabView> tabs;
  std::vector<win32::contracts::ShellStatusItemModel> left, right;
  std::vector<win32::contracts::ShellTitleBarItemModel> titleItems;
  std::optional<win32::contracts::ShellActivePanel> active;
  std::vector<std::string> calls;
  std::function<void()> listener;
  int menuReads = 0;
  std::map<std::string, std::string> shortcuts;  // chord -> command

  void changed() {
    if (listener) listener();
  }

  std::vector<win32::contracts::ShellMenuView> menus() override {
    ++menuReads;
    return menuViews;
  }
  void activateMenuItem(const std::string& id) override { calls.push_back("menu " + id); }
  std::optional<std::string> menuForChord(const std::string& chord) override {
    if (chord.rfind("Alt+", 0) != 0 || chord.size() != 5) return std::nullopt;
    for (const auto& m : menuViews)
      if (m.accessKey == chord[4]) return m.id;
    return std::nullopt;
  }
  // Letters and F-keys by their virtual-key codes, as the shell's chord text writes them.
  std::optional<std::string> chordText(int vk, int mods) override {
    std::string key;
    if (vk >= 'A' && vk <= 'Z')
      key = std::string(1, static_cast<char>(vk));
    else if (vk >= 0x70 && vk <= 0x7B)
      key = "F" + std::to_string(vk - 0x6F);
    else if (vk == 0x1B)
      key = "Escape";
    else
      return std::nullopt;
    std::string chord;
    if (mods & win32::contracts::kModCtrl) chord += "Ctrl+";
    if (mods & win32::contracts::kModShift) chord += "Shift+";
    if (mods & win32::contracts::kModAlt) chord += "Alt+";
    return chord + key;
  }
  bool runShortcut(const std::string& chord) override {
    const auto it = shortcuts.find(chord);
    if (it == shortcuts.end()) return false;
    calls.push_back("run " + it->second);
    return true;
  }
  std::vector<win32::contracts::ShellPanelTabView> panelTabs() override { return tabs; }
  std::vector<win32::contracts::ShellStatusItemModel> statusItems(std::uint8_t area) override {
    return area == win32::contracts::kStatusLeft ? left : right;
  }
  std::vector<win32::contracts::ShellTitleBarItemModel> titleBarItems() override {
    return titleItems;
  }
  void activateStatusItem(const std::string& id) override { calls.push_back("status " + id); }
  void activateTitleBarItem(const std::string& id) override { calls.push_back("title " + id); }
  std::optional<win32::contracts::ShellActivePanel> activePanel() override { return active; }
  void togglePanelFromView(const std::string& id) override { calls.push_back("toggle " + id); }
  void closePanel() override { calls.push_back("close"); }
  void setAutoCollapse(const std::string& id, bool on) override {
    calls.push_back("autoCollapse " + id + (on ? " on" : " off"));
  }
  void autoCollapsePanel() override { calls.push_back("autoCollapsePanel"); }
  bool isFullScreen() override { return false; }
  void dropFiles(const std::vector<std::string>&) override {}
  void setListener(std::function<void()> fn) override { listener = std::move(fn); }
};

inline win32::contracts::ShellPanelTabView panelTab(
    std::string id, std::string title, int icon,
    std::vector<win32::contracts::ShellMenuItemView> menu = {}, bool open = false) {
  win32::contracts::ShellPanelTabView t;
  t.id = std::move(id);
  t.title = title;
  t.tooltip = std::move(title);
  t.icon = icon;
  t.active = open;
  t.menu = std::move(menu);
  return t;
}

struct PostQueue {
  std::deque<std::function<void()>> queue;
  std::function<void(std::function<void()>)> fn() {
    return [this](std::function<void()> f) { queue.push_back(std::move(f)); };
  }
  int runAll() {
    int n = 0;
    while (!queue.empty()) {
      auto f = std::move(queue.front());
      queue.pop_front();
      f();
      ++n;
    }
    return n;
  }
};

}  // namespace velbra::viewtest
