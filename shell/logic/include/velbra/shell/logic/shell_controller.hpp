#pragma once
// The one object behind ShellApi (what modules and controllers may do to the shell) and
// ShellModel (what the shell view reads and drives). It owns the registry, the key bindings and
// the shell's view state, attaches the modules, and forwards window, dialog, notification and
// timer work to the composition root's services. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velbra/shell/contracts/dialog_opener.hpp"
#include "velbra/shell/contracts/dropped_files.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/contracts/shell_model.hpp"
#include "velbra/shell/contracts/shell_state.hpp"
#include "velbra/shell/contracts/shell_window.hpp"
#include "velbra/shell/logic/keybindings_controller.hpp"
#include "velbra/shell/logic/shell_registry.hpp"

namespace velbra::win32::logic {

class ShellController final : public contracts::ShellApi, public contracts::ShellModel {
 public:
  // The services are the composition root's and outlive the controller. Attaches nothing.
  ShellController(ShellRegistry registry, contracts::ShellWindowControl& window,
                  contracts::ShellDialogOpener& dialogs, contracts::ShellNotifier& notifier,
                  contracts::ShellStateService& state, contracts::DroppedFilesService& droppedFiles,
                  contracts::ShellTimer& timer);
  // Detaches whatever is still attached.
  ~ShellController() override;
  ShellController(const ShellController&) = delete;
  ShellController& operator=(const ShellController&) = delete;

  // Calls every module's attach function once, in module order; a second call does nothing
  // while some module is attached.
  void attachModules();
  // The detach functions, last attached first.
  void detachModules();
  // The main window reports its state after every change.
  void syncWindowState(bool fullScreen, bool alwaysOnTop);

  const ShellRegistry& registry() const { return registry_; }
  KeybindingsController& keybindings() { return keybindings_; }
  const contracts::ShellViewState& viewState() const { return viewState_; }

  // ShellApi
  void openDialog(const std::string& id) override;
  void toggleDialog(const std::string& id) override;
  void togglePanel(const std::string& tabId) override;
  void toggleFullScreen() override;
  void toggleAlwaysOnTop() override;
  void setScreenSize(std::int32_t step) override;
  void setScreenColor(contracts::ScreenColor color) override;
  void quit() override;
  void runCommand(const std::string& id) override;
  void viewChanged() override;
  void notify(const std::string& text, unsigned kind,
              contracts::ShellNotificationAction action = {}) override;
  std::uint32_t startTimer(std::uint32_t delayMs, std::function<void()> callback) override;
  void cancelTimer(std::uint32_t id) override;

  // ShellModel
  std::vector<contracts::ShellMenuView> menus() override;
  void activateMenuItem(const std::string& id) override;
  std::optional<std::string> menuForChord(const std::string& chord) override;
  std::optional<std::string> chordText(int virtualKey, int modifiers) override;
  bool runShortcut(const std::string& chord) override;
  std::vector<contracts::ShellPanelTabView> panelTabs() override;
  std::vector<contracts::ShellStatusItemModel> statusItems(std::uint8_t area) override;
  std::vector<contracts::ShellTitleBarItemModel> titleBarItems() override;
  void activateStatusItem(const std::string& id) override;
  void activateTitleBarItem(const std::string& id) override;
  std::optional<contracts::ShellActivePanel> activePanel() override;
  void togglePanelFromView(const std::string& tabId) override;
  void closePanel() override;
  void setAutoCollapse(const std::string& tabId, bool on) override;
  void autoCollapsePanel() override;
  bool isFullScreen() override;
  void dropFiles(const std::vector<std::string>& paths) override;
  void setListener(std::function<void()> listener) override;

 private:
  void callListener();
  void refreshOpenDialogs();
  const contracts::ShellPanelTabDefinition* findTab(const std::string& id) const;
  // A menu item for a registered command: title, effective chord, enabled state.
  contracts::ShellMenuItemView commandItem(const contracts::ShellCommandDefinition& command) const;
  contracts::ShellMenuItemView submenuItem(const contracts::ShellMenuEntryDefinition& entry) const;

  ShellRegistry registry_;
  contracts::ShellWindowControl& window_;
  contracts::ShellDialogOpener& dialogs_;
  contracts::ShellNotifier& notifier_;
  contracts::ShellStateService& state_;
  contracts::DroppedFilesService& droppedFiles_;
  contracts::ShellTimer& timer_;
  KeybindingsController keybindings_;
  contracts::ShellViewState viewState_;
  std::set<std::string> autoCollapseOff_;
  std::vector<std::function<void()>> detachFunctions_;
  std::function<void()> listener_;
};

}  // namespace velbra::win32::logic
