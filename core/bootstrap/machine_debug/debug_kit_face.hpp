#pragma once
// The half of a 6502 machine's debugger face that is the same on every machine: breakpoints,
// recordings, disassembly, the code/data log, call stack, profiler and event log, handed to
// the machine's CPU debug kit unchanged.

#include "bootstrap/machine_debug/cpu_debug_kit.hpp"
#include "contracts/hardware/machine.hpp"

namespace velbra::bootstrap {

class DebugKitFace : public contracts::hardware::MachineDebugger {
 public:
  contracts::hardware::Breakpoint addBreakpoint(contracts::hardware::BreakpointKind kind,
                                                std::uint16_t start, std::uint16_t end,
                                                std::string_view condition) override {
    return kit_.addBreakpoint(kind, start, end, condition);
  }
  std::optional<contracts::hardware::Breakpoint> updateBreakpoint(
      std::uint32_t id, std::optional<bool> enabled,
      std::optional<std::string_view> condition) override {
    return kit_.updateBreakpoint(id, enabled, condition);
  }
  bool removeBreakpoint(std::uint32_t id) override { return kit_.removeBreakpoint(id); }
  std::size_t clearBreakpoints() override { return kit_.clearBreakpoints(); }
  std::vector<contracts::hardware::Breakpoint> listBreakpoints() const override {
    return kit_.listBreakpoints();
  }
  contracts::hardware::BreakpointHit takeHit() override { return kit_.takeHit(); }
  std::uint32_t startRecording(const contracts::hardware::RecorderSpec& spec) override {
    return kit_.startRecording(spec);
  }
  contracts::hardware::RecordingContent stopRecording(std::uint32_t id) override {
    return kit_.stopRecording(id);
  }
  contracts::hardware::RecorderSlice readRecording(std::uint32_t id, std::uint64_t from,
                                                   std::uint32_t maxLines) const override {
    return kit_.readRecording(id, from, maxLines);
  }
  std::vector<contracts::hardware::DisassembledInstruction> disassemble(
      std::uint16_t address, std::uint32_t count) override {
    return kit_.disassemble(address, count);
  }
  void startCdl(std::uint64_t size, contracts::hardware::CdlAddressMapping mapping) override {
    kit_.startCdl(size, std::move(mapping));
  }
  void stopCdl() override { kit_.stopCdl(); }
  std::optional<std::vector<std::uint8_t>> cdlData() const override { return kit_.cdlData(); }
  std::vector<contracts::hardware::CallFrame> callStack() const override {
    return kit_.callStack();
  }
  void startProfiler() override { kit_.startProfiler(); }
  void stopProfiler() override { kit_.stopProfiler(); }
  std::optional<contracts::hardware::ProfileReport> profile() const override {
    return kit_.profile();
  }
  bool startEventLog(std::uint32_t maxEvents) override { return kit_.startEventLog(maxEvents); }
  bool stopEventLog() override { return kit_.stopEventLog(); }
  std::optional<contracts::hardware::EventLogOutput> eventLog(
      std::optional<std::uint64_t> fromFrame, std::uint32_t maxEvents) override {
    return kit_.eventLog(fromFrame, maxEvents);
  }

 protected:
  // The kit may still be unbuilt when this runs: only its address is kept.
  explicit DebugKitFace(CpuDebugKit& kit) : kit_(kit) {}

 private:
  CpuDebugKit& kit_;
};

}  // namespace velbra::bootstrap
