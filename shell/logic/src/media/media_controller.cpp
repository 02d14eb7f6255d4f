#include "velbra/shell/logic/media/media_controller.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using contracts::CoreStatus;
using nlohmann::json;

namespace {

// The "message" of an event payload, empty when there is none.
std::string eventMessage(const json& payload) {
  return stringField(payload, "message");
}

}  // namespace

MediaController::MediaController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                                 contracts::ShellStateService& shellState)
    : shellState_(shellState), frame_(broker, gateway) {}

std::function<void()> MediaController::attach(contracts::ShellApi& shell) {
  frame_.attach(
      shell, {[this](const std::string& name, const json& payload) { handleEvent(name, payload); },
              [this](const CoreStatus& status) { handleStatus(status); },
              [this] {
                // The frame cancelled the poll; replies of the old attachment are stale.
                printerPollTimer_ = 0;
                floppyGeneration_.invalidate();
                printerGeneration_.invalidate();
                tapeGeneration_.invalidate();
                timelineGeneration_.invalidate();
              }});
  if (frame_.gateway().status().state == CoreStatus::running) {
    sendPrinterPaper();
    sendPrinterModel();
  }
  refreshAll();
  return frame_.detachFunction();
}

// Read side.

contracts::MediaView MediaController::view() {
  const auto& state = shellState_.state();
  return composeMediaView(drives_, tape_,
                          composePrinterView(state.printerModel, state.printerPaper, printer_),
                          expansion_);
}

contracts::TapeTimelineView MediaController::timeline() {
  return composeTimelineView(tape_, timeline_);
}

void MediaController::poll() {
  refreshAll();
}

std::function<void()> MediaController::subscribe(std::function<void()> listener) {
  return frame_.subscribe(std::move(listener));
}

const std::string& MediaController::printerModel() const {
  return shellState_.state().printerModel;
}

// Actions.

void MediaController::perform(std::string title, std::string method, json params) {
  frame_.perform(std::move(title), std::move(method), std::move(params), [this] { refreshAll(); });
}

void MediaController::reportFailure(const std::string& title, const std::string& message) {
  frame_.reportError(failureText(title, message));
}

void MediaController::openFloppy(int drive) {
  perform("载入软盘镜像", "media.openFloppy", {{"drive", drive}});
}

void MediaController::openDroppedFloppy(std::uint64_t droppedId) {
  perform("载入软盘镜像", "media.openFloppy", {{"drive", 0}, {"droppedId", droppedId}});
}

void MediaController::ejectFloppy(int drive) {
  perform("取出软盘", "media.floppyEject", {{"drive", drive}});
}

void MediaController::setWriteProtect(int drive, bool writeProtected) {
  perform("设置写保护", "media.floppyWriteProtect",
          {{"drive", drive}, {"writeProtected", writeProtected}});
}

void MediaController::ejectTape() {
  perform("取出磁带", "media.tapeEject", json::object());
}

void MediaController::playTape() {
  if (!frame_.attached()) return;
  if (tape_ && tape_->loaded) return perform("播放磁带", "media.tapePlay", json::object());
  // No tape yet: let the user choose one, then play it when a powered machine has the deck.
  frame_.ask("media.openTape", json::object(), [this](CoreReply reply) {
    if (!reply.ok) {
      reportFailure("播放磁带", reply.message);
      return refreshAll();
    }
    const bool canceled = boolField(reply.result, "canceled");
    std::optional<TapeDeckState> loaded;
    if (reply.result.is_object() && reply.result.contains("status"))
      loaded = readTapeDeckState(reply.result["status"]);
    if (canceled || !loaded || !loaded->connected) return refreshAll();
    perform("播放磁带", "media.tapePlay", json::object());
  });
}

void MediaController::openDroppedTape(std::uint64_t droppedId) {
  perform("载入磁带", "media.openTape", {{"droppedId", droppedId}});
}

void MediaController::recordTape() {
  perform("磁带录音", "media.openTapeRecording", json::object());
}

void MediaController::stopTape() {
  perform("停止磁带", "media.tapeStop", json::object());
}

