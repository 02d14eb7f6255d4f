#pragma once
// Stand-ins around the simulation runtime: a small machine with a scriptable debugger, a
// machine factory, recorders for events and frames, and a pacing clock whose waits advance
// simulated time instead of sleeping.

#include <array>
#include <atomic>
#include <stdexcept>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/hardware/cartridge.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/signal_line.hpp"
#include "contracts/runtime/machine_factory.hpp"
#include "logic/runtime/pace_clock.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"
#include "platform/frame_output.hpp"
#include "shared/core_error.hpp"

namespace velbra::runtimetest {

namespace hw = contracts::hardware;

// Simulated monotonic time: waits jump to their deadline at once.
class FakePaceClock final : public logic::runtime::PaceClock {
 public:
  std::int64_t now() const override { return time.load(); }
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 std::int64_t deadline, const std::function<bool()>& ready) override {
    if (ready()) return;
    if (holdForJob.exchange(false)) {
      // Stays in this wait until a job comes, as a real wait would while the job is queued.
      wake.wait(lock, ready);
      return;
    }
    if (deadline > time.load()) time.store(deadline);
    waits.fetch_add(1);
  }
  void advance(std::int64_t ns) { time.fetch_add(ns); }

  std::atomic<std::int64_t> time{1'000'000'000};
  std::atomic<int> waits{0};
  std::atomic<bool> holdForJob{false};  // the next wait lasts until a job is queued
};

class NullHardwareClock final : public hw::MasterClock {
 public:
  hw::MasterTime now() const override { return 0; }
  void advance(hw::MasterTime) override {}
};

class FakeSlot final : public hw::CartridgeSlot, public hw::BusDevice {
 public:
  void insert(hw::Cartridge* cartridge) override { held = cartridge; }
  void remove() override { held = nullptr; }
  bool occupied() const override { return held != nullptr; }
  hw::BusDevice& cpuSide() override { return *this; }
  hw::BusDevice& ppuSide() override { return *this; }
  hw::NametableMapping nametableMapping(std::uint16_t) override { return {}; }
  void reset(bool) override {}
  void input(const hw::InputEvent*) override {}
  void ppuAddressObserved(std::uint16_t) override {}
  hw::BusValue read(std::uint16_t) override { return hw::kUndriven; }
  hw::BusValue peek(std::uint16_t) override { return hw::kUndriven; }
  void write(std::uint16_t, std::uint8_t) override {}

  hw::Cartridge* held = nullptr;
};

class NullIrq final : public hw::IrqOutput {
 public:
  void set(bool) override {}
};

// Breakpoints and steps are scripted by the test; everything else answers emptily.
class FakeDebugger final : public hw::MachineDebugger {
 public:
  std::vector<hw::MemorySpace> listSpaces() const override { return {}; }
  void readMemory(std::string_view space, std::uint32_t address,
                  std::span<std::uint8_t> out) override {
    if (oamFails || space != "chip.oam") throw std::runtime_error("no such space");
    for (std::size_t i = 0; i < out.size() && address + i < oam.size(); ++i) {
      out[i] = oam[address + i];
    }
    ++oamReads;
  }
  void writeMemory(std::string_view, std::uint32_t, std::span<const std::uint8_t>) override {}
  hw::AddressTarget resolve(std::string_view, std::uint32_t) override { return {}; }
  std::vector<std::string> stateModules() const override { return {}; }
  std::vector<hw::StateField> getState(std::string_view) override { return {}; }
  void setState(std::string_view, const std::vector<hw::StateField>&) override {}
  hw::StepResult step(hw::StepUnit unit, std::uint64_t count, bool stopAtBreakpoints) override;
  hw::Breakpoint addBreakpoint(hw::BreakpointKind, std::uint16_t, std::uint16_t,
                               std::string_view) override {
    return {};
  }
  std::optional<hw::Breakpoint> updateBreakpoint(std::uint32_t, std::optional<bool>,
                                                 std::optional<std::string_view>) override {
    return std::nullopt;
  }
  bool removeBreakpoint(std::uint32_t) override { return false; }
  std::size_t clearBreakpoints() override { return 0; }
  std::vector<hw::Breakpoint> listBreakpoints() const override { return {}; }
  hw::BreakpointHit takeHit() override {
    hw::BreakpointHit hit = pending;
    pending = {};
    return hit;
  }
  std::uint32_t startRecording(const hw::RecorderSpec&) override { return 0; }
  hw::RecordingContent stopRecording(std::uint32_t) override { return {}; }
  hw::RecorderSlice readRecording(std::uint32_t, std::uint64_t, std::uint32_t) const override {
    return {};
  }
  std::vector<hw::DisassembledInstruction> disassemble(std::uint16_t, std::uint32_t) override {
    return {};
  }
  void startCdl(std::uint64_t, hw::CdlAddressMapping) override {}
  void stopCdl() override {}
  std::optional<std::vector<std::uint8_t>> cdlData() const override { return std::nullopt; }
  std::vector<hw::CallFrame> callStack() const override { return {}; }
  void startProfiler() override {}
  void stopProfiler() override {}
  std::optional<hw::ProfileReport> profile() const override { return std::nullopt; }
  bool startEventLog(std::uint32_t) override { return false; }
  bool stopEventLog() override { return false; }
  std::optional<hw::EventLogOutput> eventLog(std::optional<std::uint64_t>, std::uint32_t) override {
    return std::nullopt;
  }
  std::vector<std::uint8_t> palette() const override { return {}; }

