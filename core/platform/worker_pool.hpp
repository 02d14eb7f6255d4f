#pragma once
// The fixed set of threads that runs the core's requests: a plain first-in, first-out queue,
// no priorities, no growth, no time limits.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velbra::platform {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  // 0 means the default: the larger of 2 and the hardware concurrency.
  explicit WorkerPool(unsigned threadCount);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False (and the job is dropped) once stop has begun.
  bool post(Job job);
  // Refuses new jobs, lets the threads finish every accepted job, joins them. Idempotent;
  // a second caller waits for the first to finish.
  void stop();

  std::size_t threadCount() const noexcept { return threadCount_; }
  static unsigned resolveThreadCount(unsigned requested, unsigned hardwareConcurrency) noexcept;

 private:
  void workerLoop();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
  std::mutex stopLock_;  // serialises stop so every caller returns only after the join
  std::size_t threadCount_ = 0;
};

}  // namespace velbra::platform
