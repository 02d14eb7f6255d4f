#pragma once
// Where the debugger meets a running 6502: breakpoints, recordings, the code/data log, the
// call stack and profiler and the event log of one machine, the checks its run loop makes
// around every instruction, and the debugger's bounded steps.
//
// A free run is, per instruction: stop if checkStop(); beforeInstruction(); run it; stop if
// the breakpoint table has a pending hit. With nothing attached (runChecksNeeded() false) the
// run may leave those out and let the CPU run on its own, and the bus carries no probe.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/hardware/breakpoint.hpp"
#include "contracts/hardware/cpu.hpp"
#include "contracts/hardware/debug_records.hpp"
#include "contracts/hardware/recorder.hpp"
#include "contracts/hardware/state_field.hpp"
#include "contracts/hardware/video_position.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/machine_debug/breakpoint_table.hpp"
#include "logic/machine_debug/call_tracker.hpp"
#include "logic/machine_debug/code_data_log.hpp"
#include "logic/machine_debug/event_log.hpp"
#include "logic/machine_debug/expression_context.hpp"
#include "logic/machine_debug/probe_hub.hpp"
#include "logic/machine_debug/recording_set.hpp"

namespace velbra::bootstrap {

class CpuDebugKit final : public contracts::hardware::InterruptObserver,
                          public contracts::hardware::CallObserver {
 public:
  using VideoPositionProvider = std::function<contracts::hardware::VideoPosition()>;

  // What a machine hands a step: run one instruction (with whatever its other chips do to
  // follow the CPU), and read the cycle counter, the frame counter and the scanline.
  struct StepHooks {
    std::function<void()> runInstruction;
    std::function<std::uint64_t()> cycles;
    std::function<std::uint64_t()> frames;
    std::function<std::int32_t()> scanline;
  };

  // Registers itself as the CPU's interrupt and call observer; installs no probe.
  CpuDebugKit(logic::hardware::CpuBus16& bus, logic::hardware::Cpu6502& cpu);
  ~CpuDebugKit() override;
  CpuDebugKit(const CpuDebugKit&) = delete;
  CpuDebugKit& operator=(const CpuDebugKit&) = delete;

  void setVideoPositionProvider(VideoPositionProvider provider) {
    videoPosition_ = std::move(provider);
  }

  // Breakpoints.
  contracts::hardware::Breakpoint addBreakpoint(contracts::hardware::BreakpointKind kind,
                                                std::uint16_t start, std::uint16_t end,
                                                std::string_view condition);
  std::optional<contracts::hardware::Breakpoint> updateBreakpoint(
      std::uint32_t id, std::optional<bool> enabled, std::optional<std::string_view> condition);
  bool removeBreakpoint(std::uint32_t id);
  std::size_t clearBreakpoints();
  std::vector<contracts::hardware::Breakpoint> listBreakpoints() const {
    return breakpoints_.list();
  }
  contracts::hardware::BreakpointHit takeHit() { return breakpoints_.takeHit(); }
  bool hitPending() const { return breakpoints_.hitPending(); }

  // Recordings.
  std::uint32_t startRecording(const contracts::hardware::RecorderSpec& spec);
  contracts::hardware::RecordingContent stopRecording(std::uint32_t id);
  contracts::hardware::RecorderSlice readRecording(std::uint32_t id, std::uint64_t from,
                                                   std::uint32_t maxLines) const {
    return recordings_.read(id, from, maxLines);
  }

  // `count` instructions from `address`, wrapping at $FFFF.
  std::vector<contracts::hardware::DisassembledInstruction> disassemble(std::uint16_t address,
                                                                        std::uint32_t count);

  // Code/data log.
  void startCdl(std::uint64_t size, logic::machine_debug::CodeDataLog::Mapping mapping);
  void stopCdl();
  std::optional<std::vector<std::uint8_t>> cdlData() const { return cdl_.data(); }

  // Call stack and profiler, at the CPU's current cycle count.
  std::vector<contracts::hardware::CallFrame> callStack() const { return callTracker_.frames(); }
  void startProfiler() { callTracker_.startProfiler(cpu_.cycles()); }
  void stopProfiler() { callTracker_.stopProfiler(cpu_.cycles()); }
  std::optional<contracts::hardware::ProfileReport> profile() const {
    return callTracker_.profile(cpu_.cycles());
  }

  // Event log; start and stop return whether the probe hub is now on the bus.
  bool startEventLog(std::uint32_t maxEvents);
  bool stopEventLog();
  // No value when the log was never started.
  std::optional<contracts::hardware::EventLogOutput> eventLog(
      std::optional<std::uint64_t> fromFrame, std::uint32_t maxEvents);

  // Before every instruction of a free run: true when the run must stop before it.
  bool checkStop() {
    if (!resetPending_ && breakpoints_.enabledExecute() == 0) return false;
    return checkStopSlow();
  }
  // Right after a negative checkStop.
  void beforeInstruction() {
    if (instructionHooks_) feedInstructionHooks();
  }
  // False when checkStop, beforeInstruction and hitPending can do nothing until the debugger
  // changes something: a free run may then leave them out.
  bool runChecksNeeded() const {
    return resetPending_ || instructionHooks_ || breakpoints_.hitPending() ||
           breakpoints_.enabledExecute() != 0 || breakpoints_.enabledAccess() != 0 ||
           breakpoints_.enabledEvent() != 0 || bus_.probe() != nullptr;
  }

  contracts::hardware::StepResult step(contracts::hardware::StepUnit unit, std::uint64_t count,
                                       bool stopAtBreakpoints, const StepHooks& hooks);

  // Power-on, reset and state load: forget a stop that was waiting.
  void clearPendingStop();

  // The "cpu" state module.
  void setCpuState(const std::vector<contracts::hardware::StateField>& fields);
  std::vector<contracts::hardware::StateField> cpuStateFields() const;

  // Observers of the CPU.
  void onInterrupt(std::int32_t kind, std::uint16_t returnAddress, std::uint16_t handler) override;
  void onCall(std::uint16_t callSite, std::uint16_t target) override;
  void onReturn(std::int32_t kind) override;
  void onResetStart(bool hard) override;
  void onResetDone() override;

  // For the machine and for tests.
  logic::machine_debug::ProbeHub& hub() { return hub_; }
  bool probeInstalled() const { return bus_.probe() == &hub_; }
  logic::machine_debug::ExpressionContext& context() { return context_; }

 private:
  friend class BusProbeGuard;

  class Context final : public logic::machine_debug::ExpressionContext {
   public:
    explicit Context(CpuDebugKit& kit) : kit_(kit) {}
    contracts::hardware::CpuRegisters registers() override { return kit_.cpu_.registers(); }
    std::uint8_t peek(std::uint16_t address) override { return kit_.bus_.peek(address); }
    contracts::hardware::VideoPosition videoPosition() override { return kit_.position(); }

   private:
    CpuDebugKit& kit_;
  };

  class EventProbe final : public contracts::hardware::AccessProbe {
   public:
    explicit EventProbe(CpuDebugKit& kit) : kit_(kit) {}
    void onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t value) override;

   private:
    CpuDebugKit& kit_;
  };