  class FakeMachine* machine = nullptr;
  hw::BreakpointHit pending;
  std::array<std::uint8_t, 256> oam{};
  bool oamFails = false;
  int oamReads = 0;
  std::vector<std::uint64_t> stepCounts;  // the count of every step call
  bool stepBreakpointsSeen = false;
};

// A machine whose frame n shows pixels of value n; it counts what it was asked to do.
class FakeMachine final : public hw::Machine {
 public:
  static constexpr std::uint32_t kWidth = 4;
  static constexpr std::uint32_t kHeight = 2;
  static constexpr std::uint64_t kCyclesPerFrame = 1000;

  explicit FakeMachine(bool withDebugger = true) : withDebugger_(withDebugger) {
    debugger_.machine = this;
  }

  void setPad(std::uint32_t port, std::uint8_t buttons) override {
    pads.push_back({port, buttons});
  }
  std::int32_t controllerPortCount() const override { return 2; }
  void powerOn() override {
    powered = true;
    ++powerOns;
    frames = 0;
    cycles = 0;
    picture.clear();
  }
  void powerOff() override { powered = false; }
  void reset() override { ++resets; }
  bool isPowered() const override { return powered; }
  void runMasterCycles(std::int64_t) override {}
  void runFrame() override;
  FramePart runFramePart(std::uint32_t part, std::uint32_t count) override {
    if (parts == 0) return FramePart::kWhole;
    const std::uint32_t share = samplesPerFrame / count;
    pendingSamples += share;
    partSamples += share;
    if (onPart) onPart(frames + 1, part);
    return FramePart::kRan;
  }
  hw::PpuFrame frame() const override {
    if (picture.empty()) return {};
    return {kWidth, kHeight, picture.data(), static_cast<std::uint32_t>(picture.size())};
  }
  double framesPerSecond() const override { return fps; }
  std::int32_t audioSampleRate() const override { return 48000; }
  void collectAudio(std::vector<float>& samples) override {
    samples.assign(pendingSamples, 0.25f);
    collected += pendingSamples;
    pendingSamples = 0;
  }
  void sendInput(const hw::InputEvent* event) override {
    if (event != nullptr) inputs.push_back(*event);
  }
  bool capturesMouse() const override { return mouse; }
  hw::CpuRegisters cpuRegisters() const override {
    hw::CpuRegisters registers;
    registers.pc = static_cast<std::uint16_t>(0x8000 + frames);
    registers.cycles = cycles;
    registers.a = 0x11;
    registers.p = 0x24;
    return registers;
  }
  hw::MasterClock& clock() override { return clock_; }
  hw::CartridgeSlot& cartridgeSlot() override { return slot; }
  hw::IrqOutput& irqOutput() override { return irq_; }
  hw::MachineDebugger* debugger() override { return withDebugger_ ? &debugger_ : nullptr; }
  std::vector<hw::PadOccupant> padOccupants() const override { return occupants; }
  void setFamilyKeyboard(bool attached) override {
    familyKeyboard = attached;
    ++familyKeyboardCalls;
  }

