// The simulation thread's raised priority: only the calling thread's, and given back.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/thread_priority.hpp"

namespace {

using velbra::platform::ThreadPriorityBoost;

int niceOf(long thread) {
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

TEST(ThreadPriorityBoost, RaisesOnlyItsThreadWhereAllowedAndGivesItBack) {
  const long main = ::syscall(SYS_gettid);
  const int mainBefore = niceOf(main);
  std::thread([&] {
    const long self = ::syscall(SYS_gettid);
    const int before = niceOf(self);
    {
      const ThreadPriorityBoost boost;
      // Without the right to raise it (an unprivileged user) nothing changes.
      EXPECT_EQ(niceOf(self),
                boost.raised() ? std::max(before - ThreadPriorityBoost::kRaise, -20) : before);
      EXPECT_EQ(niceOf(main), mainBefore);
    }
    EXPECT_EQ(niceOf(self), before);
  }).join();
}

}  // namespace
