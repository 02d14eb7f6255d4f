#include "platform/worker_pool.hpp"

#include <algorithm>
#include <utility>

namespace velbra::platform {

unsigned WorkerPool::resolveThreadCount(unsigned requested, unsigned hardwareConcurrency) noexcept {
  if (requested != 0) return requested;
  return std::max(2u, hardwareConcurrency);
}

WorkerPool::WorkerPool(unsigned threadCount) {
  const unsigned count = resolveThreadCount(threadCount, std::thread::hardware_concurrency());
  threads_.reserve(count);
  try {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { workerLoop(); });
  } catch (...) {
    stop();
    throw;
  }
  threadCount_ = threads_.size();
}

WorkerPool::~WorkerPool() {
  stop();
}

bool WorkerPool::post(Job job) {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::stop() {
  std::lock_guard stopGuard(stopLock_);
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(lock_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::workerLoop() {
  for (;;) {
    Job job;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      // A stopping pool keeps serving until the queue is empty.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

}  // namespace velbra::platform