  // The image is the frame and cycle counts; a load powers the machine, as a real one does.
  std::vector<std::uint8_t> saveState() override {
    if (saveFailure) throw shared::CoreError(*saveFailure, "这台机器不能存档");
    std::vector<std::uint8_t> out(16);
    for (int i = 0; i < 8; ++i) {
      out[i] = static_cast<std::uint8_t>(frames >> (8 * i));
      out[8 + i] = static_cast<std::uint8_t>(cycles >> (8 * i));
    }
    return out;
  }
  void loadState(std::span<const std::uint8_t> bytes) override {
    if (loadFailure) throw shared::CoreError(*loadFailure, "存档与这台机器不符");
    frames = cycles = 0;
    for (int i = 7; i >= 0; --i) {
      frames = frames << 8 | bytes[i];
      cycles = cycles << 8 | bytes[8 + i];
    }
    picture.assign(kWidth * kHeight, static_cast<std::uint32_t>(frames));
    powered = true;
    ++loads;
  }

  // Completes frame `frames + 1`: picture, cycles, the cost on the pacing clock.
  void completeFrame();

  FakeDebugger& fakeDebugger() { return debugger_; }

  // Settings.
  double fps = 64;
  bool mouse = false;
  std::vector<hw::PadOccupant> occupants;
  std::optional<std::uint64_t> breakAtFrame;         // this frame stops at an execute breakpoint
  std::function<void(std::uint64_t frame)> onFrame;  // after every completed frame
  std::function<void(std::uint64_t frame)> beforeFrame;  // at the start of every runFrame
  // Frames run in parts when set (runFramePart runs them, each with its share of the sound);
  // onPart after each part but the last (which runFrame runs).
  std::uint32_t parts = 0;
  std::function<void(std::uint64_t frame, std::uint32_t part)> onPart;
  std::uint32_t partSamples = 0;  // of the frame in progress
  std::uint32_t samplesPerFrame = 0;
  std::optional<std::uint64_t> failAtFrame;  // this frame throws
  bool failWithCoreError = true;
  std::optional<std::string> saveFailure;  // the code saveState throws
  std::optional<std::string> loadFailure;  // the code loadState throws

  // What happened.
  bool powered = false;
  int powerOns = 0;
  int resets = 0;
  int loads = 0;
  std::uint64_t frames = 0;
  std::uint64_t cycles = 0;
  std::uint32_t pendingSamples = 0;
  std::uint64_t collected = 0;
  std::vector<std::uint32_t> picture;
  std::vector<hw::InputEvent> inputs;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> pads;
  bool familyKeyboard = false;
  int familyKeyboardCalls = 0;
  FakeSlot slot;

