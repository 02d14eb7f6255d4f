#include "logic/runtime/simulation_runtime.hpp"

#include <stdexcept>

#include "contracts/hardware/cartridge.hpp"

namespace velbra::logic::runtime {

using contracts::runtime::CartridgeSummary;
using contracts::runtime::RunQuota;
using contracts::runtime::RuntimeStatus;

shared::CoreError stoppingError() {
  return shared::CoreError("core.unavailable", "核心正在停止");
}

SimulationRuntime::SimulationRuntime(RuntimeDependencies dependencies)
    : deps_(std::move(dependencies)),
      clock_(deps_.clock ? deps_.clock : std::make_shared<SteadyPaceClock>()),
      wakeReady_([this] { return stopping_ || !jobs_.empty(); }) {
  // published_ starts as power "off", mode "paused", speed 100, colour switch on.
  thread_ = std::thread([this] { threadMain(); });
  threadId_ = thread_.get_id();
}

SimulationRuntime::~SimulationRuntime() {
  shutdown();
}

void SimulationRuntime::shutdown() {
  std::call_once(shutdownOnce_, [this] {
    if (std::this_thread::get_id() == threadId_) {
      throw std::logic_error("SimulationRuntime::shutdown called on the simulation thread");
    }
    {
      std::lock_guard lock(queueMutex_);
      stopping_ = true;
    }
    queueCondition_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Jobs queued after the thread's last drain never ran: their callers learn why.
    std::deque<QueuedJob> left;
    {
      std::lock_guard lock(queueMutex_);
      left.swap(jobs_);
    }
    for (QueuedJob& job : left) job.work(true);
    finishRun("interrupted");
    deliverFinishedRuns();
    destroyMachine();
  });
}

void SimulationRuntime::enqueue(Job job, bool input) {
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_) throw stoppingError();
    jobs_.push_back({std::move(job), input});
  }
  queueCondition_.notify_one();
}

void SimulationRuntime::requireCallerOffThread() const {
  // A waiting call from the simulation thread would wait for itself forever.
  if (std::this_thread::get_id() == threadId_) {
    throw std::logic_error("a runtime operation that waits was called on the simulation thread");
  }
}

void SimulationRuntime::drainJobs(QueueLock& lock) {
  while (!jobs_.empty()) {
    Job job = std::move(jobs_.front().work);
    jobs_.pop_front();
    lock.unlock();
    job(false);
    checkMapperError();
    deliverFinishedRuns();
    lock.lock();
  }
}

bool SimulationRuntime::machineRuns() const {
  return running_ && machine_ && machine_->isPowered();
}

void SimulationRuntime::threadMain() {
  std::shared_ptr<void> startObject;
  if (deps_.threadStartHook) {
    try {
      startObject = deps_.threadStartHook();
    } catch (const std::exception& error) {
      // A failed priority boost is no reason to lose the machine.
      if (deps_.errorLog) {
        deps_.errorLog->record({"runtime", "core.internal", error.what(), nullptr});
      }
    }
  }
  QueueLock lock(queueMutex_);
  pacer_.restart(clock_->now());
  drainJobs(lock);
  while (!stopping_) {
    if (machineRuns()) {
      if (resync_) {
        pacer_.restart(clock_->now());
        resync_ = false;
      }
      const bool chunk = activeRun_ && activeRun_->unit != RunQuota::kFrames;
      lock.unlock();
      runGuarded(chunk);
      deliverFinishedRuns();
      if (cartridge_) cartridge_->betweenFrames(false);
      lock.lock();
      updateFramePeriod();
      if (!activeRun_ && !maxSpeed_ && framePeriodNs_ > 0) {
        const std::int64_t step = FramePacer::stepFor(framePeriodNs_, speedPercent_);
        if (pacer_.advance(step, clock_->now()) && !stopping_) waitForDeadline(lock);
      }
    } else {
      if (cartridge_) {
        // Off the queue's lock: the cartridge may write a file.
        lock.unlock();
        cartridge_->betweenFrames(true);
        lock.lock();
      }
      queueCondition_.wait(lock, wakeReady_);
      resync_ = true;
    }
    drainJobs(lock);
  }
}

void SimulationRuntime::waitForDeadline(QueueLock& lock) {
  // Any job interrupts the wait; afterwards the same deadline still holds.
  while (!resync_ && !activeRun_ && !maxSpeed_ && machineRuns()) {
    if (clock_->now() >= pacer_.deadline()) break;
    clock_->waitUntil(lock, queueCondition_, pacer_.deadline(), wakeReady_);
    drainJobs(lock);
    if (stopping_) break;
  }
}

bool SimulationRuntime::waitForPart(std::int64_t deadline) {
  QueueLock lock(queueMutex_);
  for (;;) {
    // In their order: a job queued before an input runs first, at the frame's end.
    while (!jobs_.empty() && jobs_.front().input && !stopping_) {
      Job job = std::move(jobs_.front().work);
      jobs_.pop_front();
      lock.unlock();
      job(false);
      lock.lock();
    }
    if (stopping_ || !jobs_.empty() || resync_ || !machineRuns()) return false;
    if (clock_->now() >= deadline) return true;
    clock_->waitUntil(lock, queueCondition_, deadline, wakeReady_);
  }
}

void SimulationRuntime::updateFramePeriod() {
  double fps = deps_.framesPerSecond;
  if (fps < 0 && machine_) fps = machine_->framesPerSecond();
  framePeriodNs_ = fps > 0 ? static_cast<std::int64_t>((1.0 / fps) * 1e9) : 0;
}

RuntimeStatus SimulationRuntime::state() const {
  std::lock_guard lock(stateMutex_);
  return published_;
}

std::optional<CartridgeSummary> SimulationRuntime::cartridge() const {
  std::lock_guard lock(stateMutex_);
  return published_.cartridge;
}

void SimulationRuntime::setHideStartupFrames(bool hide) {
  hideStartupFrames_.store(hide, std::memory_order_relaxed);
}

void SimulationRuntime::setFrameEvents(std::uint32_t frames) {
  frameEventInterval_.store(frames, std::memory_order_relaxed);
}

void SimulationRuntime::destroyMachine() {
  if (!machine_) return;
  // The slot does not own the cartridge: unplug it before either object goes.
  machine_->cartridgeSlot().remove();
  cartridge_.reset();
  machine_.reset();
  trackedMachine_ = nullptr;
}

}  // namespace velbra::logic::runtime
