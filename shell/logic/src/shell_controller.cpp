#include "velbra/shell/logic/shell_controller.hpp"

#include <algorithm>

namespace velbra::win32::logic {

using contracts::ShellActivePanel;
using contracts::ShellMenuEntryDefinition;
using contracts::ShellMenuItemView;
using contracts::ShellMenuView;
using contracts::ShellPanelTabView;
using contracts::ShellStatusItemModel;
using contracts::ShellTitleBarItemModel;

namespace {

std::string titleOf(const contracts::ShellCommandDefinition& command) {
  return command.titleProvider ? command.titleProvider() : command.id;
}

// The text after the last dot, in ASCII lower case; empty without a dot.
std::string extensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

ShellController::ShellController(ShellRegistry registry, contracts::ShellWindowControl& window,
                                 contracts::ShellDialogOpener& dialogs,
                                 contracts::ShellNotifier& notifier,
                                 contracts::ShellStateService& state,
                                 contracts::DroppedFilesService& droppedFiles,
                                 contracts::ShellTimer& timer)
    : registry_(std::move(registry)),
      window_(window),
      dialogs_(dialogs),
      notifier_(notifier),
      state_(state),
      droppedFiles_(droppedFiles),
      timer_(timer),
      keybindings_(registry_.commands, registry_.menuEntries, state, [this] { callListener(); }) {
  const auto& off = state_.state().autoCollapseOffPanels;
  autoCollapseOff_.insert(off.begin(), off.end());
}

ShellController::~ShellController() {
  detachModules();
}

void ShellController::callListener() {
  if (listener_) listener_();
}

void ShellController::attachModules() {
  if (!detachFunctions_.empty()) return;
  for (auto& [name, attach] : registry_.attachments) {
    auto detach = attach(*this);
    if (detach) detachFunctions_.push_back(std::move(detach));
  }
}

void ShellController::detachModules() {
  std::vector<std::function<void()>> detaching = std::move(detachFunctions_);
  detachFunctions_.clear();
  for (auto it = detaching.rbegin(); it != detaching.rend(); ++it) (*it)();
}

void ShellController::syncWindowState(bool fullScreen, bool alwaysOnTop) {
  if (alwaysOnTop != state_.state().alwaysOnTop) {
    contracts::ShellState copy = state_.state();
    copy.alwaysOnTop = alwaysOnTop;
    state_.save(copy);
  }
  if (fullScreen == viewState_.fullScreen && alwaysOnTop == viewState_.alwaysOnTop) return;
  viewState_.fullScreen = fullScreen;
  viewState_.alwaysOnTop = alwaysOnTop;
  callListener();
}

// ShellApi

void ShellController::openDialog(const std::string& id) {
  if (registry_.dialogs.count(id)) dialogs_.openDialog(id);
}

void ShellController::toggleDialog(const std::string& id) {
  if (!registry_.dialogs.count(id)) return;
  if (dialogs_.isDialogOpen(id)) {
    dialogs_.closeDialog(id);
  } else {
    dialogs_.openDialog(id);
  }
}

void ShellController::togglePanel(const std::string& tabId) {
  if (!findTab(tabId)) return;
  if (viewState_.panelOpen && viewState_.activePanel == tabId) {
    viewState_.panelOpen = false;
    viewState_.activePanel.clear();
  } else {
    viewState_.panelOpen = true;
    viewState_.activePanel = tabId;
  }
  callListener();
}

void ShellController::toggleFullScreen() {
  window_.toggleFullScreen();
}

void ShellController::toggleAlwaysOnTop() {
  window_.toggleAlwaysOnTop();
}

void ShellController::setScreenSize(std::int32_t step) {
  window_.setScreenSize(step);
  if (state_.state().screenSize == step) return;
  contracts::ShellState copy = state_.state();
  copy.screenSize = step;
  state_.save(copy);
  callListener();
}

void ShellController::setScreenColor(contracts::ScreenColor color) {
  window_.setScreenColor(color);
}

void ShellController::quit() {
  window_.quit();
}

void ShellController::runCommand(const std::string& id) {
  const auto it = registry_.commands.find(id);
  if (it == registry_.commands.end()) return;
  refreshOpenDialogs();
  const auto& command = it->second;
  if (command.isEnabled && !command.isEnabled(viewState_)) return;
  if (command.action) command.action(*this);
}

void ShellController::viewChanged() {
  callListener();
}

void ShellController::notify(const std::string& text, unsigned kind,
                             contracts::ShellNotificationAction action) {
  notifier_.notify(text, kind, action);
}

std::uint32_t ShellController::startTimer(std::uint32_t delayMs, std::function<void()> callback) {
  return timer_.start(delayMs, std::move(callback));
}

void ShellController::cancelTimer(std::uint32_t id) {
  timer_.cancel(id);
}

// ShellModel

void ShellController::refreshOpenDialogs() {
  viewState_.openDialogs.clear();
  for (const auto& [id, dialog] : registry_.dialogs) {
    if (dialogs_.isDialogOpen(id)) viewState_.openDialogs.insert(id);
  }
}

const contracts::ShellPanelTabDefinition* ShellController::findTab(const std::string& id) const {
  for (const auto& tab : registry_.panelTabs) {
    if (tab.id == id) return &tab;
  }
  return nullptr;
}

ShellMenuItemView ShellController::commandItem(
    const contracts::ShellCommandDefinition& command) const {
  ShellMenuItemView item;
  item.id = command.id;
  item.title = titleOf(command);
  item.chord = keybindings_.chordFor(command.id);
  item.disabled = command.isEnabled && !command.isEnabled(viewState_);
  return item;
}

ShellMenuItemView ShellController::submenuItem(const ShellMenuEntryDefinition& entry) const {
  const auto& submenu = *entry.submenu;
  ShellMenuItemView item;
  item.id = submenu.id;
  item.title = submenu.titleProvider ? submenu.titleProvider() : submenu.title;
  item.accessKey = entry.accessKey;
  if (submenu.entries) {
    for (const auto& child : submenu.entries()) {
      ShellMenuItemView shown;
      shown.id = submenu.id + "." + child.id;
      shown.title = child.title;
      shown.detail = child.detail;
      shown.disabled = child.disabled;
      shown.separatorBefore = child.separatorBefore;
      if (child.checkable) {
        shown.checked = child.checked;
        shown.closesMenu = true;
      }
      if (!child.commandId.empty()) {
        const auto it = registry_.commands.find(child.commandId);
        if (it == registry_.commands.end()) continue;
        const ShellMenuItemView command = commandItem(it->second);
        shown.title = command.title;
        shown.chord = command.chord;
        shown.disabled = command.disabled;
      }
      item.children.push_back(std::move(shown));
    }
  }
  item.disabled = item.children.empty();
  return item;
}

std::vector<ShellMenuView> ShellController::menus() {
  refreshOpenDialogs();
  std::vector<ShellMenuView> result;
  for (const TopMenu& menu : kTopMenus) {
    ShellMenuView view{menu.id, menu.title, menu.accessKey, {}};
    for (const auto& entry : registry_.menuEntries) {
      if (entry.menu != menu.id) continue;
      ShellMenuItemView item;
      if (entry.submenu) {
        item = submenuItem(entry);
      } else {
        const auto it = registry_.commands.find(entry.commandId);
        if (it == registry_.commands.end()) continue;
        item = commandItem(it->second);
        item.accessKey = entry.accessKey;
        if (it->second.isChecked) item.checked = it->second.isChecked(viewState_);
      }
      // A separator never opens a menu.
      item.separatorBefore = entry.separatorBefore && !view.items.empty();
      view.items.push_back(std::move(item));
    }
    if (!view.items.empty()) result.push_back(std::move(view));
  }
  return result;
}

void ShellController::activateMenuItem(const std::string& id) {
  const ShellMenuEntryDefinition* owner = nullptr;
  for (const auto& entry : registry_.menuEntries) {
    if (entry.submenu && id.rfind(entry.submenu->id + ".", 0) == 0) {
      owner = &entry;
      break;
    }
  }
  if (!owner) {
    runCommand(id);
    return;
  }
  const auto& submenu = *owner->submenu;
  if (!submenu.entries) return;
  for (const auto& child : submenu.entries()) {
    if (submenu.id + "." + child.id != id) continue;
    if (!child.commandId.empty()) {
      runCommand(child.commandId);
    } else if (!child.disabled && child.action) {
      child.action(*this);
    }
    return;
  }
}

std::optional<std::string> ShellController::menuForChord(const std::string& chord) {
  for (const TopMenu& menu : kTopMenus) {
    if (chord != std::string("Alt+") + menu.accessKey) continue;
    const bool used =
        std::any_of(registry_.menuEntries.begin(), registry_.menuEntries.end(),
                    [&](const ShellMenuEntryDefinition& entry) { return entry.menu == menu.id; });
    if (used) return std::string(menu.id);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> ShellController::chordText(int virtualKey, int modifiers) {
  return chordFromKey(virtualKey, static_cast<unsigned>(modifiers));
}

bool ShellController::runShortcut(const std::string& chord) {
  const auto command = keybindings_.commandForChord(chord);
  if (!command) return false;
  runCommand(*command);
  return true;
}

std::vector<ShellPanelTabView> ShellController::panelTabs() {
  std::vector<ShellPanelTabView> result;
  for (const auto& tab : registry_.panelTabs) {
    ShellPanelTabView view;
    view.id = tab.id;
    view.title = tab.title;
    view.icon = tab.icon;
    view.tooltip = tab.title;
    if (tab.look) {
      const contracts::ShellPanelLook look = tab.look();
      view.icon = look.icon;
      view.tone = look.tone;
      if (!look.tooltip.empty()) view.tooltip = look.tooltip;
    }
    view.active = viewState_.panelOpen && viewState_.activePanel == tab.id;
    if (tab.lamp) view.lamp = tab.lamp();
    for (const std::string& commandId : tab.menuCommands) {
      const auto it = registry_.commands.find(commandId);
      if (it != registry_.commands.end()) view.menu.push_back(commandItem(it->second));
    }
    result.push_back(std::move(view));
  }
  return result;
}

std::vector<ShellStatusItemModel> ShellController::statusItems(std::uint8_t area) {
  std::vector<ShellStatusItemModel> result;
  for (const auto& item : registry_.statusItems) {
    if (item.area != area || !item.provider) continue;
    const auto view = item.provider();
    if (!view) continue;
    ShellStatusItemModel model;
    model.id = item.id;
    model.text = view->text;
    model.tooltip = view->tooltip;
    model.tone = view->tone;
    model.clickable = static_cast<bool>(item.action) || item.hasPopup;
    model.muted = view->muted;
    model.icons = view->icons;
    model.hasPopup = item.hasPopup;
    model.secondaryText = view->secondaryText;
    result.push_back(std::move(model));
  }
  return result;
}

std::vector<ShellTitleBarItemModel> ShellController::titleBarItems() {
  std::vector<ShellTitleBarItemModel> result;
  for (const auto& item : registry_.titleBarItems) {
    if (!item.provider) continue;
    const auto view = item.provider();
    if (!view) continue;
    result.push_back({item.id, view->label, view->tooltip, view->progress, view->showProgress});
  }
  return result;
}

void ShellController::activateStatusItem(const std::string& id) {
  for (const auto& item : registry_.statusItems) {
    if (item.id == id && item.action) item.action(*this);
  }
}

void ShellController::activateTitleBarItem(const std::string& id) {
  for (const auto& item : registry_.titleBarItems) {
    if (item.id == id && item.action) item.action(*this);
  }
}

std::optional<ShellActivePanel> ShellController::activePanel() {
  if (!viewState_.panelOpen) return std::nullopt;
  const auto* tab = findTab(viewState_.activePanel);
  if (!tab) return std::nullopt;
  return ShellActivePanel{tab->id, tab->title, tab->autoCollapsible,
                          autoCollapseOff_.count(tab->id) == 0};
}

void ShellController::togglePanelFromView(const std::string& tabId) {
  togglePanel(tabId);
}

void ShellController::closePanel() {
  if (!viewState_.panelOpen) return;
  viewState_.panelOpen = false;
  viewState_.activePanel.clear();
  callListener();
}

void ShellController::setAutoCollapse(const std::string& tabId, bool on) {
  const bool currentlyOn = autoCollapseOff_.count(tabId) == 0;
  if (on == currentlyOn) return;
  if (on) {
    autoCollapseOff_.erase(tabId);
  } else {
    autoCollapseOff_.insert(tabId);
  }
  contracts::ShellState copy = state_.state();
  copy.autoCollapseOffPanels.assign(autoCollapseOff_.begin(), autoCollapseOff_.end());
  state_.save(copy);
  callListener();
}

void ShellController::autoCollapsePanel() {
  const auto panel = activePanel();
  if (panel && panel->autoCollapsible && panel->autoCollapse) closePanel();
}

bool ShellController::isFullScreen() {
  return viewState_.fullScreen;
}

void ShellController::dropFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  const std::vector<contracts::DroppedFile> files = droppedFiles_.add(paths);
  if (files.empty()) {
    notify("无法读取拖入的文件，请从文件管理器里拖入磁盘上的文件", contracts::kNoticeError);
    return;
  }
  for (const contracts::DroppedFile& file : files) {
    const std::string extension = extensionOf(file.name);
    const auto handler = std::find_if(
        registry_.fileHandlers.begin(), registry_.fileHandlers.end(), [&](const auto& h) {
          return !extension.empty() && std::find(h.extensions.begin(), h.extensions.end(),
                                                 extension) != h.extensions.end();
        });
    if (handler == registry_.fileHandlers.end()) {
      notify("不支持拖入的文件：" + file.name + "。可以拖入 NES 卡带、软盘镜像或声音文件",
             contracts::kNoticeError);
    } else if (handler->handler) {
      handler->handler(file);
    }
  }
}

void ShellController::setListener(std::function<void()> listener) {
  listener_ = std::move(listener);
}

}  // namespace velbra::win32::logic
