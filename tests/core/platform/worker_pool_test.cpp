#include "platform/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using velbra::platform::WorkerPool;

TEST(WorkerPool, DefaultThreadCountIsAtLeastTwo) {
  struct Case {
    unsigned requested, hardware, expected;
  };
  for (const Case c : {Case{0, 0, 2}, Case{0, 1, 2}, Case{0, 2, 2}, Case{0, 3, 3}, Case{0, 8, 8},
                       Case{1, 8, 1}, Case{64, 2, 64}}) {
    EXPECT_EQ(WorkerPool::resolveThreadCount(c.requested, c.hardware), c.expected)
        << "requested " << c.requested << ", hardware " << c.hardware;
  }
  WorkerPool pool(0);
  EXPECT_EQ(pool.threadCount(), std::max(2u, std::thread::hardware_concurrency()));
  WorkerPool three(3);
  EXPECT_EQ(three.threadCount(), 3u);
}

TEST(WorkerPool, EveryAcceptedJobRunsBeforeStopReturns) {
  WorkerPool pool(2);
  std::atomic<int> ran{0};
  constexpr int kJobs = 200;  // far more jobs than threads
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_TRUE(pool.post([&ran] {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      ran.fetch_add(1);
    }));
  }
  pool.stop();
  EXPECT_EQ(ran.load(), kJobs);
}

TEST(WorkerPool, PostAfterStopIsRefusedAndNeverRuns) {
  std::atomic<bool> ran{false};
  {
    WorkerPool pool(2);
    pool.stop();
    EXPECT_FALSE(pool.post([&ran] { ran = true; }));
    pool.stop();  // a second stop, then the destructor: nothing left to join
  }
  EXPECT_FALSE(ran.load());
}

TEST(WorkerPool, JobsStartInPostingOrderOnOneThread) {
  WorkerPool pool(1);
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) pool.post([&order, i] { order.push_back(i); });
  pool.stop();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i) << "position " << i;
}

TEST(WorkerPool, JobsRunConcurrently) {
  WorkerPool pool(2);
  std::mutex lock;
  std::condition_variable bothIn;
  int inside = 0;
  bool met = false;
  auto job = [&] {
    std::unique_lock guard(lock);
    ++inside;
    bothIn.notify_all();
    // Two jobs can only meet here when two threads run them at once.
    met = bothIn.wait_for(guard, std::chrono::seconds(10), [&] { return inside == 2; }) || met;
  };
  pool.post(job);
  pool.post(job);
  pool.stop();
  EXPECT_TRUE(met);
}

TEST(WorkerPool, ConcurrentStopsBothWaitForTheQueue) {
  WorkerPool pool(2);
  std::atomic<int> ran{0};
  for (int i = 0; i < 100; ++i)
    pool.post([&ran] {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      ran.fetch_add(1);
    });
  std::atomic<int> sawAfterStop[2] = {0, 0};
  std::thread a([&] {
    pool.stop();
    sawAfterStop[0] = ran.load();
  });
  std::thread b([&] {
    pool.stop();
    sawAfterStop[1] = ran.load();
  });
  a.join();
  b.join();
  EXPECT_EQ(sawAfterStop[0].load(), 100);
  EXPECT_EQ(sawAfterStop[1].load(), 100);
}

}  // namespace
