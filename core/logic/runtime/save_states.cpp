// Named in-memory snapshots of the running machine. The machine writes and reads the image;
// the runtime names and counts them, restores its own counters and turns the machine's
// refusals into its own error codes.

#include <string>

#include "logic/runtime/simulation_runtime.hpp"

namespace velbra::logic::runtime {

using contracts::runtime::RuntimeState;
using shared::CoreError;

namespace {

constexpr const char* kUnsupported = "hardware.stateUnsupported";
constexpr const char* kCorrupt = "hardware.stateCorrupt";

}  // namespace

void SimulationRuntime::saveState(const std::string& name) {
  submit([this, &name] {
    if (!machine_) throw CoreError("runtime.noCartridge", "还没有装入卡带，无法存档");
    if (!machine_->isPowered()) throw CoreError("runtime.notPowered", "主机没有通电，无法存档");
    if (savedStates_.size() >= kMaxSavedStates && savedStates_.find(name) == savedStates_.end()) {
      throw CoreError("runtime.stateLimit", "存档最多 " + std::to_string(kMaxSavedStates) +
                                                " 个，先用同名覆盖或换卡带清空");
    }
    SavedState entry;
    try {
      entry.bytes = machine_->saveState();
    } catch (const CoreError& error) {
      if (error.code() == kUnsupported) throw CoreError("runtime.stateUnsupported", error.what());
      throw;
    }
    entry.frame = frameCounter_;
    savedStates_.insert_or_assign(name, std::move(entry));
  });
}

RuntimeState SimulationRuntime::loadState(const std::string& name) {
  return submit([this, &name] {
    if (!machine_) throw CoreError("runtime.noCartridge", "还没有装入卡带，无法读档");
    const auto found = savedStates_.find(name);
    if (found == savedStates_.end()) {
      throw CoreError("runtime.noState", "没有名为 " + name + " 的存档");
    }
    finishRun("interrupted");
    releaseHoldKeys();
    try {
      machine_->loadState(found->second.bytes);
    } catch (const CoreError& error) {
      if (error.code() == kUnsupported) throw CoreError("runtime.stateUnsupported", error.what());
      if (error.code() != kCorrupt) throw;
      // The machine may be half restored: it must not go on running like that.
      machine_->powerOff();
      if (inputHook_) inputHook_->reset();
      running_ = false;
      publishStateChanged("powerOff");
      publishStatus();
      throw CoreError("runtime.stateIncompatible", error.what());
    }
    frameCounter_ = found->second.frame;
    tracker_.reset();
    if (deps_.audioOutput) deps_.audioOutput->clear();
    if (inputHook_) inputHook_->restore(*machine_);
    errorLatched_ = false;
    resync_ = true;
    hiddenFramesLeft_ = 0;
    stateEvent("loadState");
    return currentState();
  });
}

}  // namespace velbra::logic::runtime
