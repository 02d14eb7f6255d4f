#pragma once
// The core's one door for debugging the running machine. Every operation that touches the
// machine runs as a job on the simulation thread while the caller waits, so none may be called
// from the simulation thread itself. Failures are CoreErrors of the "inspector" module (the
// machine's, runtime's and writer's codes translated, messages unchanged), or "core.unavailable"
// once the runtime is stopping.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "contracts/hardware/breakpoint.hpp"
#include "contracts/hardware/debug_records.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/recorder.hpp"
#include "contracts/hardware/state_field.hpp"

namespace velbra::contracts::inspector {

struct StateReport {
  std::string module;
  bool writable = false;  // only "cpu"
  std::vector<hardware::StateField> fields;
  bool operator==(const StateReport&) const = default;
};

// A watched path and the value seen at its last check.
struct WatchEntry {
  std::string path;
  std::uint64_t value = 0;
  bool operator==(const WatchEntry&) const = default;
};

// Everything read in one job, so it all describes the same moment.
struct SnapshotReport {
  std::uint64_t cycles = 0;
  std::vector<StateReport> states;
  std::vector<hardware::Breakpoint> breakpoints;
  std::vector<WatchEntry> watches;
};

struct RecordingReport {
  std::string file;  // full path of the written file
  std::uint64_t lines = 0;
  bool truncated = false;
};

struct CdlReport {
  std::string file;  // full path; only after saveCdl
  std::uint64_t size = 0;
  std::uint64_t codeBytes = 0;
  std::uint64_t dataBytes = 0;
};

class InspectorService {
 public:
  virtual ~InspectorService() = default;

  virtual std::vector<hardware::MemorySpace> listSpaces() = 0;
  virtual std::vector<std::uint8_t> readMemory(const std::string& space, std::uint32_t address,
                                               std::uint32_t length) = 0;
  virtual std::uint64_t writeMemory(const std::string& space, std::uint32_t address,
                                    std::span<const std::uint8_t> bytes) = 0;
  virtual hardware::AddressTarget resolve(const std::string& space, std::uint32_t address) = 0;
  virtual std::vector<StateReport> getState(const std::optional<std::string>& module) = 0;
  virtual StateReport setState(const std::string& module,
                               std::span<const hardware::StateField> fields) = 0;
  virtual SnapshotReport snapshot(const std::optional<std::string>& module) = 0;
  virtual WatchEntry watch(const std::string& path) = 0;
  virtual void unwatch(const std::string& path) = 0;
  virtual std::vector<hardware::DisassembledInstruction> disassemble(std::uint16_t address,
                                                                     std::uint32_t count) = 0;
  virtual CdlReport startCdl() = 0;
  virtual CdlReport stopCdl() = 0;
  // An empty name means "prg.cdl".
  virtual CdlReport saveCdl(const std::string& file) = 0;
  // An empty name means "trace-<id>.txt" or "calllog-<id>.txt".
  virtual std::uint32_t startRecording(const hardware::RecorderSpec& spec,
                                       const std::string& file) = 0;
  virtual RecordingReport stopRecording(std::uint32_t id, bool callLog) = 0;
  virtual hardware::RecorderSlice readRecording(std::uint32_t id, std::uint64_t from,
                                                std::uint32_t maxLines) = 0;
  virtual hardware::Breakpoint addBreakpoint(hardware::BreakpointKind kind, std::uint16_t address,
                                             std::uint16_t endAddress,
                                             const std::string& condition) = 0;
  virtual hardware::Breakpoint updateBreakpoint(std::uint32_t id, std::optional<bool> enabled,
                                                const std::optional<std::string>& condition) = 0;
  virtual std::vector<hardware::Breakpoint> listBreakpoints() = 0;
  virtual void removeBreakpoint(std::uint32_t id) = 0;
  virtual std::uint64_t clearBreakpoints() = 0;
  virtual std::vector<hardware::CallFrame> callStack() = 0;
  virtual void startProfiler() = 0;
  virtual hardware::ProfileReport stopProfiler() = 0;
  virtual hardware::ProfileReport profile() = 0;
  virtual void startEventLog(std::uint32_t maxEvents) = 0;
  virtual void stopEventLog() = 0;
  virtual hardware::EventLogOutput eventLog(std::optional<std::uint64_t> fromFrame,
                                            std::uint32_t maxEvents) = 0;
  // Four bytes per colour: R, G, B, A.
  virtual std::vector<std::uint8_t> palette() = 0;
};

}  // namespace velbra::contracts::inspector
