#include "velbra/shell/logic/machines/rom_controller.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using contracts::CoreStatus;
using nlohmann::json;

namespace {

constexpr const char* kVersionsDialog = "machines.versions";

// A dialog the user closed answers {"canceled": true}; a result that is no object counts as one.
bool canceled(const CoreReply& reply) {
  return !reply.result.is_object() || boolField(reply.result, "canceled");
}

std::string romAddedText(bool hadRom, const std::string& name, const std::string& fileName) {
  return (hadRom ? "已替换 " : "已添加 ") + name + " 的 ROM：" + fileName;
}

}  // namespace

RomController::RomController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                             contracts::RomArchiveSource& archive)
    : archive_(archive), frame_(broker, gateway) {}

std::function<void()> RomController::attach(contracts::ShellApi& shell) {
  frame_.attach(
      shell, {[this](const std::string& name, const json&) {
                if (name == "machines.changed") load();
              },
              [this](const CoreStatus& status) { onStatus(status); }, [this] { resetOnDetach(); }});
  frame_.keepSubscription(
      archive_.subscribeProgress([this, alive = frame_.aliveToken()](double value) {
        if (*alive) onProgress(value);
      }));
  load();
  return frame_.detachFunction();
}

void RomController::onStatus(const CoreStatus& status) {
  if (status.state == CoreStatus::running) {
    load();
    return;
  }
  // The frame has made pending loads stale already; the choice and the download stay.
  status_ = contracts::kRomListIdle;
  errorText_.clear();
  machines_.clear();
  frame_.notifyListeners();
}

void RomController::onProgress(double value) {
  if (!downloading_) return;
  progress_ = value;
  frame_.notifyListeners();
}

void RomController::resetOnDetach() {
  downloading_ = false;
  progress_ = 0;
  choice_ = {};
}

void RomController::load() {
  frame_.load(listLoads_, "machines.list", json::object(), [this](CoreReply reply) {
    auto list = reply.ok ? readMachineList(reply.result) : std::nullopt;
    if (list) {
      status_ = contracts::kRomListReady;
      errorText_.clear();
      machines_ = std::move(*list);
    } else {
      status_ = contracts::kRomListFailed;
      errorText_ = reply.ok ? "操作失败。" : replyErrorText(reply);
      machines_.clear();
    }
    frame_.notifyListeners();
  });
}

contracts::RomView RomController::view() const {
  contracts::RomView view;
  view.status = status_;
  view.errorText = errorText_;
  if (status_ == contracts::kRomListReady) view.machines = makeMachineRows(machines_);
  view.downloading = downloading_;
  view.progress = progress_;
  return view;
}

contracts::RomChoiceView RomController::choiceView() const {
  return choice_;
}

const MachineRomState* RomController::findMachine(const std::string& id) const {
  const auto it = std::find_if(machines_.begin(), machines_.end(),
                               [&](const MachineRomState& machine) { return machine.id == id; });
  return it == machines_.end() ? nullptr : &*it;
}

std::string RomController::nameOf(const std::string& id) const {
  const auto* machine = findMachine(id);
  return machine ? machine->name : id;
}

void RomController::choose(const std::string& machine) {
  frame_.ask("machines.listRoms", {{"machine", machine}}, [this, machine](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(replyErrorText(reply));
      return;
    }
    auto versions = readRomVersions(reply.result);
    if (!versions) {
      frame_.reportError("操作失败。");
      return;
    }
    if (versions->empty()) {
      chooseFile(machine);
      return;
    }
    choice_.machine = machine;
    choice_.machineName = nameOf(machine);
    choice_.versions = makeVersionRows(*versions);
    frame_.notifyListeners();
    if (auto* shell = frame_.shell()) shell->openDialog(kVersionsDialog);
  });
}

void RomController::pickVersion(const std::string& fileName) {
  auto* shell = frame_.shell();
  if (!shell) return;
  const std::string machine = choice_.machine;
  const std::string name = choice_.machineName;
  const bool alreadyCurrent =
      std::any_of(choice_.versions.begin(), choice_.versions.end(),
                  [&](const auto& row) { return row.selected && row.fileName == fileName; });
  const auto* found = findMachine(machine);
  const bool hadRom = found && found->hasRom;
  shell->toggleDialog(kVersionsDialog);
  if (alreadyCurrent) return;
  frame_.ask("machines.selectRom", {{"machine", machine}, {"fileName", fileName}},
             [this, hadRom, name, fileName](CoreReply reply) {
               if (reply.ok)
                 frame_.reportSuccess(romAddedText(hadRom, name, fileName));
               else
                 frame_.reportError(replyErrorText(reply));
             });
}

void RomController::addFileManually() {
  auto* shell = frame_.shell();
  if (!shell) return;
  const std::string machine = choice_.machine;
  shell->toggleDialog(kVersionsDialog);
  chooseFile(machine);
}

void RomController::chooseFile(const std::string& machine) {
  const auto* found = findMachine(machine);
  const std::string name = found ? found->name : machine;
  const bool hadRom = found && found->hasRom;
  // The shell's handler runs a modal file dialog and may answer before ask returns.
  frame_.ask("machines.openRom", {{"machine", machine}}, [this, name, hadRom](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(replyErrorText(reply));
      return;
    }
    if (canceled(reply)) return;
    const auto it = reply.result.find("machine");
    if (it == reply.result.end()) return;
    const auto state = readMachineRomState(*it);
    if (state && state->hasRom) frame_.reportSuccess(romAddedText(hadRom, name, state->fileName));
  });
}

void RomController::chooseDirectory() {
  frame_.ask("machines.openRoms", json::object(), [this](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(replyErrorText(reply));
      return;
    }
    if (canceled(reply)) return;
    if (const auto counts = readRomImportCounts(reply.result)) {
      const auto summary = directorySummary(*counts);
      frame_.notify(summary.text, summary.kind);
    }
  });
}

void RomController::download() {
  if (!frame_.attached() || downloading_) return;
  downloading_ = true;
  progress_ = 0;
  frame_.notifyListeners();
  frame_.ask("machines.downloadRoms", json::object(), [this](CoreReply reply) {
    downloading_ = false;
    progress_ = 0;
    frame_.notifyListeners();
    if (!reply.ok) {
      frame_.reportError(replyErrorText(reply));
      return;
    }
    if (const auto counts = readRomImportCounts(reply.result)) {
      const auto summary = downloadSummary(*counts);
      frame_.notify(summary.text, summary.kind);
    }
  });
}

void RomController::remove(const std::string& machine) {
  const std::string name = nameOf(machine);
  frame_.ask("machines.removeRom", {{"machine", machine}}, [this, name](CoreReply reply) {
    if (reply.ok)
      frame_.reportSuccess("已移除 " + name + " 的 ROM");
    else
      frame_.reportError(replyErrorText(reply));
  });
}

void RomController::openDirectory() {
  frame_.ask("machines.openRomDirectory", json::object(), [this](CoreReply reply) {
    if (!reply.ok) frame_.reportError(replyErrorText(reply));
  });
}

std::function<void()> RomController::subscribe(std::function<void()> listener) {
  return frame_.subscribe(std::move(listener));
}

}  // namespace velbra::win32::logic