  bool checkStopSlow();
  // The reset and execute checks of checkStop; true on a hit.
  bool checkBreakpointsBefore();
  void feedInstructionHooks();
  void refresh();
  contracts::hardware::VideoPosition position() const {
    return videoPosition_ ? videoPosition_() : contracts::hardware::VideoPosition{};
  }
  std::uint8_t currentSp() const { return cpu_.registers().sp; }

  logic::hardware::CpuBus16& bus_;
  logic::hardware::Cpu6502& cpu_;
  Context context_{*this};
  logic::machine_debug::BreakpointTable breakpoints_;
  logic::machine_debug::RecordingSet recordings_;
  logic::machine_debug::EventLog eventLog_;
  EventProbe eventProbe_{*this};
  logic::machine_debug::ProbeHub hub_;
  logic::machine_debug::CodeDataLog cdl_;
  logic::machine_debug::CallTracker callTracker_;
  VideoPositionProvider videoPosition_;
  std::uint16_t resumePc_ = 0;
  bool resumeArmed_ = false;
  bool resetPending_ = false;
  bool instructionHooks_ = false;  // a recording, the event log or the code/data log wants them
  std::uint16_t currentPc_ = 0;
};

// Scope of a debugger memory access: breakpoints are muted, and recordings too on request;
// both flags are restored on exit.
class BusProbeGuard {
 public:
  BusProbeGuard(CpuDebugKit& kit, bool muteRecording);
  ~BusProbeGuard();
  BusProbeGuard(const BusProbeGuard&) = delete;
  BusProbeGuard& operator=(const BusProbeGuard&) = delete;

 private:
  logic::machine_debug::ProbeHub& hub_;
  bool savedBreakpoints_;
  bool savedRecording_;
};

}  // namespace velbra::bootstrap