void MediaController::seekTape(double seconds) {
  perform("磁带定位", "media.tapeSeek", {{"position", seconds}});
}

void MediaController::setZ80Card(bool installed) {
  setCard("z80", "Z80 卡", installed);
}

void MediaController::setRam128Card(bool installed) {
  setCard("ram128", "汉卡", installed);
}

void MediaController::setCard(const char* card, const char* title, bool installed) {
  if (!frame_.attached() || machineId_.empty()) return;
  frame_.ask("machines.setCard",
             {{"machine", machineId_}, {"card", card}, {"installed", installed}},
             [this, machine = machineId_, title = std::string(title)](CoreReply reply) {
               // machines.changed refreshes the cards whenever they did change.
               if (!reply.ok) return reportFailure(title, reply.message);
               // A card takes effect only in a machine assembled with it.
               perform("开机", "machines.boot", {{"machine", machine}});
             });
}

void MediaController::storePrinterChoice(std::string contracts::ShellState::*field,
                                         const std::string& value) {
  contracts::ShellState state = shellState_.state();
  state.*field = value;
  shellState_.save(state);
}

void MediaController::setPrinterModel(const std::string& model) {
  if (shellState_.state().printerModel == model) return;
  storePrinterChoice(&contracts::ShellState::printerModel, model);
  sendPrinterModel();
  frame_.notifySubscribers();
}

void MediaController::setPrinterPaper(bool wide) {
  const std::string paper = wide ? "wide" : "narrow";
  if (shellState_.state().printerPaper == paper) return;
  storePrinterChoice(&contracts::ShellState::printerPaper, paper);
  sendPrinterPaper();
  frame_.notifySubscribers();
}

void MediaController::flushPrinter() {
  perform("退纸", "media.printerFlush", json::object());
}

void MediaController::openPrinterDirectory() {
  frame_.ask("media.openPrinterDirectory", json::object(), [this](CoreReply reply) {
    if (!reply.ok) frame_.reportError(reply.message);
  });
}

void MediaController::sendPrinterPaper() {
  frame_.ask("media.printerSetPaper", {{"paper", shellState_.state().printerPaper}},
             [this](CoreReply reply) {
               if (!reply.ok) reportFailure("选择打印纸", reply.message);
             });
}

void MediaController::sendPrinterModel() {
  frame_.ask("media.printerSetModel", {{"model", shellState_.state().printerModel}},
             [this](CoreReply reply) {
               if (!reply.ok) reportFailure("选择打印机", reply.message);
               refreshPrinter();
             });
}

// Events and core status.

void MediaController::handleEvent(const std::string& name, const json& payload) {
  if (name == "runtime.stateChanged") {
    // A debugging client's bounded run starts and ends many times a second.
    const std::string reason = stringField(payload, "reason");
    if (reason == "run" || reason == "runEnded") return;
    return refreshAll();
  }
  if (name == "media.changed" || name == "machines.changed" ||
      name == "devices.attachmentsChanged") {
    return refreshAll();
  }
  if (name == "media.printed") {
    refreshPrinter();
    return notifyPrinted(payload);
  }
  if (name == "media.printFailed") return reportFailure("打印机输出", eventMessage(payload));
  if (name == "media.tapeAnalyzed") return refreshTimeline();
  if (name == "media.floppySaveFailed")
    return reportFailure("自动保存软盘镜像", eventMessage(payload));
}

void MediaController::notifyPrinted(const json& payload) {
  // A sheet shown early and then finished is one page: only its first output is announced.
  if (boolField(payload, "updated")) return;
  auto* shell = frame_.shell();
  const auto page = integerField(payload, "page");
  if (!shell || !payload.is_object() || !payload.contains("fileName") ||
      !payload["fileName"].is_string() || !page)
    return;
  const std::string text =
      "打印机输出了第 " + std::to_string(*page) + " 页：" + payload["fileName"].get<std::string>();
  shell->notify(text, contracts::kNoticeInfo, {"打开图片目录", [this, alive = frame_.aliveToken()] {
                                                 if (*alive) openPrinterDirectory();
                                               }});
}

