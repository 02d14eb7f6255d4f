#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "contracts/hardware/breakpoint.hpp"
#include "logic/runtime/runtime_codecs.hpp"
#include "logic/runtime/simulation_runtime.hpp"

namespace velbra::logic::runtime {

using contracts::hardware::BreakpointHit;
using contracts::hardware::BreakpointKind;
using contracts::hardware::MachineDebugger;
using contracts::hardware::PpuFrame;
using contracts::hardware::StepResult;
using contracts::hardware::StepUnit;
using contracts::runtime::DebugContext;
using contracts::runtime::PadOccupant;
using contracts::runtime::RunOutcome;
using contracts::runtime::RunQuota;
using contracts::runtime::RuntimeState;
using contracts::runtime::RuntimeStatus;

namespace {

const char* breakpointKindName(BreakpointKind kind) {
  switch (kind) {
    case BreakpointKind::execute:
      return "execute";
    case BreakpointKind::read:
      return "read";
    case BreakpointKind::write:
      return "write";
    case BreakpointKind::irq:
      return "irq";
    case BreakpointKind::nmi:
      return "nmi";
    case BreakpointKind::brk:
      return "brk";
    case BreakpointKind::reset:
      return "reset";
  }
  return "execute";
}

bool hasPicture(const PpuFrame& picture) {
  return picture.width != 0 && picture.height != 0 && picture.pixels != nullptr;
}

}  // namespace

void SimulationRuntime::publish(std::string_view name, const nlohmann::json& payload) {
  if (!deps_.events) return;
  try {
    deps_.events->publish(name, payload);
  } catch (const std::exception& error) {
    // A failing receiver must not stop the machine or hide the next event.
    if (deps_.errorLog) {
      deps_.errorLog->record(
          {"runtime", "core.internal", error.what(), nlohmann::json{{"event", std::string(name)}}});
    }
  }
}

void SimulationRuntime::runGuarded(bool chunk) {
  try {
    if (chunk) {
      runChunk();
    } else {
      runOneFrame();
    }
  } catch (const shared::CoreError& error) {
    reportError("hardware", error.code(), error.what());
  } catch (const std::exception& error) {
    if (deps_.errorLog) {
      deps_.errorLog->record(
          {"runtime", "core.internal", error.what(), nlohmann::json{{"frame", frameCounter_}}});
    }
    reportError("runtime", "core.internal", "模拟器内部错误，详情已写入日志");
  }
}

// Holes in the sound (the device found the queue empty while playing) go to the error log, at
// most one entry every 600 frames with the count since the last one (and how many of them the
// sound server made), so that a player's report of crackling can be checked against it without
// the log filling up. Each hole's start on the steady clock (ms of CLOCK_MONOTONIC, which a
// recording of the sound reads alike) is listed too, for the last 64 holes at most.
void SimulationRuntime::logUnderruns() {
  if (framesToUnderrunCheck_ > 0) {
    --framesToUnderrunCheck_;
    return;
  }
  framesToUnderrunCheck_ = 599;
  const platform::AudioOutputStats stats = deps_.audioOutput->stats();
  if (stats.underruns <= loggedUnderruns_) return;
  const std::uint64_t fresh = stats.underruns - loggedUnderruns_;
  const std::uint64_t freshServer = stats.deviceHoles - loggedDeviceHoles_;
  std::array<platform::AudioHole, 64> holes;
  const std::size_t listed = deps_.audioOutput->holes(loggedUnderruns_, holes);
  loggedUnderruns_ = stats.underruns;
  loggedDeviceHoles_ = stats.deviceHoles;
  if (!deps_.errorLog) return;
  nlohmann::json times = nlohmann::json::array();
  for (std::size_t i = 0; i < listed; ++i)
    times.push_back({{"atMs", static_cast<double>(holes[i].atNs / 100'000) / 10.0},
                     {"server", holes[i].server}});
  deps_.errorLog->record({"output", "output.underrun", "声音输出断续：播放缓冲曾被取空",
                          nlohmann::json{{"underruns", fresh},
                                         {"serverHoles", freshServer},
                                         {"totalUnderruns", stats.underruns},
                                         {"underrunSamples", stats.underrunSamples},
                                         {"frame", frameCounter_},
                                         {"holes", std::move(times)}}});
}

bool SimulationRuntime::soundFed() const {
  return deps_.audioOutput && !activeRun_ && !maxSpeed_ && speedPercent_ == 100;
}

bool SimulationRuntime::writeSound() {
  machine_->collectAudio(audioSamples_);
  if (audioSamples_.empty() || static_cast<std::int64_t>(deps_.audioOutput->sampleRate()) !=
                                   static_cast<std::int64_t>(machine_->audioSampleRate()))
    return false;
  deps_.audioOutput->write(audioSamples_);
  return true;
}

bool SimulationRuntime::runFrameParts() {
  using Part = contracts::hardware::Machine::FramePart;
  if (!soundFed() || framePeriodNs_ <= 0 ||
      static_cast<std::int64_t>(deps_.audioOutput->sampleRate()) !=
          static_cast<std::int64_t>(machine_->audioSampleRate()))
    return false;
  // The pacer's deadline is where this frame began; each part ends its share of the period on.
  const std::int64_t begun = pacer_.deadline();
  bool paced = true;
  for (std::uint32_t part = 1; part < kFrameParts; ++part) {
    const Part ran = machine_->runFramePart(part, kFrameParts);
    if (ran == Part::kWhole) return false;
    writeSound();
    if (ran == Part::kEnded) return true;
    // Another job waits for the frame's end: the rest runs at once, its sound still in parts
    // (the queue's fills follow the size of what comes at once).
    if (paced) paced = waitForPart(begun + framePeriodNs_ * part / kFrameParts);
  }
  return false;
}

void SimulationRuntime::runOneFrame() {
  if (!runFrameParts()) machine_->runFrame();
  if (MachineDebugger* debugger = machine_->debugger()) {
    const BreakpointHit hit = debugger->takeHit();
    if (hit.present) {
      // The frame did not finish: no count, no picture.
      breakpointStop(hit);
      return;
    }
  }
  ++frameCounter_;
  // The sound queue first: it holds little more than a frame, and nothing the picture's way
  // (copying it, a screen waiting on its lock, the input hook) may delay it.
  if (soundFed() && writeSound()) logUnderruns();
  countHoldFrames(1);
  if (inputHook_) inputHook_->onFrame(*machine_);
  const PpuFrame picture = machine_->frame();
  if (hasPicture(picture)) deliverFrame(picture);
  checkInputChanged();
  notifyObserver();
  const std::uint32_t interval = frameEventInterval_.load(std::memory_order_relaxed);
  if (interval != 0 && frameCounter_ % interval == 0) {
    const auto registers = machine_->cpuRegisters();
    publish("runtime.frame", writeFrameEvent({frameCounter_, registers.cycles, registers.pc}));
  }
  checkMapperError();
  if (activeRun_ && activeRun_->unit == RunQuota::kFrames) {
    if (--activeRun_->remaining <= 0) {
      finishRun("completed");
      running_ = false;
      publishStateChanged("runEnded");
      publishStatus();
    }
  }
}

void SimulationRuntime::runChunk() {
  MachineDebugger* debugger = machine_->debugger();
  if (debugger == nullptr) {
    finishRun("error");
    running_ = false;
    return;
  }
  std::int64_t chunkSize = 5000;
  StepUnit unit = StepUnit::instruction;
  if (activeRun_->unit == RunQuota::kCycles) {
    chunkSize = 20000;
    unit = StepUnit::cycle;
  } else if (activeRun_->unit == RunQuota::kScanlines) {
    chunkSize = 64;
    unit = StepUnit::scanline;
  }
  const std::int64_t count = std::max<std::int64_t>(1, std::min(activeRun_->remaining, chunkSize));
  const StepResult result = debugger->step(unit, static_cast<std::uint64_t>(count), true);
  activeRun_->instructions += result.instructions;
  const BreakpointHit hit = debugger->takeHit();
  if (unit == StepUnit::cycle) {
    activeRun_->remaining -= static_cast<std::int64_t>(result.cycles);
  } else if (unit == StepUnit::instruction) {
    activeRun_->remaining -= static_cast<std::int64_t>(result.instructions);
  } else {
    activeRun_->remaining -= count;
  }
  frameCounter_ += result.frames;
  if (result.frames > 0) {
    countHoldFrames(result.frames);
    if (inputHook_) inputHook_->onFrame(*machine_);
    const PpuFrame picture = machine_->frame();
    if (hasPicture(picture)) deliverFrame(picture);
  }
  if (hit.present) {
    breakpointStop(hit);
    return;
  }
  publishStatus();
  checkMapperError();
  notifyObserver();
  // A halted CPU runs no more instructions until a reset: such a run could never end.
  if (activeRun_ && unit == StepUnit::instruction &&
      result.instructions < static_cast<std::uint64_t>(count) && machine_->cpuRegisters().halted) {
    finishRun("interrupted");
    running_ = false;
    publishStateChanged("runEnded");
    publishStatus();
    return;
  }
  if (activeRun_ && activeRun_->remaining <= 0) {
    finishRun("completed");
    running_ = false;
    publishStateChanged("runEnded");
    publishStatus();
  }
}

void SimulationRuntime::countHoldFrames(std::uint64_t frames) {
  if (holdFramesLeft_ == 0) return;
  holdFramesLeft_ -= static_cast<std::uint32_t>(std::min<std::uint64_t>(holdFramesLeft_, frames));
  if (holdFramesLeft_ == 0) releaseHoldKeys();
}

void SimulationRuntime::deliverFrame(const PpuFrame& picture) {
  feedPointerTracker();
  const bool pointerMissing = (tracker_.locked() && !tracker_.pointerVisible()) ||
                              tracker_.failures() >= PointerSpriteTracker::kMaxFailures;
  if (!deps_.frameOutput) {
    if (hiddenFramesLeft_ > 0) --hiddenFramesLeft_;
    return;
  }
  platform::FrameView view;
  view.width = picture.width;
  view.height = picture.height;
  view.frame = frameCounter_;
  view.pointerSpriteMissing = pointerMissing;
  if (hiddenFramesLeft_ > 0) {
    --hiddenFramesLeft_;
    // The machine runs normally underneath; only what the screen shows is black.
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    if (blackFrame_.size() != count) blackFrame_.assign(count, kBlackPixel);
    view.pixels = blackFrame_.data();
    view.pixelCount = count;
  } else {
    view.pixels = picture.pixels;
    view.pixelCount = picture.pixelCount;
  }
  deps_.frameOutput->deliver(view);
}

void SimulationRuntime::feedPointerTracker() {
  if (machine_.get() != trackedMachine_) {
    tracker_.reset();
    trackedMachine_ = machine_.get();
  }
  MachineDebugger* debugger = machine_ ? machine_->debugger() : nullptr;
  if (debugger == nullptr || !machineHasMouse()) {
    tracker_.reset();
    return;
  }
  std::array<std::uint8_t, PointerSpriteTracker::kOamSize> oam{};
  try {
    debugger->readMemory("chip.oam", 0, oam);
  } catch (...) {
    tracker_.reset();
    return;
  }
  tracker_.feedOam(oam);
}

bool SimulationRuntime::machineHasMouse() const {
  if (!machine_) return false;
  if (machine_->capturesMouse()) return true;
  if (!cartridgeSummary_) return false;
  const auto& devices = cartridgeSummary_->devices;
  return std::find(devices.begin(), devices.end(), "mouse") != devices.end();
}

RuntimeState SimulationRuntime::currentState() const {
  const bool powered = machine_ && machine_->isPowered();
  RuntimeState state;
  state.power = powered ? "on" : "off";
  state.mode = (running_ && powered) ? "running" : "paused";
  return state;
}

void SimulationRuntime::publishStatus() {
  if (deps_.audioOutput) {
    const bool active = running_ && machine_ && machine_->isPowered() && !activeRun_ &&
                        !maxSpeed_ && speedPercent_ == 100;
    if (active != audioRunning_) {
      audioRunning_ = active;
      deps_.audioOutput->setRunning(active);
    }
  }
  RuntimeStatus status;
  const RuntimeState state = currentState();
  status.power = state.power;
  status.mode = state.mode;
  if (machine_) {
    status.machine = machineModel_;
    if (!romLabel_.empty()) status.romLabel = romLabel_;
    const auto registers = machine_->cpuRegisters();
    status.cycles = registers.cycles;
    status.halted = registers.halted;
  }
  status.cartridge = cartridgeSummary_;
  status.frame = frameCounter_;
  status.speed = speedPercent_;
  status.maxSpeed = maxSpeed_;
  lastMouse_ = machineHasMouse();
  status.mouse = lastMouse_;
  lastKeyboard_ = machine_ && machine_->capturesKeyboard();
  status.keyboard = lastKeyboard_;
  status.colorSwitch = machine_ && machine_->hasColorSwitch();
  status.colorSwitchOn = colorSwitchOn_;
  if (machine_) {
    lastPadOccupants_ = machine_->padOccupants();
  } else {
    lastPadOccupants_.clear();
  }
  status.padOccupants.reserve(lastPadOccupants_.size());
  for (const auto& occupant : lastPadOccupants_) {
    status.padOccupants.push_back(
        PadOccupant{occupant.port, occupant.kind != 0 ? "mouse" : "printer"});
  }
  std::lock_guard lock(stateMutex_);
  published_ = std::move(status);
}

void SimulationRuntime::publishStateChanged(const std::string& reason) {
  publish("runtime.stateChanged", writeStateChanged({currentState(), reason}));
}

void SimulationRuntime::stateEvent(const std::string& reason) {
  // The status first: a listener that asks for it on hearing the event must see the new one.
  publishStatus();
  publishStateChanged(reason);
}

void SimulationRuntime::checkInputChanged() {
  const bool mouse = lastMouse_;
  const bool keyboard = lastKeyboard_;
  const auto occupants = lastPadOccupants_;
  publishStatus();
  if (mouse != lastMouse_ || keyboard != lastKeyboard_ || occupants != lastPadOccupants_) {
    publishStateChanged("inputChanged");
  }
}

void SimulationRuntime::checkMapperError() {
  if (!cartridge_ || errorLatched_) return;
  std::optional<contracts::mappers::ScriptFailure> failure;
  try {
    failure = cartridge_->scriptError();
  } catch (...) {
    return;
  }
  if (failure) reportError("mappers", failure->code, failure->message);
}

void SimulationRuntime::reportError(const std::string& module, const std::string& code,
                                    const std::string& message) {
  finishRun("error");
  running_ = false;
  errorLatched_ = true;
  if (deps_.errorLog) {
    deps_.errorLog->record({module, code, message, nlohmann::json{{"frame", frameCounter_}}});
  }
  publish("runtime.error", writeRuntimeError({module, code, message}));
  publishStateChanged("error");
  publishStatus();
}

void SimulationRuntime::breakpointStop(const BreakpointHit& hit) {
  finishRun("breakpoint");
  running_ = false;
  const auto registers = machine_->cpuRegisters();
  BreakpointEvent event;
  event.id = hit.id;
  event.kind = breakpointKindName(hit.kind);
  event.address = hit.address;
  if (hit.kind == BreakpointKind::read || hit.kind == BreakpointKind::write)
    event.value = hit.value;
  event.pc = registers.pc;
  event.a = registers.a;
  event.x = registers.x;
  event.y = registers.y;
  event.sp = registers.sp;
  event.status = registers.p;
  publish("runtime.breakpointHit", writeBreakpointHit(event));
  publishStateChanged("breakpoint");
  publishStatus();
  notifyObserver();
}

void SimulationRuntime::finishRun(const std::string& stopped) {
  if (!activeRun_) return;
  RunOutcome outcome;
  if (activeRun_->unit == RunQuota::kFrames) {
    outcome.frames = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, activeRun_->amount - std::max<std::int64_t>(0, activeRun_->remaining)));
  } else {
    outcome.frames = frameCounter_ - activeRun_->framesAtStart;
    outcome.instructions = activeRun_->instructions;
  }
  const std::uint64_t cyclesNow = machine_ ? machine_->cpuRegisters().cycles : 0;
  outcome.cycles =
      cyclesNow > activeRun_->cyclesAtStart ? cyclesNow - activeRun_->cyclesAtStart : 0;
  outcome.stopped = stopped;
  finishedRuns_.emplace_back(std::move(activeRun_->promise), outcome);
  activeRun_.reset();
  publish("runtime.runFinished", writeRunFinished({outcome.frames, outcome.cycles, stopped}));
}

void SimulationRuntime::deliverFinishedRuns() {
  for (auto& [promise, outcome] : finishedRuns_) promise->set_value(std::move(outcome));
  finishedRuns_.clear();
}

void SimulationRuntime::notifyObserver() {
  if (!observer_ || !machine_ || !machine_->isPowered()) return;
  MachineDebugger* debugger = machine_->debugger();
  if (debugger == nullptr) return;
  DebugContext context{*machine_, *debugger, cartridge_.get()};
  observer_(context);
}

}  // namespace velbra::logic::runtime
