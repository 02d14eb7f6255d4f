#include "velbra/shell/logic/runtime/runtime_controller.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using contracts::CoreStatus;
using contracts::RunState;
using nlohmann::json;

namespace {

// The debug-driven mark outlasts the last bounded run by this long.
constexpr std::uint32_t kDebugRunGraceMs = 800;

bool isResetReason(const std::string& reason) {
  return reason == "reset" || reason == "powerOn" || reason == "load";
}

bool endsDebugRun(const std::string& reason) {
  static const char* const kReasons[] = {"pause",    "resume", "reset", "powerOn",
                                         "powerOff", "load",   "eject", "error"};
  return std::any_of(std::begin(kReasons), std::end(kReasons),
                     [&](const char* r) { return reason == r; });
}

}  // namespace

RunState statusRunState(const std::optional<RuntimeStatus>& status) {
  if (!status) return RunState::none;
  if (!status->machine) return RunState::noMachine;
  if (!status->powered) return RunState::off;
  return status->running ? RunState::running : RunState::paused;
}

std::optional<std::int32_t> nextSpeedStep(std::int32_t current) {
  for (const auto step : kSpeedSteps)
    if (step > current) return step;
  return std::nullopt;
}

std::optional<std::int32_t> previousSpeedStep(std::int32_t current) {
  std::optional<std::int32_t> found;
  for (const auto step : kSpeedSteps)
    if (step < current) found = step;
  return found;
}

PowerAction powerAction(const std::optional<RuntimeStatus>& status, const std::string& machine,
                        const std::vector<MachineEntry>& machines) {
  if (!status) return PowerAction::nothing;
  if (status->powered) return PowerAction::powerOff;
  // The classic FC is assembled from a cartridge: with none in there is nothing to power.
  if (machine == "fc")
    return status->machine == std::optional<std::string>("fc") ? PowerAction::powerOn
                                                               : PowerAction::nothing;
  const auto entry = std::find_if(machines.begin(), machines.end(),
                                  [&](const MachineEntry& m) { return m.id == machine; });
  return entry != machines.end() && entry->supported && entry->hasRom ? PowerAction::boot
                                                                      : PowerAction::nothing;
}

RuntimeController::RuntimeController(contracts::RequestBroker& broker,
                                     contracts::CoreGateway& gateway,
                                     contracts::ShellStateService& shellState)
    : shellState_(shellState), frame_(broker, gateway) {}

RuntimeController::~RuntimeController() = default;

std::function<void()> RuntimeController::attach(contracts::ShellApi& shell) {
  frame_.attach(
      shell, {[this](const std::string& name, const json& payload) { handleEvent(name, payload); },
              [this](const CoreStatus& status) { onCoreStatus(status); },
              [this] {
                debugTimer_ = 0;
                debugDriven_ = false;
                statusGeneration_.invalidate();
              }});
  if (const auto& selected = shellState_.state().selectedMachine) machine_ = *selected;
  refreshAll();
  if (frame_.gateway().status().state == CoreStatus::running) applySavedSpeed();
  return frame_.detachFunction();
}

void RuntimeController::setClipboardReader(ClipboardReader reader) {
  clipboardReader_ = std::move(reader);
}

std::function<void()> RuntimeController::subscribe(std::function<void()> listener) {
  return frame_.subscribe(std::move(listener));
}

// ---- Following the core ----

void RuntimeController::onCoreStatus(const CoreStatus& status) {
  if (status.state == CoreStatus::running) {
    refreshAll();
    applySavedSpeed();
    return;
  }
  // The frame already made pending loads stale; the rest of the held state stays for the view.
  statusGeneration_.invalidate();
  status_.reset();
  typingActive_ = false;
  notifySubscribers();
}

void RuntimeController::handleEvent(const std::string& name, const json& payload) {
  if (name == "preferences.changed") {
    if (payload.is_object() && payload.contains("value") && payload.contains("id") &&
        payload["id"].is_string())
      applySetting(payload["id"].get<std::string>(), payload["value"]);
  } else if (name == "input.familyKeyboardChanged") {
    const auto connected = payload.is_object() ? payload.find("connected") : payload.end();
    if (payload.is_object() && connected != payload.end() && connected->is_boolean() &&
        connected->get<bool>() != familyKeyboardConnected_) {
      familyKeyboardConnected_ = connected->get<bool>();
      notifySubscribers();
    }
  } else if (name == "runtime.stateChanged") {
    onStateChanged(payload);
  } else if (name == "cartridges.loaded") {
    refreshStatus();
    refreshRecent();
    // A loaded cartridge always runs on the classic FC.
    setMachine("fc");
  } else if (name == "machines.changed") {
    refreshMachines();
  } else if (name == "cartridges.batterySave") {
    // A save set aside, or one that could not be written: told in the window, not only logged.
    const std::string message = stringField(payload, "message");
    if (!frame_.attached() || message.empty()) return;
    frame_.notify(message, stringField(payload, "kind") == "kept" ? contracts::kNoticeWarning
                                                                  : contracts::kNoticeError);
  } else if (name == "input.typingFinished") {
    typingActive_ = false;
    if (!frame_.attached() || !payload.is_object()) return;
    const auto typed = integerField(payload, "typed").value_or(0);
    const auto skipped = integerField(payload, "skipped").value_or(0);
    const bool aborted = boolField(payload, "aborted");
    frame_.notify(typingReport(typed, skipped, aborted),
                  typed != 0 || aborted ? contracts::kNoticeInfo : contracts::kNoticeWarning);
  }
}