 private:
  bool withDebugger_;
  FakeDebugger debugger_;
  NullHardwareClock clock_;
  NullIrq irq_;
};

inline void FakeMachine::completeFrame() {
  ++frames;
  cycles += kCyclesPerFrame;
  pendingSamples += samplesPerFrame - partSamples;
  partSamples = 0;
  picture.assign(kWidth * kHeight, static_cast<std::uint32_t>(frames));
  if (onFrame) onFrame(frames);
}

inline void FakeMachine::runFrame() {
  if (beforeFrame) beforeFrame(frames + 1);
  if (failAtFrame && *failAtFrame == frames + 1) {
    failAtFrame.reset();
    if (failWithCoreError) throw shared::CoreError("hardware.cpuJam", "处理器卡死");
    throw std::out_of_range("vector::at");
  }
  if (breakAtFrame && *breakAtFrame == frames + 1) {
    breakAtFrame.reset();
    cycles += kCyclesPerFrame / 2;
    debugger_.pending = {7, hw::BreakpointKind::execute, 0x8123, 0, true};
    return;
  }
  completeFrame();
}

// Cycles: whole "instructions" of 3 cycles, so a chunk may run a little over. A frame passes
// every kCyclesPerFrame cycles; a scanline is a tenth of a frame.
inline hw::StepResult FakeDebugger::step(hw::StepUnit unit, std::uint64_t count,
                                         bool stopAtBreakpoints) {
  stepCounts.push_back(count);
  stepBreakpointsSeen = stopAtBreakpoints;
  std::uint64_t instructions = 0;
  if (unit == hw::StepUnit::cycle) instructions = (count + 2) / 3;
  if (unit == hw::StepUnit::instruction) instructions = count;
  if (unit == hw::StepUnit::scanline) instructions = count * 100 / 3;
  if (unit == hw::StepUnit::frame) instructions = (count * FakeMachine::kCyclesPerFrame + 2) / 3;
  hw::StepResult result;
  result.instructions = instructions;
  result.cycles = instructions * 3;
  const std::uint64_t before = machine->cycles / FakeMachine::kCyclesPerFrame;
  machine->cycles += result.cycles;
  const std::uint64_t after = machine->cycles / FakeMachine::kCyclesPerFrame;
  machine->cycles -= (after - before) * FakeMachine::kCyclesPerFrame;  // completeFrame adds them
  for (std::uint64_t i = before; i < after; ++i) machine->completeFrame();
  result.frames = after - before;
  return result;
}

class FakeMachineFactory final : public contracts::runtime::MachineFactory {
 public:
  std::unique_ptr<hw::Machine> createHost(const std::string& model) override { return make(model); }
  std::unique_ptr<hw::Machine> createMachine(const std::string& model,
                                             std::span<const std::uint8_t> rom,
                                             const contracts::runtime::MachineOptions&) override {
    lastRom.assign(rom.begin(), rom.end());
    return make(model);
  }

  // Set up the next machine before it is built; the test keeps a plain pointer to it.
  std::function<void(FakeMachine&)> prepare;
  bool withDebugger = true;
  FakeMachine* last = nullptr;
  std::vector<std::uint8_t> lastRom;

 private:
  std::unique_ptr<hw::Machine> make(const std::string& model) {
    if (model == "broken")
      throw shared::CoreError("runtime.hostUnsupported", "程序里还没有实现整机机型：broken");
    auto machine = std::make_unique<FakeMachine>(withDebugger);
    if (prepare) prepare(*machine);
    last = machine.get();
    return machine;
  }
};

struct Event {
  std::string name;
  nlohmann::json payload;
};

class EventRecorder final : public platform::EventSink {
 public:
  void publish(std::string_view name, const nlohmann::json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), payload});
    }
    if (onPublish) onPublish(std::string(name));
  }
  // Called on the publishing thread after each event is kept: a listener reacting at once.
  std::function<void(const std::string&)> onPublish;
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> named(std::string_view name) const {
    std::vector<Event> out;
    for (auto& event : events()) {
      if (event.name == name) out.push_back(event);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

struct DeliveredFrame {
  std::uint64_t frame = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;
  bool pointerMissing = false;
};

class FrameRecorder final : public platform::FrameOutput {
 public:
  void deliver(const platform::FrameView& view) override {
    std::lock_guard lock(mutex_);
    frames_.push_back({view.frame, view.width, view.height,
                       std::vector<std::uint32_t>(view.pixels, view.pixels + view.pixelCount),
                       view.pointerSpriteMissing});
  }
  std::vector<DeliveredFrame> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<DeliveredFrame> frames_;
};

class ErrorRecorder final : public platform::ErrorLog {
 public:
  void record(const platform::ErrorLogEntry& entry) noexcept override {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<platform::ErrorLogEntry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::ErrorLogEntry> entries_;
};

// Lets a test wait, without a timeout, until the simulation thread has reached a point.
class Latch {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    wake_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool open_ = false;
};

}  // namespace velbra::runtimetest