void MediaController::handleStatus(const CoreStatus& status) {
  if (status.state != CoreStatus::running) return clearState();
  sendPrinterPaper();
  sendPrinterModel();
  refreshAll();
  startPrinterPoll();
}

void MediaController::clearState() {
  if (printerPollTimer_ != 0) frame_.cancelTimer(printerPollTimer_);
  printerPollTimer_ = 0;
  floppyGeneration_.invalidate();
  printerGeneration_.invalidate();
  expansionGeneration_.invalidate();
  tapeGeneration_.invalidate();
  timelineGeneration_.invalidate();
  drives_.clear();
  printer_.reset();
  tape_.reset();
  timeline_.reset();
  machineId_.clear();
  expansion_ = contracts::ExpansionCards{};
  frame_.notifySubscribers();
}

void MediaController::startPrinterPoll() {
  if (printerPollTimer_ != 0 || !frame_.attached()) return;
  printerPollTimer_ = frame_.startTimer(kPrinterPollMs, [this] {
    printerPollTimer_ = 0;
    if (!frame_.attached()) return;
    refreshPrinter();
    startPrinterPoll();
  });
}

// Refreshes: each applies only its newest reply and notifies only when something changed.

void MediaController::refreshAll() {
  refreshFloppies();
  refreshPrinter();
  refreshTape();
  refreshExpansion();
}

// A part read whole from one reply: it replaces the held value only when it differs.
template <typename Part, typename Reader>
void MediaController::refreshPart(RefreshGeneration& generation, const char* method, Part& held,
                                  Reader read) {
  frame_.load(generation, method, json::object(), [this, &held, read](CoreReply reply) {
    if (!reply.ok) return;
    auto fresh = read(reply.result);
    if (fresh == held) return;
    held = std::move(fresh);
    frame_.notifySubscribers();
  });
}

void MediaController::refreshFloppies() {
  refreshPart(floppyGeneration_, "media.floppyStatus", drives_, readFloppyDrives);
}

void MediaController::refreshPrinter() {
  refreshPart(printerGeneration_, "media.printerStatus", printer_, readPrinterState);
}

void MediaController::refreshTape() {
  frame_.load(tapeGeneration_, "media.tapeStatus", json::object(), [this](CoreReply reply) {
    if (!reply.ok) return;
    std::optional<TapeDeckState> tape;
    if (reply.result.is_object() && reply.result.contains("status"))
      tape = readTapeDeckState(reply.result["status"]);
    const bool changed = tape != tape_;
    tape_ = std::move(tape);
    // The timeline belongs to the tape; without one it only tells of a tape that is gone.
    if ((!tape_ || !tape_->loaded) && timeline_) timeline_.reset();
    if (needsTimelineRefresh(tape_, timeline_)) refreshTimeline();
    if (changed) frame_.notifySubscribers();
  });
}

void MediaController::refreshTimeline() {
  refreshPart(timelineGeneration_, "media.tapeTimeline", timeline_, readTapeTimeline);
}

void MediaController::refreshExpansion() {
  frame_.load(expansionGeneration_, "runtime.status", json::object(), [this](CoreReply reply) {
    if (!reply.ok) return;
    // The load's ticket is the generation's value now; the machine list must still match it.
    const auto ticket = expansionGeneration_.value();
    const auto loadsTicket = frame_.loads().value();
    std::string machine = stringField(reply.result, "machine");
    if (machine.empty()) machine = shellState_.state().selectedMachine.value_or("");
    frame_.ask(
        "machines.list", json::object(), [this, ticket, loadsTicket, machine](CoreReply list) {
          if (!list.ok || !expansionGeneration_.holds(ticket) || !frame_.loads().holds(loadsTicket))
            return;
          machineId_ = machine;
          auto cards = readExpansionCards(list.result, machine);
          if (cards == expansion_) return;
          expansion_ = std::move(cards);
          frame_.notifySubscribers();
        });
  });
}

}  // namespace velbra::win32::logic