void RuntimeController::onStateChanged(const json& payload) {
  const std::string reason = stringField(payload, "reason");
  if (isResetReason(reason)) ++resetSerial_;
  if (reason == "run" || reason == "runEnded")
    markDebugDriven();
  else if (endsDebugRun(reason))
    clearDebugDriven();
  refreshStatus();
}

void RuntimeController::refreshAll() {
  refreshStatus();
  refreshRecent();
  refreshMachines();
  refreshVolume();
  refreshSettings();
  refreshFamilyKeyboard();
}

void RuntimeController::refreshStatus() {
  frame_.load(statusGeneration_, "runtime.status", json::object(), [this](CoreReply reply) {
    if (reply.ok) status_ = readRuntimeStatus(reply.result);
    notifySubscribers();
  });
}

void RuntimeController::refreshRecent() {
  frame_.ask("cartridges.recent", json::object(), [this](CoreReply reply) {
    if (!reply.ok) return;
    recent_ = readRecentItems(reply.result);
    notifySubscribers();
  });
}

void RuntimeController::refreshMachines() {
  frame_.ask("machines.list", json::object(), [this](CoreReply reply) {
    if (!reply.ok) return;
    machines_ = readMachineEntries(reply.result);
    notifySubscribers();
  });
}

void RuntimeController::refreshVolume() {
  // With neither field set, the request only reports the volume and the mute state.
  frame_.load(volumeGeneration_, "output.setVolume", json::object(), [this](CoreReply reply) {
    if (reply.ok) applyVolumeReply(reply.result);
  });
}

void RuntimeController::refreshSettings() {
  frame_.ask("preferences.list", json::object(), [this](CoreReply reply) {
    if (!reply.ok || !reply.result.is_object()) return;
    const auto settings = reply.result.find("settings");
    if (settings == reply.result.end() || !settings->is_array()) return;
    display_ = contracts::DisplaySettings{};
    for (const auto& item : *settings) {
      if (!item.is_object() || !item.contains("value")) continue;
      const auto id = item.find("id");
      if (id == item.end() || !id->is_string()) continue;
      applyDisplaySetting(display_, id->get<std::string>(), item["value"]);
    }
    notifySubscribers();
  });
}

void RuntimeController::refreshFamilyKeyboard() {
  frame_.ask("input.getFamilyKeyboard", json::object(), [this](CoreReply reply) {
    if (!reply.ok) return;
    const bool connected = boolField(reply.result, "connected");
    if (connected == familyKeyboardConnected_) return;
    familyKeyboardConnected_ = connected;
    notifySubscribers();
  });
}

void RuntimeController::applySetting(const std::string& id, const json& value) {
  if (applyDisplaySetting(display_, id, value)) notifySubscribers();
}

void RuntimeController::applyVolumeReply(const json& result) {
  if (const auto volume = integerField(result, "volume"))
    volume_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(*volume, 0, 100));
  if (result.is_object() && result.contains("muted") && result["muted"].is_boolean())
    muted_ = result["muted"].get<bool>();
  notifySubscribers();
}

void RuntimeController::markDebugDriven() {
  if (!frame_.attached()) return;
  if (debugTimer_ != 0) frame_.cancelTimer(debugTimer_);
  debugTimer_ = frame_.startTimer(kDebugRunGraceMs, [this] {
    debugTimer_ = 0;
    debugDriven_ = false;
    notifySubscribers();
  });
  if (!debugDriven_) {
    debugDriven_ = true;
    notifySubscribers();
  }
}

void RuntimeController::clearDebugDriven() {
  if (debugTimer_ != 0) frame_.cancelTimer(debugTimer_);
  debugTimer_ = 0;
  if (!debugDriven_) return;
  debugDriven_ = false;
  notifySubscribers();
}

// ---- The view ----

bool RuntimeController::poweredMachine() const {
  return status_ && status_->machine && status_->powered;
}

bool RuntimeController::isDebugDriven() const {
  return debugDriven_ && poweredMachine();
}

