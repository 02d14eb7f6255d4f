#pragma once
// The main window's chrome as the shell model describes it: the menu bar in the title bar, the
// title-bar items, the status bar (a tab item per bottom-panel tab, the modules' status items and
// the notification bell), status-item popups, tab context menus, the bottom panel and the
// notices. It also takes the window's keys (shortcuts, menu access chords) and mouse presses
// (auto-collapse, focus back to the screen). Every part is rebuilt only when its key changed.
// UI thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumet/ui/types.hpp"
#include "velbra/shell/contracts/shell_model.hpp"
#include "velbra/shell/contracts/shell_window.hpp"

namespace lumet::ui {
class ContextMenu;
class Flyout;
class MenuBar;
class NotificationCenter;
class ProgressBar;
class Root;
class StatusBarItem;
class Tooltip;
class Widget;
}  // namespace lumet::ui

namespace velbra::win32::ui {

class MainWindowView;

// The toolkit icon of a shell icon kind.
std::uint16_t shellIconId(int kind);

class ShellView final : public contracts::ShellNotifier {
 public:
  using Post = std::function<void(std::function<void()>)>;
  using Builder = std::function<std::unique_ptr<lumet::ui::Widget>()>;

  ShellView(lumet::ui::Root& root, MainWindowView& mainView, contracts::ShellModel& model,
            Post post);
  ~ShellView() override;
  ShellView(const ShellView&) = delete;
  ShellView& operator=(const ShellView&) = delete;

  void setDisplay(std::unique_ptr<lumet::ui::Widget> widget);
  void registerPanel(const std::string& id, Builder builder);
  void registerPopup(const std::string& id, Builder builder, double width);
  void setOnMenusClosed(std::function<void()> fn) { onMenusClosed_ = std::move(fn); }
  void rebuildAll();
  void setFullScreen(bool on);
  // modifiers: 1 Shift, 2 Ctrl, 4 Alt; true when the key was consumed.
  bool handleKeyDown(unsigned virtualKey, unsigned modifiers, bool repeat);
  void handleMouseDown(lumet::ui::Point p);
  void handleMouseUp();

  void notify(const std::string& text, unsigned kind,
              const contracts::ShellNotificationAction& action) override;

  // What the tests read.
  lumet::ui::MenuBar& menuBar() const { return *menuBar_; }
  lumet::ui::Flyout& flyout() const { return *flyout_; }
  lumet::ui::ContextMenu& contextMenu() const { return *contextMenu_; }
  lumet::ui::NotificationCenter& notificationCenter() const { return *notificationCenter_; }
  const std::vector<lumet::ui::StatusBarItem*>& tabItems() const { return tabItems_; }
  lumet::ui::StatusBarItem* statusItem(const std::string& id) const;
  const std::string& openPopupId() const { return openPopupId_; }
  unsigned blinkTimer() const { return blinkTimer_; }
  void showPanelButtonMenu(const std::string& id, lumet::ui::Point p);

 private:
  struct Blinking {
    lumet::ui::StatusBarItem* item;
    std::vector<std::int32_t> kinds;
  };

  void scheduleRefresh();
  void rebuildMenus();
  void rebuildStatusBar();
  void rebuildTitleBarItems();
  void rebuildPanel();
  void updateChrome();
  void togglePopup(const std::string& id, lumet::ui::StatusBarItem& item);
  void closePopup();
  void popupClosed();
  void updatePopupHighlight();
  void applyBlinkRule();
  void blinkTick();
  void applyStatusLook(lumet::ui::StatusBarItem& item, const contracts::ShellStatusItemModel& look,
                       bool left);

  lumet::ui::Root& root_;
  MainWindowView& mainView_;
  contracts::ShellModel& model_;
  Post post_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<lumet::ui::NotificationCenter> notificationCenter_;
  std::unique_ptr<lumet::ui::Tooltip> tooltip_;
  lumet::ui::MenuBar* menuBar_ = nullptr;
  lumet::ui::ContextMenu* contextMenu_ = nullptr;
  std::unique_ptr<lumet::ui::Flyout> flyout_;
  std::string openPopupId_;
  lumet::ui::StatusBarItem* reanchor_ = nullptr;
  std::map<std::string, lumet::ui::StatusBarItem*> statusItemWidgets_;
  std::map<std::string, Builder> popupBuilders_;
  std::map<std::string, double> popupWidths_;
  std::map<std::string, Builder> panelBuilders_;
  std::function<void()> onMenusClosed_;
  std::vector<lumet::ui::StatusBarItem*> tabItems_;
  std::string menusKey_, statusKey_, titleBarKey_;
  std::string panelKey_;
  std::vector<std::string> itemKeys_;
  std::map<std::string, lumet::ui::ProgressBar*> progressBars_;
  bool refreshPending_ = false;
  bool fullScreen_ = false;
  unsigned blinkTimer_ = 0;
  unsigned blinkCounter_ = 0;
  std::vector<Blinking> blinking_;
};

}  // namespace velbra::win32::ui
