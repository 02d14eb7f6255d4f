#pragma once
// The runtime service on its own simulation thread. Other threads queue jobs and wait for
// them; between jobs the thread runs the machine frame by frame (a frame with sound in paced
// parts, see kFrameParts; in chunks during a bounded run), paced by the chosen speed, and
// publishes frames, sound, events and status.
//
// Layout: simulation_runtime.cpp (thread, job queue, pacing, shutdown), frame_step.cpp (one
// frame or chunk and what follows it: pictures, sound, events, status), run_control.cpp
// (power and run jobs), machine_jobs.cpp (machine changes, input, inspection), save_states.cpp
// (named in-memory snapshots).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "contracts/hardware/input_port_device.hpp"
#include "contracts/mappers/mapper_factory.hpp"
#include "contracts/runtime/machine_factory.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "logic/runtime/pace_clock.hpp"
#include "logic/runtime/pointer_sprite_tracker.hpp"
#include "platform/audio_output.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"
#include "platform/frame_output.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::runtime {

// "core.unavailable": the runtime is stopping.
shared::CoreError stoppingError();

struct RuntimeDependencies {
  std::shared_ptr<contracts::runtime::MachineFactory> machineFactory;
  std::shared_ptr<contracts::mappers::MapperFactory> mapperFactory;
  std::shared_ptr<platform::FrameOutput> frameOutput;
  std::shared_ptr<platform::AudioOutput> audioOutput;  // may be empty: no sound is fed
  std::shared_ptr<platform::EventSink> events;
  std::shared_ptr<platform::ErrorLog> errorLog;
  // Negative: the machine's own rate; 0: unthrottled.
  double framesPerSecond = -1.0;
  // Called first thing on the simulation thread; its result lives as long as the thread.
  std::function<std::shared_ptr<void>()> threadStartHook;
  // Empty: the steady clock.
  std::shared_ptr<PaceClock> clock;
};

class SimulationRuntime final : public contracts::runtime::RuntimeService {
 public:
  explicit SimulationRuntime(RuntimeDependencies dependencies);
  ~SimulationRuntime() override;
  SimulationRuntime(const SimulationRuntime&) = delete;
  SimulationRuntime& operator=(const SimulationRuntime&) = delete;

  // Stops the thread; queued callers get "core.unavailable". Runs at most once.
  void shutdown();

  contracts::runtime::RuntimeStatus state() const override;
  std::optional<contracts::runtime::CartridgeSummary> cartridge() const override;
  contracts::runtime::RuntimeState powerOn(bool resume) override;
  contracts::runtime::RuntimeState powerOff() override;
  contracts::runtime::RuntimeState reset(contracts::runtime::ResetKind kind,
                                         const std::vector<std::string>& holdKeys) override;
  contracts::runtime::RuntimeState pause() override;
  contracts::runtime::RuntimeState resume() override;
  contracts::runtime::CartridgeInsertionResult insertCartridge(
      contracts::runtime::CartridgeInsertion insertion) override;
  contracts::runtime::RuntimeState ejectCartridge() override;
  contracts::runtime::RuntimeState bootMachine(contracts::runtime::MachineBoot boot) override;
  bool useMachine(const std::function<void(contracts::hardware::Machine&)>& use) override;
  void saveState(const std::string& name) override;
  contracts::runtime::RuntimeState loadState(const std::string& name) override;
  void runOnSimulation(const std::function<void()>& work) override;
  void sendInput(contracts::hardware::InputEvent event) override;
  void setInputHook(std::shared_ptr<contracts::runtime::InputHook> hook) override;
  void setMachineRomSource(contracts::runtime::MachineRomSource source) override;
  void setFamilyKeyboard(bool attached) override;
  void setColorSwitch(bool on) override;
  void inputDevicesChanged() override;
  void setHideStartupFrames(bool hide) override;
  void setFrameEvents(std::uint32_t frames) override;
  std::shared_future<contracts::runtime::RunOutcome> startRun(
      contracts::runtime::RunQuota quota) override;
  contracts::runtime::SpeedSetting setSpeed(contracts::runtime::SpeedSetting setting) override;
  void cancelRun() override;
  std::uint32_t padPortCount() override;
  void setPadButtons(std::uint32_t port, std::uint8_t buttons) override;
  contracts::runtime::FrameImage captureFrame() override;
  contracts::runtime::StepOutcome step(contracts::hardware::StepUnit unit,
                                       std::int64_t count) override;
  void inspect(const std::function<void(contracts::runtime::DebugContext&)>& work) override;
  void setObserver(std::function<void(contracts::runtime::DebugContext&)> observer) override;

