#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "logic/hardware/kernel/master_scheduler.hpp"
#include "shared/core_error.hpp"

namespace {

using velbra::contracts::hardware::EventListener;
using velbra::contracts::hardware::MasterTime;
using velbra::contracts::hardware::PendingEvent;
using velbra::logic::hardware::MasterScheduler;
using velbra::shared::CoreError;

struct Delivery {
  MasterTime time;
  std::int32_t tag;
  MasterTime nowDuring;
  bool operator==(const Delivery&) const = default;
};

// Records every delivery; an optional action runs inside the callback.
class Recorder : public EventListener {
 public:
  explicit Recorder(MasterScheduler& s) : scheduler(s) {}
  void onEvent(MasterTime time, std::int32_t tag) override {
    log.push_back({time, tag, scheduler.now()});
    if (action) action(time, tag);
  }
  MasterScheduler& scheduler;
  std::vector<Delivery> log;
  std::function<void(MasterTime, std::int32_t)> action;
};

void expectCoreError(const std::function<void()>& f, const std::string& code,
                     const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "expected CoreError " << code << " \"" << message << "\"";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(std::string(e.what()), message);
  }
}

TEST(MasterScheduler, DeliversInTimeThenIdOrderAndEndsAtTarget) {
  MasterScheduler s;
  Recorder r(s);
  s.schedule(30, r, 3);
  s.schedule(10, r, 1);
  s.schedule(10, r, 2);  // same time: fires after the earlier id
  s.schedule(50, r, 5);  // beyond the window
  s.advance(40);
  EXPECT_EQ(r.log, (std::vector<Delivery>{{10, 1, 10}, {10, 2, 10}, {30, 3, 30}}));
  EXPECT_EQ(s.now(), 40);
  EXPECT_EQ(s.queuedCount(), 1u);
}

