#include "velbra/shell/bootstrap/dialog_host.hpp"

#include <cstdint>

#include "lumet/ui/dialog_frame.hpp"
#include "lumet/ui/host_window.hpp"
#include "velbra/shell/platform/dialog_window.hpp"
#include "velbra/shell/platform/main_window_platform.hpp"
#include "velbra/shell/platform/window_dock.hpp"

namespace velbra::win32::bootstrap {

namespace ui = lumet::ui;

DialogHost::DialogHost(ui::EventLoop& loop, std::function<ui::WindowId()> ownerWindow, Post post,
                       bool customFrame)
    : loop_(loop),
      ownerWindow_(std::move(ownerWindow)),
      post_(std::move(post)),
      customFrame_(customFrame) {}

DialogHost::~DialogHost() {
  *alive_ = false;
  attachments_.clear();
  docks_.clear();
  windows_.clear();
}

void DialogHost::setDialogs(std::map<std::string, contracts::DialogDescriptor> dialogs) {
  dialogs_ = std::move(dialogs);
}

void DialogHost::registerDialog(const std::string& id, ContentFactory factory, bool fillBody,
                                bool flushVertical) {
  factories_[id] = std::move(factory);
  if (fillBody)
    fillBodyDialogs_.insert(id);
  else
    fillBodyDialogs_.erase(id);
  if (flushVertical)
    flushVerticalDialogs_.insert(id);
  else
    flushVerticalDialogs_.erase(id);
}

void DialogHost::setKeyCodeHandler(const std::string& id,
                                   std::function<bool(const std::string&)> handler) {
  keyCodeHandlers_[id] = std::move(handler);
}
void DialogHost::setKeyHandler(const std::string& id,
                               std::function<bool(unsigned, unsigned)> handler) {
  keyHandlers_[id] = std::move(handler);
}
void DialogHost::setMouseGestureHandler(const std::string& id,
                                        std::function<bool(const std::string&)> handler) {
  gestureHandlers_[id] = std::move(handler);
}
void DialogHost::setOpenHook(const std::string& id, OpenHook hook) {
  openHooks_[id] = std::move(hook);
}
void DialogHost::setWidthProvider(const std::string& id,
                                  std::function<std::optional<double>()> provider) {
  widthProviders_[id] = std::move(provider);
}
void DialogHost::setCloseHook(const std::string& id, CloseHook hook) {
  closeHooks_[id] = std::move(hook);
}
void DialogHost::setTitleIcon(std::function<std::unique_ptr<ui::Widget>()> factory) {
  titleIcon_ = std::move(factory);
}
void DialogHost::setVisibilityCallback(std::function<void(const std::string&, bool)> callback) {
  visibilityChanged_ = std::move(callback);
}

bool DialogHost::isDialogOpen(const std::string& id) {
  return windows_.count(id) != 0;
}

platform::DialogWindow* DialogHost::window(const std::string& id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

namespace {

template <typename Map>
auto hookOf(const Map& map, const std::string& id) -> typename Map::mapped_type {
  auto it = map.find(id);
  return it == map.end() ? typename Map::mapped_type{} : it->second;
}

}  // namespace

void DialogHost::openWindow(const std::string& id, bool focus) {
  if (auto open = windows_.find(id); open != windows_.end()) {
    if (focus) open->second->focus();
    return;
  }
  auto descriptor = dialogs_.find(id);
  auto factory = factories_.find(id);
  if (descriptor == dialogs_.end() || factory == factories_.end() || !factory->second) return;
  const contracts::DialogDescriptor d = descriptor->second;

  auto frame = std::make_unique<ui::DialogFrame>();
  frame->setTitle(d.title);
  frame->setFillBody(fillBodyDialogs_.count(id) != 0, true, flushVerticalDialogs_.count(id) != 0);
  if (titleIcon_) frame->setTitleIcon(titleIcon_());
  std::unique_ptr<ui::Widget> content = factory->second();
  ui::Widget* contentWidget = content.get();
  frame->setBody(std::move(content));

  const ui::WindowId owner = ownerWindow_ ? ownerWindow_() : 0;
  const bool docked = d.docked && d.independent && owner != 0;

  platform::DialogWindowOptions options;
  options.owner = owner;
  options.title = d.title;
  options.width = d.width;
  if (auto provider = hookOf(widthProviders_, id))
    if (auto w = provider(); w && *w > 0) options.width = *w;
  options.height = d.height;
  options.minWidth = d.minWidth;
  options.minHeight = d.minHeight;
  options.minWidthFromContent = d.minWidthFromContent;
  options.minHeightFromContent = d.minHeightFromContent;
  options.maximizable = options.minimizable = !docked;
  options.independent = d.independent;
  options.theme = theme_;
  options.customFrame = customFrame_;
  options.onClose = [this, id] { closeDialog(id); };
  options.onKeyCode = hookOf(keyCodeHandlers_, id);
  options.onKey = hookOf(keyHandlers_, id);
  options.onMouseGesture = hookOf(gestureHandlers_, id);

  auto created =
      std::make_unique<platform::DialogWindow>(loop_, std::move(options), std::move(frame));
  auto [slot, inserted] = windows_.emplace(id, std::move(created));
  if (!inserted) return;  // opened meanwhile: the new window goes, the old one stays
  platform::DialogWindow& window = *slot->second;
  contents_[id] = contentWidget;

  if (docked) {
    auto dock = std::make_unique<platform::WindowDock>(
        loop_, owner, window.hwnd(), [&window] { return window.hostWindow().root().scale(); });
    dock->attach(true);
    platform::WindowDock* raw = dock.get();
    window.setMessageHook([raw](const ui::WindowEvent& e) { return raw->handleMessage(e); });
    window.setWidthRequestHandler([raw](int width) { return raw->requestWidth(width); });
    // Raising the docked pair must not bury the owner's other dialogs (首选项 opened while the
    // library is docked came out under it).
    raw->setAfterRestack([this] { raiseUndockedDialogs(); });
    docks_[id] = std::move(dock);
  }
  window.show();
  if (!focus && owner != 0) platform::setForegroundWindow(owner);
  if (auto hook = hookOf(openHooks_, id)) attachments_[id] = hook(window, *contentWidget);
  if (d.independent && focus) {
    // A window manager may pass over the activation asked for while it maps the window, so it
    // is asked again on the next turn; but only while no window of the program has gained the
    // focus since: the dialog's own means it worked, another one is the user's choice, which a
    // late second request would take back (a key chord then reached the dialog).
    const std::uint64_t activations = ui::activationSerial();
    post_([this, alive = alive_, id, activations] {
      if (!*alive || ui::activationSerial() != activations) return;
      if (auto* w = this->window(id)) w->focus();
    });
  }
  if (visibilityChanged_) visibilityChanged_(id, true);
}

void DialogHost::removeDock(const std::string& id) {
  auto dock = docks_.find(id);
  if (dock == docks_.end()) return;
  if (auto* w = window(id)) {
    w->setMessageHook({});
    w->setWidthRequestHandler({});
  }
  docks_.erase(dock);
}

void DialogHost::closeDialog(const std::string& id) {
  post_([this, alive = alive_, id] {
    if (!*alive) return;
    auto open = windows_.find(id);
    auto content = contents_.find(id);
    if (auto hook = hookOf(closeHooks_, id);
        hook && open != windows_.end() && content != contents_.end())
      hook(*open->second, *content->second);
    attachments_.erase(id);
    removeDock(id);
    const bool removed = windows_.erase(id) != 0;
    contents_.erase(id);
    if (removed && visibilityChanged_) visibilityChanged_(id, false);
  });
}

void DialogHost::setTheme(ui::ThemeName theme) {
  theme_ = theme;
  for (auto& [id, window] : windows_) window->setTheme(theme);
}

void DialogHost::runCloseHooks() {
  for (auto& [id, window] : windows_) {
    auto content = contents_.find(id);
    if (auto hook = hookOf(closeHooks_, id); hook && content != contents_.end())
      hook(*window, *content->second);
  }
}

void DialogHost::raiseDockedWindows() {
  for (auto& [id, dock] : docks_) dock->raise();
}

void DialogHost::raiseUndockedDialogs() {
  for (auto& [id, window] : windows_) {
    if (docks_.count(id) == 0) platform::restackWithoutFocus(window->hwnd());
  }
}

void DialogHost::ownerMoved() {
  for (auto& [id, dock] : docks_) dock->ownerMoved();
}

void DialogHost::closeAll() {
  attachments_.clear();
  std::vector<std::string> docked;
  for (auto& [id, dock] : docks_) docked.push_back(id);
  for (const auto& id : docked) removeDock(id);
  windows_.clear();
  contents_.clear();
}

}  // namespace velbra::win32::bootstrap
