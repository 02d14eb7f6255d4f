#pragma once
// What the shell view reads and drives: the menu bar, bottom-panel tabs, status-bar and title-bar
// items, shortcuts and dropped files. Everything is computed from the modules' providers on each
// call; nothing is cached. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/shell_module.hpp"

namespace velbra::win32::contracts {

struct ShellMenuItemView {
  std::string id;  // a command id, a submenu id, or submenu id + "." + entry id
  std::string title;
  std::string chord;
  std::string detail;
  bool disabled = false;
  std::optional<bool> checked;
  bool closesMenu = false;
  bool separatorBefore = false;
  std::string accessKey;
  std::vector<ShellMenuItemView> children;
};

struct ShellMenuView {
  std::string id;
  std::string title;
  char accessKey = 0;
  std::vector<ShellMenuItemView> items;
};

struct ShellPanelTabView {
  std::string id;
  std::string title;
  std::int32_t icon = 0;
  std::int32_t tone = 0;
  std::string tooltip;
  bool active = false;
  std::optional<ShellPanelLamp> lamp;
  std::vector<ShellMenuItemView> menu;
};

struct ShellStatusItemModel {
  std::string id;
  std::string text;
  std::string tooltip;
  std::int32_t tone = 0;
  bool clickable = false;
  bool muted = false;
  std::vector<std::int32_t> icons;
  bool hasPopup = false;
  std::string secondaryText;
};

struct ShellTitleBarItemModel {
  std::string id;
  std::string label;
  std::string tooltip;
  double progress = 0;
  bool showProgress = false;
};

struct ShellActivePanel {
  std::string id;
  std::string title;
  bool autoCollapsible = false;
  bool autoCollapse = true;
};

// Modifier bits of chordText.
inline constexpr int kModShift = 1;
inline constexpr int kModCtrl = 2;
inline constexpr int kModAlt = 4;

class ShellModel {
 public:
  virtual ~ShellModel() = default;

  virtual std::vector<ShellMenuView> menus() = 0;
  virtual void activateMenuItem(const std::string& id) = 0;
  virtual std::optional<std::string> menuForChord(const std::string& chord) = 0;
  virtual std::optional<std::string> chordText(int virtualKey, int modifiers) = 0;
  virtual bool runShortcut(const std::string& chord) = 0;
  virtual std::vector<ShellPanelTabView> panelTabs() = 0;
  virtual std::vector<ShellStatusItemModel> statusItems(std::uint8_t area) = 0;
  virtual std::vector<ShellTitleBarItemModel> titleBarItems() = 0;
  virtual void activateStatusItem(const std::string& id) = 0;
  virtual void activateTitleBarItem(const std::string& id) = 0;
  virtual std::optional<ShellActivePanel> activePanel() = 0;
  virtual void togglePanelFromView(const std::string& tabId) = 0;
  virtual void closePanel() = 0;
  virtual void setAutoCollapse(const std::string& tabId, bool on) = 0;
  // The user pressed outside the open panel and its button.
  virtual void autoCollapsePanel() = 0;
  virtual bool isFullScreen() = 0;
  virtual void dropFiles(const std::vector<std::string>& paths) = 0;
  virtual void setListener(std::function<void()> listener) = 0;
};

}  // namespace velbra::win32::contracts