// Restored events arrive in any order, ids included: wherever one lands in the queue (front,
// back, between two of its time), delivery is by time, then id.
TEST(MasterScheduler, DeliversRestoredEventsInTimeThenIdOrderWhateverTheirArrival) {
  struct Case {
    const char* name;
    std::vector<std::pair<MasterTime, std::uint64_t>> arrivals;  // (time, id); tag = id
  };
  const std::vector<Case> cases = {
      {"ascending", {{10, 1}, {10, 2}, {20, 3}, {30, 4}}},
      {"descending", {{30, 4}, {20, 3}, {10, 2}, {10, 1}}},
      {"lower id behind same time", {{10, 5}, {10, 7}, {20, 1}, {10, 6}, {10, 2}}},
      {"interleaved", {{20, 9}, {5, 8}, {20, 1}, {40, 2}, {5, 3}, {30, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MasterScheduler s;
    Recorder r(s);
    for (const auto& [time, id] : c.arrivals) {
      s.scheduleWithId(id, time, r, static_cast<std::int32_t>(id));
    }
    auto sorted = c.arrivals;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Delivery> expected;
    for (const auto& [time, id] : sorted) {
      expected.push_back({time, static_cast<std::int32_t>(id), time});
      EXPECT_EQ(s.pending(id), (PendingEvent{time, static_cast<std::int32_t>(id)}));
    }
    s.advance(100);
    EXPECT_EQ(r.log, expected);
  }
}

TEST(MasterScheduler, AdvanceZeroDeliversDueEventsWithoutMovingTime) {
  MasterScheduler s;
  Recorder r(s);
  s.advance(100);
  s.schedule(100, r, 1);
  s.schedule(60, r, 2);  // in the past: fires with its own time, now does not go back
  s.advance(0);
  EXPECT_EQ(r.log, (std::vector<Delivery>{{60, 2, 100}, {100, 1, 100}}));
  EXPECT_EQ(s.now(), 100);
}

TEST(MasterScheduler, CallbackCanRescheduleWithinWindowAndCancelOthers) {
  MasterScheduler s;
  Recorder r(s);
  const auto victim = s.schedule(25, r, 9);
  int repeats = 0;
  r.action = [&](MasterTime time, std::int32_t tag) {
    if (tag == 1 && repeats++ < 2) s.schedule(time + 5, r, 1);
    if (tag == 1) s.cancel(victim);
  };
  s.schedule(10, r, 1);
  s.advance(100);
  EXPECT_EQ(r.log, (std::vector<Delivery>{{10, 1, 10}, {15, 1, 15}, {20, 1, 20}}));
  EXPECT_EQ(s.now(), 100);
}

TEST(MasterScheduler, IdsGrowAndAreNeverReusedAcrossReset) {
  MasterScheduler s;
  Recorder r(s);
  EXPECT_EQ(s.nextId(), 1u);
  const auto a = s.schedule(5, r, 0);
  const auto b = s.schedule(5, r, 0);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  s.reset();
  EXPECT_EQ(s.now(), 0);
  EXPECT_EQ(s.queuedCount(), 0u);
  EXPECT_EQ(s.schedule(1, r, 0), 3u);
}

TEST(MasterScheduler, CancelAndPendingFollowTheQueue) {
  MasterScheduler s;
  Recorder r(s);
  const auto id = s.schedule(20, r, 7);
  EXPECT_EQ(s.pending(id), (PendingEvent{20, 7}));
  EXPECT_FALSE(s.pending(999).has_value());
  EXPECT_FALSE(s.cancel(999));
  s.advance(20);
  EXPECT_FALSE(s.pending(id).has_value()) << "delivered event still pending";
  EXPECT_FALSE(s.cancel(id)) << "cancel of a delivered event";
  const auto other = s.schedule(40, r, 1);
  EXPECT_TRUE(s.cancel(other));
  EXPECT_FALSE(s.cancel(other));
  s.advance(100);
  EXPECT_EQ(r.log.size(), 1u);
}

TEST(MasterScheduler, RestoreSetsClockAndCounterAndDropsEvents) {
  MasterScheduler s;
  Recorder r(s);
  s.schedule(5, r, 1);
  s.restore(1000, 77);
  EXPECT_EQ(s.now(), 1000);
  EXPECT_EQ(s.nextId(), 77u);
  s.scheduleWithId(12, 1010, r, 4);
  EXPECT_EQ(s.nextId(), 77u) << "scheduleWithId must not touch the counter";
  EXPECT_EQ(s.pending(12), (PendingEvent{1010, 4}));
  s.advance(20);
  EXPECT_EQ(r.log, (std::vector<Delivery>{{1010, 4, 1010}}));
}

TEST(MasterScheduler, RepeatedSavedIdReplacesInsteadOfDuplicating) {
  MasterScheduler s;
  Recorder r(s);
  s.scheduleWithId(5, 10, r, 1);
  s.scheduleWithId(5, 20, r, 2);
  EXPECT_EQ(s.queuedCount(), 1u);
  EXPECT_TRUE(s.cancel(5));
  EXPECT_EQ(s.queuedCount(), 0u);
}

TEST(MasterScheduler, RefusesBackwardAndReentrantTimeMoves) {
  MasterScheduler s;
  Recorder r(s);
  expectCoreError([&] { s.advance(-1); }, "hardware.clockInvalidAdvance", "时钟不能向后推进");

  struct Case {
    const char* name;
    std::function<void()> inside;
    const char* message;
  };
  const Case cases[] = {
      {"advance", [&] { s.advance(1); }, "事件回调中不能推进时钟"},
      {"advance(0)", [&] { s.advance(0); }, "事件回调中不能推进时钟"},
      {"restore", [&] { s.restore(0, 1); }, "事件回调中不能读档"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool threw = false;
    r.action = [&](MasterTime, std::int32_t) {
      expectCoreError(c.inside, "hardware.clockInvalidAdvance", c.message);
      threw = true;
    };
    s.schedule(s.now(), r, 0);
    s.advance(0);
    EXPECT_TRUE(threw);
  }
}

TEST(MasterScheduler, ThrowingCallbackLeavesTimeAtEventAndKeepsRest) {
  MasterScheduler s;
  Recorder r(s);
  r.action = [](MasterTime, std::int32_t tag) {
    if (tag == 1) throw std::runtime_error("boom");
  };
  s.schedule(10, r, 1);
  const auto later = s.schedule(30, r, 2);
  EXPECT_THROW(s.advance(50), std::runtime_error);
  EXPECT_EQ(s.now(), 10);
  EXPECT_TRUE(s.pending(later).has_value());
  s.advance(40);  // the guard was cleared: time can move again
  EXPECT_EQ(s.now(), 50);
  EXPECT_EQ(r.log.back().tag, 2);
}

// The alarm beside the queue rings in time order with the queued events, before those due at
// its own time, once; one set from inside a delivery for a time the advance reaches still
// rings in order. It bounds both deadlines (the inline one its passable span later), does not
// count as queued, and a restore or reset drops it.
TEST(MasterScheduler, AlarmRingsInOrderBeforeEventsAtItsTime) {
  MasterScheduler s;
  Recorder r(s);
  s.schedule(20, r, 1);
  s.schedule(40, r, 3);
  s.setAlarm(20, r, 9, 7);
  EXPECT_EQ(s.deadline(), 20);
  EXPECT_EQ(s.inlineDeadline(), 20) << "the queued event at 20 bounds it too";
  EXPECT_EQ(s.queuedCount(), 2u);
  r.action = [&](MasterTime, std::int32_t tag) {
    if (tag == 1) s.setAlarm(30, r, 8, 7);  // set again from a delivery, within the advance
  };
  s.advance(50);
  EXPECT_EQ(r.log, (std::vector<Delivery>{{20, 9, 20}, {20, 1, 20}, {30, 8, 30}, {40, 3, 40}}));
  EXPECT_EQ(s.alarmAt(), std::numeric_limits<MasterTime>::max());
  r.action = nullptr;

  s.setAlarm(100, r, 7, 7);
  EXPECT_EQ(s.deadline(), 100);
  EXPECT_EQ(s.inlineDeadline(), 107);
  s.clearAlarm();
  EXPECT_EQ(s.deadline(), std::numeric_limits<MasterTime>::max());
  s.advance(100);
  EXPECT_EQ(r.log.size(), 4u) << "a cleared alarm does not ring";

  // Rung early by a caller that knows nothing acts in between: the clock stays.
  s.setAlarm(160, r, 6, 7);
  s.ringAlarmEarly();
  EXPECT_EQ(r.log.back(), (Delivery{160, 6, 150}));
  EXPECT_EQ(s.deadline(), std::numeric_limits<MasterTime>::max());

  s.setAlarm(200, r, 5, 7);
  s.restore(180, s.nextId());
  EXPECT_EQ(s.alarmAt(), std::numeric_limits<MasterTime>::max());
  s.setAlarm(200, r, 5, 7);
  s.reset();
  s.advance(300);
  EXPECT_EQ(r.log.size(), 5u) << "a restore or a reset drops the alarm";
}

}  // namespace
