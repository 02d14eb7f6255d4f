#pragma once
// The inspector over the simulation runtime. Machine work runs as runtime jobs on the
// simulation thread; file names are checked and files written on the caller's thread. The
// watch list is touched only on the simulation thread (jobs and the observer) and needs no lock;
// the recordings table is shared by callers and guarded, never across a job or a file write.
//
// The members are split by topic: memory_spaces.cpp, state_modules.cpp (states, snapshot,
// palette, watches and the observer), debugger_tools.cpp (breakpoints, call stack,
// disassembly, profiler, event log) and recordings.cpp (recordings and the code/data log).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/inspector/inspector_service.hpp"
#include "contracts/output/debug_file_writer.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "platform/events.hpp"

namespace velbra::logic::inspector {

inline constexpr std::size_t kMaxWatches = 64;

class LocalInspectorService final : public contracts::inspector::InspectorService {
 public:
  LocalInspectorService(std::shared_ptr<contracts::runtime::RuntimeService> runtime,
                        std::shared_ptr<platform::EventSink> events,
                        std::shared_ptr<contracts::output::DebugFileWriter> files);
  ~LocalInspectorService() override;
  LocalInspectorService(const LocalInspectorService&) = delete;
  LocalInspectorService& operator=(const LocalInspectorService&) = delete;

  std::vector<contracts::hardware::MemorySpace> listSpaces() override;
  std::vector<std::uint8_t> readMemory(const std::string& space, std::uint32_t address,
                                       std::uint32_t length) override;
  std::uint64_t writeMemory(const std::string& space, std::uint32_t address,
                            std::span<const std::uint8_t> bytes) override;
  contracts::hardware::AddressTarget resolve(const std::string& space,
                                             std::uint32_t address) override;
  std::vector<contracts::inspector::StateReport> getState(
      const std::optional<std::string>& module) override;
  contracts::inspector::StateReport setState(
      const std::string& module, std::span<const contracts::hardware::StateField> fields) override;
  contracts::inspector::SnapshotReport snapshot(const std::optional<std::string>& module) override;
  contracts::inspector::WatchEntry watch(const std::string& path) override;
  void unwatch(const std::string& path) override;
  std::vector<contracts::hardware::DisassembledInstruction> disassemble(
      std::uint16_t address, std::uint32_t count) override;
  contracts::inspector::CdlReport startCdl() override;
  contracts::inspector::CdlReport stopCdl() override;
  contracts::inspector::CdlReport saveCdl(const std::string& file) override;
  std::uint32_t startRecording(const contracts::hardware::RecorderSpec& spec,
                               const std::string& file) override;
  contracts::inspector::RecordingReport stopRecording(std::uint32_t id, bool callLog) override;
  contracts::hardware::RecorderSlice readRecording(std::uint32_t id, std::uint64_t from,
                                                   std::uint32_t maxLines) override;
  contracts::hardware::Breakpoint addBreakpoint(contracts::hardware::BreakpointKind kind,
                                                std::uint16_t address, std::uint16_t endAddress,
                                                const std::string& condition) override;
  contracts::hardware::Breakpoint updateBreakpoint(
      std::uint32_t id, std::optional<bool> enabled,
      const std::optional<std::string>& condition) override;
  std::vector<contracts::hardware::Breakpoint> listBreakpoints() override;
  void removeBreakpoint(std::uint32_t id) override;
  std::uint64_t clearBreakpoints() override;
  std::vector<contracts::hardware::CallFrame> callStack() override;
  void startProfiler() override;
  contracts::hardware::ProfileReport stopProfiler() override;
  contracts::hardware::ProfileReport profile() override;
  void startEventLog(std::uint32_t maxEvents) override;
  void stopEventLog() override;
  contracts::hardware::EventLogOutput eventLog(std::optional<std::uint64_t> fromFrame,
                                               std::uint32_t maxEvents) override;
  std::vector<std::uint8_t> palette() override;

 private:
  using Job = std::function<void(contracts::runtime::DebugContext&)>;

  // A recording started here and not yet written. `held` keeps the lines of a recording that
  // is stopped on the machine but whose file could not be written, so a later stop retries.
  struct RecordingEntry {
    std::string file;
    bool callLog = false;
    std::optional<contracts::hardware::RecordingContent> held;
    bool stopping = false;     // a stop is under way; a second one fails as for an unknown id
    std::uint64_t serial = 0;  // tells a later recording under the same id from this one
  };

  // Closed by the destructor; the observer does nothing once it is, even when the runtime could
  // not be told to drop it (it was already stopping) and calls it from a last frame.
  struct ObserverGate {
    std::mutex lock;
    bool open = true;
  };

  // Runs the job on the simulation thread with the error translation.
  void inspect(const Job& job);
  void observe(contracts::runtime::DebugContext& context);
  // The value of a "<module>.<item>" path; hardware.invalidState when it has none.
  static std::uint64_t lookUp(contracts::runtime::DebugContext& context, std::string_view path);
  static std::vector<contracts::inspector::StateReport> collectModules(
      contracts::runtime::DebugContext& context, const std::optional<std::string>& module);

  std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
  std::shared_ptr<platform::EventSink> events_;
  std::shared_ptr<contracts::output::DebugFileWriter> files_;
  std::mutex recordingsMutex_;
  std::map<std::uint32_t, RecordingEntry> recordings_;
  std::uint64_t recordingSerial_ = 0;  // guarded by recordingsMutex_
  std::vector<contracts::inspector::WatchEntry> watches_;
  std::shared_ptr<ObserverGate> gate_ = std::make_shared<ObserverGate>();
};

}  // namespace velbra::logic::inspector