 private:
  using Job = std::function<void(bool aborting)>;
  using QueueLock = std::unique_lock<std::mutex>;
  struct QueuedJob {
    Job work;
    bool input = false;  // host input: may run between a frame's parts
  };

  struct ActiveRun {
    std::uint8_t unit = contracts::runtime::RunQuota::kFrames;
    std::int64_t amount = 0;
    std::int64_t remaining = 0;
    std::uint64_t cyclesAtStart = 0;
    std::uint64_t framesAtStart = 0;
    std::uint64_t instructions = 0;
    std::shared_ptr<std::promise<contracts::runtime::RunOutcome>> promise;
  };

  static constexpr std::uint32_t kStartupFrames = 12;
  static constexpr std::uint32_t kHoldFrames = 30;
  static constexpr std::uint32_t kBlackPixel = 0xFF000000u;
  static constexpr std::size_t kMaxSavedStates = 32;

  struct SavedState {
    std::vector<std::uint8_t> bytes;  // exactly as the machine gave them
    std::uint64_t frame = 0;
  };

  // A frame with sound runs in this many parts, each paced on its own and its sound written
  // after it, with host input taken between them: a key's sound waits for the next part, not
  // the next frame, and the queue swings by a part's samples, not a frame's.
  static constexpr std::uint32_t kFrameParts = 4;

  // Thread, queue, pacing (simulation_runtime.cpp).
  void enqueue(Job job, bool input = false);
  void enqueueInput(Job job) { enqueue(std::move(job), true); }
  void requireCallerOffThread() const;
  template <typename F>
  std::invoke_result_t<F&> submit(F&& work);
  void drainJobs(QueueLock& lock);
  void threadMain();
  bool machineRuns() const;
  void waitForDeadline(QueueLock& lock);
  // Between a frame's parts: host input runs as it comes until `deadline`; false when another
  // job waits (the rest of the frame then runs at once) or the machine stops running.
  bool waitForPart(std::int64_t deadline);
  void updateFramePeriod();

  // One frame or chunk and its aftermath (frame_step.cpp).
  void runGuarded(bool chunk);
  void runOneFrame();
  // The frame's parts but its last (see kFrameParts); true when the frame ended in them.
  bool runFrameParts();
  bool soundFed() const;
  // The sound the machine has made so far into the output; false when there was none to write.
  bool writeSound();
  void logUnderruns();
  void runChunk();
  void deliverFrame(const contracts::hardware::PpuFrame& picture);
  void feedPointerTracker();
  bool machineHasMouse() const;
  contracts::runtime::RuntimeState currentState() const;
  void publishStatus();
  void publishStateChanged(const std::string& reason);
  void stateEvent(const std::string& reason);
  void checkInputChanged();
  void checkMapperError();
  void reportError(const std::string& module, const std::string& code, const std::string& message);
  void breakpointStop(const contracts::hardware::BreakpointHit& hit);
  void finishRun(const std::string& stopped);
  // Completes the futures of runs ended by the job, frame or chunk that just ran: only then
  // is the status their waiters read published.
  void deliverFinishedRuns();
  void notifyObserver();
  void countHoldFrames(std::uint64_t frames);
  void publish(std::string_view name, const nlohmann::json& payload);

