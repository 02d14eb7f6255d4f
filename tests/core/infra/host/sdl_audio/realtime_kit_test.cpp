// The request for a real-time priority from rtkit, against a stand-in rtkit on a private bus.

#include "infra/host/sdl_audio/realtime_kit.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using velbra::platform::askRealtimeKit;

// A message bus of the test's own, named as the system bus for the code under test.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 3);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(out[0]);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// rtkit's properties and its one method, recording what it was asked.
class FakeRealtimeKit {
 public:
  FakeRealtimeKit(const std::string& address, bool grant) : grant_(grant) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    ok_ = sd_bus_start(bus_) >= 0 &&
          sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/RealtimeKit1",
                                   "org.freedesktop.RealtimeKit1", kVtable, this) >= 0 &&
          sd_bus_request_name(bus_, "org.freedesktop.RealtimeKit1", 0) >= 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        sd_bus_wait(bus_, 20'000);
      }
    });
  }
  ~FakeRealtimeKit() {
    stop_ = true;
    thread_.join();
    sd_bus_flush_close_unref(bus_);
  }
  bool ok() const { return ok_; }
  std::vector<std::uint64_t> asked() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }

  static constexpr std::int32_t kMost = 20;
  static constexpr std::int64_t kRtTime = 200'000;

 private:
  static int make(sd_bus_message* m, void* self, sd_bus_error* error) {
    auto* kit = static_cast<FakeRealtimeKit*>(self);
    std::uint64_t pid = 0, tid = 0;
    std::uint32_t priority = 0;
    if (sd_bus_message_read(m, "ttu", &pid, &tid, &priority) < 0) return -EINVAL;
    {
      const std::lock_guard lock(kit->mutex_);
      kit->asked_ = {pid, tid, priority};
    }
    // rtkit checks the caller's limit before it grants anything.
    rlimit limit{};
    ::getrlimit(RLIMIT_RTTIME, &limit);
    if (!kit->grant_ || limit.rlim_max == RLIM_INFINITY ||
        limit.rlim_max > static_cast<rlim_t>(kRtTime))
      return sd_bus_error_set_const(error, "org.freedesktop.DBus.Error.AccessDenied", "refused");
    return sd_bus_reply_method_return(m, "");
  }
  static int most(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
    return sd_bus_message_append(reply, "i", kMost);
  }
  static int rtTime(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                    sd_bus_error*) {
    return sd_bus_message_append(reply, "x", kRtTime);
  }
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("MakeThreadRealtimeWithPID", "ttu", "", make, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_PROPERTY("MaxRealtimePriority", "i", most, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("RTTimeUSecMax", "x", rtTime, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_VTABLE_END};

  const bool grant_;
  sd_bus* bus_ = nullptr;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::uint64_t> asked_;
  std::thread thread_;
};

rlim_t rtTimeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_RTTIME, &limit);
  return limit.rlim_max;
}

// Where rtkit is missing nothing changes, the process's limit included; where it answers, the
// limit comes down to rtkit's first and the priority asked for is held to rtkit's most.
TEST(RealtimeKit, AsksRtkitWithTheLimitItRequiresAndNothingElseWithoutIt) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  // The test runs in a child: the limit, once lowered, stays lowered for the process.
  const pid_t child = ::fork();
  if (child == 0) {
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
      if (!ok) {
        ::fprintf(stderr, "failed: %s\n", what);
        ++failures;
      }
    };
    const rlim_t before = rtTimeLimit();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velbra-bus", 1);
    check(!askRealtimeKit(1234, 3), "no bus: not granted");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    check(!askRealtimeKit(1234, 3), "a bus without rtkit: not granted");
    check(rtTimeLimit() == before, "no rtkit: the limit as it was");
    {
      FakeRealtimeKit refusing(bus.address(), false);
      check(refusing.ok(), "the refusing stand-in registered");
      // The stand-in refuses although the limit is met: a refusal is reported as one.
      check(!askRealtimeKit(1234, 3), "a refusal: not granted");
    }
    struct Case {
      int asked;
      std::uint64_t given;
    };
    for (const Case c : {Case{3, 3}, Case{50, FakeRealtimeKit::kMost}}) {
      FakeRealtimeKit kit(bus.address(), true);
      check(kit.ok(), "the stand-in registered");
      check(askRealtimeKit(4321, c.asked), "granted");
      check(kit.asked() ==
                std::vector<std::uint64_t>{static_cast<std::uint64_t>(::getpid()), 4321, c.given},
            "the process, the thread and the priority held to rtkit's most");
      check(rtTimeLimit() <= static_cast<rlim_t>(FakeRealtimeKit::kRtTime), "the limit at rtkit's");
    }
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
}

}  // namespace
