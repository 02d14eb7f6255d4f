#include "infra/host/sdl_audio/realtime_kit.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>

#include "platform/thread_priority.hpp"

namespace velbra::platform {

namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr std::uint64_t kCallTimeoutUs = 1'000'000;

// rtkit's answer for one of its properties; false when it gave none.
template <typename T>
bool property(sd_bus* bus, const char* name, char type, T& value) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r =
      sd_bus_get_property_trivial(bus, kService, kPath, kService, name, &error, type, &value);
  sd_bus_error_free(&error);
  return r >= 0;
}

std::atomic<bool> refused{false};

}  // namespace

bool askRealtimeKit(pid_t tid, int priority) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return false;
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
  bool granted = false;
  std::int32_t most = 0;
  std::int64_t rtTimeMax = 0;
  // Without its limits rtkit is not there to ask.
  if (property(bus, "MaxRealtimePriority", 'i', most) &&
      property(bus, "RTTimeUSecMax", 'x', rtTimeMax) && most > 0 && rtTimeMax > 0) {
    rlimit limit{};
    bool limited = ::getrlimit(RLIMIT_RTTIME, &limit) == 0;
    const auto wanted = static_cast<rlim_t>(rtTimeMax);
    if (limited && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted)) {
      limit.rlim_cur = limit.rlim_max = wanted;
      limited = ::setrlimit(RLIMIT_RTTIME, &limit) == 0;
    }
    if (limited) {
      const std::uint32_t asked = static_cast<std::uint32_t>(priority < most ? priority : most);
      sd_bus_error error = SD_BUS_ERROR_NULL;
      sd_bus_message* reply = nullptr;
      granted = sd_bus_call_method(bus, kService, kPath, kService, "MakeThreadRealtimeWithPID",
                                   &error, &reply, "ttu", static_cast<std::uint64_t>(::getpid()),
                                   static_cast<std::uint64_t>(tid), asked) >= 0;
      sd_bus_message_unref(reply);
      sd_bus_error_free(&error);
    }
  }
  sd_bus_flush_close_unref(bus);
  return granted;
}

void raiseThreadToRealTime(int priority) {
  // A thread the sound library already runs in a real-time class keeps its own priority.
  const int policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  if (policy == SCHED_FIFO || policy == SCHED_RR) return;
  if (raiseToRealTime(priority) || refused.load(std::memory_order_relaxed)) return;
  const auto tid = static_cast<pid_t>(::syscall(SYS_gettid));
  // The thread asked for may have ended by the answer: rtkit then refuses, and nothing is lost.
  // Called from the sound library's callback: a thread that cannot start must not throw there.
  try {
    std::thread([tid, priority] {
      if (!askRealtimeKit(tid, priority)) refused.store(true, std::memory_order_relaxed);
    }).detach();
  } catch (const std::system_error&) {
    refused.store(true, std::memory_order_relaxed);
  }
}

}  // namespace velbra::platform