  // Shared steps of the power and run jobs (run_control.cpp).
  void powerOnMachine(bool resume);
  void releaseHoldKeys();
  bool refreshMachineRom();
  void destroyMachine();

  RuntimeDependencies deps_;
  std::shared_ptr<PaceClock> clock_;

  // Shared with other threads.
  mutable std::mutex queueMutex_;
  std::condition_variable queueCondition_;
  std::deque<QueuedJob> jobs_;
  bool stopping_ = false;
  mutable std::mutex stateMutex_;
  contracts::runtime::RuntimeStatus published_;
  std::atomic<std::uint32_t> frameEventInterval_{0};
  std::atomic<bool> hideStartupFrames_{false};
  std::function<bool()> wakeReady_;  // stopping or a job waiting; read with queueMutex_ held
  std::thread thread_;
  std::thread::id threadId_;
  std::once_flag shutdownOnce_;

  // Everything below belongs to the simulation thread.
  std::unique_ptr<contracts::hardware::Machine> machine_;
  std::unique_ptr<contracts::mappers::MapperCartridge> cartridge_;
  std::shared_ptr<contracts::runtime::InputHook> inputHook_;
  std::string machineModel_;
  std::string romLabel_;
  std::vector<std::uint8_t> romBytes_;
  bool fixedRom_ = false;
  contracts::runtime::MachineOptions machineOptions_;
  contracts::runtime::MachineRomSource romSource_;
  std::optional<contracts::runtime::CartridgeSummary> cartridgeSummary_;
  bool familyKeyboard_ = false;
  bool colorSwitchOn_ = true;

  bool running_ = false;
  std::int64_t speedPercent_ = 100;
  bool maxSpeed_ = false;
  std::optional<ActiveRun> activeRun_;
  std::vector<std::pair<std::shared_ptr<std::promise<contracts::runtime::RunOutcome>>,
                        contracts::runtime::RunOutcome>>
      finishedRuns_;
  bool resync_ = true;
  bool errorLatched_ = false;
  std::int64_t framePeriodNs_ = 0;
  std::uint64_t frameCounter_ = 0;
  FramePacer pacer_;

  std::vector<std::string> holdKeys_;
  std::uint32_t holdFramesLeft_ = 0;
  std::uint32_t hiddenFramesLeft_ = 0;
  std::vector<std::uint32_t> blackFrame_;
  bool lastMouse_ = false;
  bool lastKeyboard_ = false;
  std::vector<contracts::hardware::PadOccupant> lastPadOccupants_;
  std::function<void(contracts::runtime::DebugContext&)> observer_;
  PointerSpriteTracker tracker_;
  const contracts::hardware::Machine* trackedMachine_ = nullptr;
  std::vector<float> audioSamples_;
  bool audioRunning_ = false;
  // Holes in the sound already written to the error log, and frames until the next look.
  std::uint64_t loggedUnderruns_ = 0;
  std::uint64_t loggedDeviceHoles_ = 0;
  std::uint32_t framesToUnderrunCheck_ = 0;

  // Emptied whenever the machine object changes; ordered by name byte by byte.
  std::map<std::string, SavedState> savedStates_;
};

// Queues `work` for the simulation thread and waits for its result or its exception.
template <typename F>
std::invoke_result_t<F&> SimulationRuntime::submit(F&& work) {
  using Result = std::invoke_result_t<F&>;
  requireCallerOffThread();
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> result = promise->get_future();
  enqueue([promise, work = std::forward<F>(work)](bool aborting) mutable {
    if (aborting) {
      promise->set_exception(std::make_exception_ptr(stoppingError()));
      return;
    }
    try {
      if constexpr (std::is_void_v<Result>) {
        work();
        promise->set_value();
      } else {
        promise->set_value(work());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return result.get();
}

}  // namespace velbra::logic::runtime