RunState RuntimeController::displayRunState() const {
  return isDebugDriven() ? RunState::running : statusRunState(status_);
}

std::string RuntimeController::powerTitle() const {
  return status_ && status_->powered ? "断电" : "开机";
}

std::string RuntimeController::pauseTitle() const {
  return isDebugDriven() || statusRunState(status_) == RunState::running ? "暂停" : "继续";
}

contracts::RuntimeControls RuntimeController::controls() const {
  contracts::RuntimeControls controls;
  controls.canPower = powerAction(status_, machine_, machines_) != PowerAction::nothing;
  controls.canPause = controls.canSoftReset = controls.canHardReset = poweredMachine();
  controls.canEject = status_ && status_->cartridge;
  return controls;
}

bool RuntimeController::showFps() const {
  return shellState_.state().showFps;
}

contracts::RuntimeView RuntimeController::view() {
  contracts::RuntimeView view;
  view.runState = displayRunState();
  view.powerTitle = powerTitle();
  view.pauseTitle = pauseTitle();
  view.controls = controls();
  view.volume = volume_;
  view.muted = muted_;
  view.mouseCapture = display_.captureMouse && status_ && status_->mouse;
  view.machineKeyboard =
      familyKeyboardConnected_ ||
      (status_ && (status_->keyboard || (status_->machine && *status_->machine != "fc")));
  view.padNotes = padOccupancyNotes(status_);
  const auto& state = shellState_.state();
  view.showFps = state.showFps;
  view.resetSerial = resetSerial_;
  view.display = display_;
  view.display.screenColor = state.screenColor;
  return view;
}

// ---- Actions ----

void RuntimeController::perform(std::string title, std::string method, json params,
                                bool refreshRecentAfter) {
  frame_.perform(std::move(title), std::move(method), std::move(params),
                 [this, refreshRecentAfter] {
                   refreshStatus();
                   if (refreshRecentAfter) refreshRecent();
                   // The screen takes the keyboard back after a click on a button or a menu.
                   if (focusHandler_) focusHandler_();
                 });
}

void RuntimeController::powerToggle() {
  switch (powerAction(status_, machine_, machines_)) {
    case PowerAction::powerOff:
      perform("断电", "runtime.powerOff", json::object(), false);
      break;
    case PowerAction::powerOn:
      perform("开机", "runtime.powerOn", {{"resume", true}}, false);
      break;
    case PowerAction::boot:
      bootMachine(machine_);
      break;
    case PowerAction::nothing:
      break;
  }
}

void RuntimeController::pauseToggle() {
  if (!poweredMachine()) return;
  // A debugger's run always stops, whatever the last status says.
  const bool stop = debugDriven_ || status_->running;
  clearDebugDriven();
  if (stop)
    perform("暂停", "runtime.pause", json::object(), false);
  else
    perform("继续", "runtime.resume", json::object(), false);
}

void RuntimeController::softReset() {
  if (controls().canSoftReset) perform("软复位", "runtime.reset", {{"kind", "soft"}}, false);
}

void RuntimeController::hardReset() {
  if (controls().canHardReset) perform("硬复位", "runtime.reset", {{"kind", "hard"}}, false);
}

void RuntimeController::softResetHolding(const std::string& title,
                                         const std::vector<std::string>& keys) {
  // The core presses the keys before the reset and holds them for 30 frames after it.
  if (controls().canSoftReset)
    perform(title, "runtime.reset", {{"kind", "soft"}, {"holdKeys", keys}}, false);
}

void RuntimeController::openCartridge() {
  perform("打开卡带", "cartridges.open", json::object(), true);
}

void RuntimeController::openDroppedCartridge(std::uint64_t droppedId) {
  perform("打开卡带", "cartridges.open", {{"droppedId", droppedId}}, true);
}

void RuntimeController::openRecent(std::int64_t id) {
  perform("打开卡带", "cartridges.openRecent", {{"id", id}}, true);
}

void RuntimeController::ejectCartridge() {
  if (status_ && status_->cartridge) perform("关闭卡带", "cartridges.eject", json::object(), false);
}

void RuntimeController::setMachine(const std::string& id) {
  if (id == machine_) return;
  machine_ = id;
  saveShellState([&](contracts::ShellState& state) { state.selectedMachine = id; });
  notifySubscribers();
}

void RuntimeController::bootMachine(const std::string& id) {
  const bool known = std::any_of(machines_.begin(), machines_.end(),
                                 [&](const MachineEntry& m) { return m.id == id; });
  if (known) perform("开机", "machines.boot", {{"machine", id}}, false);
}

void RuntimeController::chooseMachine(const std::string& id) {
  // Choosing the machine that already runs does not restart it.
  if (id == machine_ && status_ && status_->powered) return;
  setMachine(id);
  bootMachine(id);
}

