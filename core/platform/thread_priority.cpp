#include "platform/thread_priority.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velbra::platform {

// On Linux the nice value belongs to each thread, addressed by its thread id.
ThreadPriorityBoost::ThreadPriorityBoost() : thread_(static_cast<int>(::syscall(SYS_gettid))) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread_));
  if (nice == -1 && errno != 0) return;
  oldNice_ = nice;
  const int wanted = std::max(nice - kRaise, -20);
  if (wanted == nice) return;
  changed_ = ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread_), wanted) == 0;
}

ThreadPriorityBoost::~ThreadPriorityBoost() {
  if (changed_) ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread_), oldNice_);
}

bool raiseToRealTime(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return ::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) == 0;
}

}  // namespace velbra::platform