std::int32_t RuntimeController::currentSpeed() const {
  return status_ ? status_->speed : 100;
}

bool RuntimeController::isCurrentSpeed(std::int32_t percent) const {
  if (!status_) return percent == 100;
  return !status_->maxSpeed && percent == status_->speed;
}

void RuntimeController::setSpeed(std::int32_t percent) {
  if (!frame_.attached()) return;
  // Only the menu's steps are kept for the next start; a debugging client's 150 % is not.
  const bool step = percent >= 100 && percent <= 600 && percent % 100 == 0;
  if (step && percent != shellState_.state().speedPercent)
    saveShellState([&](contracts::ShellState& state) { state.speedPercent = percent; });
  // Any choice ends an unthrottled run.
  const bool differs = status_ ? status_->maxSpeed || percent != status_->speed : percent != 100;
  if (differs) perform("调速", "runtime.setSpeed", {{"percent", percent}}, false);
}

void RuntimeController::speedUp() {
  if (const auto step = nextSpeedStep(currentSpeed())) setSpeed(*step);
}

void RuntimeController::speedDown() {
  if (const auto step = previousSpeedStep(currentSpeed())) setSpeed(*step);
}

void RuntimeController::applySavedSpeed() {
  if (!frame_.attached()) return;
  const auto saved = shellState_.state().speedPercent;
  if (saved == 100) return;
  frame_.ask("runtime.setSpeed", {{"percent", saved}}, [this](CoreReply reply) {
    if (reply.ok)
      refreshStatus();
    else
      frame_.reportError(failureText("恢复运行速度", reply.message));
  });
}

void RuntimeController::adjustSound(json params) {
  if (!frame_.attached()) return;
  // A later volume request wins over the replies of earlier ones.
  const auto ticket = volumeGeneration_.begin();
  frame_.ask("output.setVolume", std::move(params), [this, ticket](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(failureText("调整音量", reply.message));
      return;
    }
    if (volumeGeneration_.holds(ticket)) applyVolumeReply(reply.result);
  });
}

void RuntimeController::setVolume(std::int32_t percent) {
  const auto volume = std::clamp<std::int32_t>(percent, 0, 100);
  volume_ = volume;
  // The slider follows at once; the reply confirms it.
  notifySubscribers();
  adjustSound({{"volume", volume}});
}

void RuntimeController::toggleMute() {
  adjustSound({{"muted", !muted_}});
}

void RuntimeController::toggleColor() {
  if (status_ && status_->colorSwitch)
    perform("切换彩色/单色", "runtime.setColorSwitch", {{"on", !status_->colorSwitchOn}}, false);
}

void RuntimeController::setScreenColor(contracts::ScreenColor color) {
  if (color == shellState_.state().screenColor) return;
  saveShellState([&](contracts::ShellState& state) { state.screenColor = color; });
  notifySubscribers();
}

void RuntimeController::toggleShowFps() {
  saveShellState([](contracts::ShellState& state) { state.showFps = !state.showFps; });
  notifySubscribers();
}

void RuntimeController::toggleFamilyKeyboard() {
  frame_.ask("input.setFamilyKeyboard", {{"connected", !familyKeyboardConnected_}},
             [this](CoreReply reply) {
               if (!reply.ok) {
                 frame_.reportError(failureText("设置 Family BASIC 键盘", reply.message));
                 return;
               }
               familyKeyboardConnected_ = boolField(reply.result, "connected");
               notifySubscribers();
             });
}

void RuntimeController::typeClipboardText() {
  if (!frame_.attached() || !poweredMachine() || !clipboardReader_) return;
  std::string text;
  // While a typing runs, the empty text stops it.
  if (!typingActive_) {
    auto clipboard = clipboardReader_();
    if (!clipboard || clipboard->empty()) {
      frame_.notify("剪贴板里没有文字", contracts::kNoticeWarning);
      return;
    }
    text = std::move(*clipboard);
  }
  frame_.ask("input.typeText", {{"text", std::move(text)}}, [this](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(failureText("输入剪贴板文字", reply.message));
      return;
    }
    typingActive_ = boolField(reply.result, "active");
    if (focusHandler_) focusHandler_();
  });
}

// ---- Screen hooks ----

void RuntimeController::setFocusHandler(std::function<void()> handler) {
  focusHandler_ = std::move(handler);
}

void RuntimeController::setReleaseMouseHandler(std::function<void()> handler) {
  releaseMouseHandler_ = std::move(handler);
}

void RuntimeController::releaseMouse() {
  if (releaseMouseHandler_) releaseMouseHandler_();
}

void RuntimeController::saveShellState(const std::function<void(contracts::ShellState&)>& change) {
  auto state = shellState_.state();
  change(state);
  shellState_.save(state);
}

}  // namespace velbra::win32::logic
