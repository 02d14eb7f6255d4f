// The call tracker's stack and profile, the event log's bounds and queries, and the code/data
// log's marks, each fed by hand.

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "logic/machine_debug/call_tracker.hpp"
#include "logic/machine_debug/code_data_log.hpp"
#include "logic/machine_debug/event_log.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::machine_debug {
namespace {

using contracts::hardware::DebugEvent;
using contracts::hardware::ProfileEntry;

const ProfileEntry* findEntry(const contracts::hardware::ProfileReport& report, std::uint8_t kind,
                              std::uint16_t address) {
  for (const auto& entry : report.entries) {
    if (entry.kind == kind && entry.address == address) return &entry;
  }
  return nullptr;
}

TEST(CallTracker, ThreeCallsOfATenCycleRoutine) {
  CallTracker tracker;
  tracker.startProfiler(100);
  std::uint64_t now = 100;
  for (int n = 0; n < 3; ++n) {
    now += 6;  // the JSR
    tracker.push(contracts::hardware::kFrameJsr, 0x8000, 0x9000, 0x8003, 0xFB, 2, now);
    now += 10;
    tracker.popTo(0xFD, now);
  }
  const auto report = tracker.profile(now + 4);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->active);
  EXPECT_EQ(report->totalCycles, 52u);
  const ProfileEntry* routine = findEntry(*report, contracts::hardware::kFrameJsr, 0x9000);
  ASSERT_NE(routine, nullptr);
  EXPECT_EQ(routine->calls, 3u);
  EXPECT_EQ(routine->inclusiveCycles, 30u);
  EXPECT_EQ(routine->exclusiveCycles, 30u);
  const ProfileEntry* root = findEntry(*report, contracts::hardware::kFrameRoot, 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->inclusiveCycles, 52u);
  EXPECT_EQ(root->exclusiveCycles, 22u);
  EXPECT_TRUE(tracker.frames().empty());
}

TEST(CallTracker, NestedCallsSplitInclusiveAndExclusive) {
  CallTracker tracker;
  tracker.startProfiler(0);
  tracker.push(contracts::hardware::kFrameJsr, 0x8000, 0x8100, 0x8003, 0xFD, 2, 10);
  tracker.push(contracts::hardware::kFrameJsr, 0x8105, 0x8200, 0x8108, 0xFB, 2, 20);
  tracker.popTo(0xFD, 50);  // inner returns after 30
  tracker.popTo(0xFF, 60);  // outer after 50
  const auto report = tracker.profile(60);
  const ProfileEntry* outer = findEntry(*report, 0, 0x8100);
  const ProfileEntry* inner = findEntry(*report, 0, 0x8200);
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(outer->inclusiveCycles, 50u);
  EXPECT_EQ(outer->exclusiveCycles, 20u);
  EXPECT_EQ(inner->inclusiveCycles, 30u);
  EXPECT_EQ(inner->exclusiveCycles, 30u);
  // Largest exclusive first: inner (30), outer (20), root (60 - 50 = 10).
  ASSERT_EQ(report->entries.size(), 3u);
  EXPECT_EQ(report->entries[0].address, 0x8200);
  EXPECT_EQ(report->entries[1].address, 0x8100);
  EXPECT_EQ(report->entries[2].kind, contracts::hardware::kFrameRoot);
  EXPECT_EQ(report->entries[2].exclusiveCycles, 10u);
}

TEST(CallTracker, OpenFrameCountsOnceInAReport) {
  CallTracker tracker;
  tracker.startProfiler(0);
  tracker.push(0, 0x8000, 0x9000, 0x8003, 0xFD, 2, 10);
  const auto report = tracker.profile(25);
  const ProfileEntry* routine = findEntry(*report, 0, 0x9000);
  ASSERT_NE(routine, nullptr);
  EXPECT_EQ(routine->calls, 1u);
  EXPECT_EQ(routine->inclusiveCycles, 15u);
  EXPECT_EQ(findEntry(*report, contracts::hardware::kFrameRoot, 0)->exclusiveCycles, 10u);
  // The open frame is still there; the report did not close it.
  EXPECT_EQ(tracker.depth(), 1u);
}

TEST(CallTracker, StaleFrameClosedByTheNextCallAtTheSameLevel) {
  CallTracker tracker;
  tracker.push(0, 0x8000, 0x9000, 0x8003, 0xFD, 2, 0);
  // The routine pulled its return address and jumped away; the next JSR at SP $FF.
  tracker.push(0, 0x8010, 0x9100, 0x8013, 0xFD, 2, 20);
  const auto frames = tracker.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].targetAddress, 0x9100);
}

TEST(CallTracker, WrappedStackClosesEveryFrame) {
  CallTracker tracker;
  std::uint8_t sp = 0x05;
  for (int n = 0; n < 3; ++n, sp = static_cast<std::uint8_t>(sp - 2)) {
    tracker.push(0, 0x8000, static_cast<std::uint16_t>(0x9000 + n), 0x8003, sp, 2, 0);
  }
  ASSERT_EQ(tracker.depth(), 3u);
  tracker.push(0, 0x8000, 0xA000, 0x8003, 0xFF, 2, 0);  // popLevel $101
  const auto frames = tracker.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].targetAddress, 0xA000);
  EXPECT_EQ(frames[0].stackPointer, 0xFF);
}

TEST(CallTracker, AtMost256FramesKeepingTheInnermost) {
  CallTracker tracker;
  // Interrupt frames three bytes apart would wrap; use levels that only descend.
  for (int n = 0; n < 300; ++n) {
    tracker.push(0, 0x8000, static_cast<std::uint16_t>(n), 0x8003, static_cast<std::uint8_t>(0xFD),
                 -2 * n, 0);
  }
  const auto frames = tracker.frames();
  ASSERT_EQ(frames.size(), CallTracker::kMaxFrames);
  EXPECT_EQ(frames.front().targetAddress, 299);
  EXPECT_EQ(frames.back().targetAddress, 300 - 256);
}

TEST(CallTracker, ProfileLifecycleAndResetCarry) {
  CallTracker tracker;
  EXPECT_FALSE(tracker.profile(0).has_value());
  tracker.startProfiler(1000);
  tracker.push(0, 0x8000, 0x9000, 0x8003, 0xFD, 2, 1010);
  // A hard reset at cycle 1100 sets the counter back to 0.
  tracker.unwindAll(1100);
  tracker.clear(0);
  EXPECT_TRUE(tracker.frames().empty());
  const auto live = tracker.profile(50);
  EXPECT_EQ(live->totalCycles, 150u);
  EXPECT_EQ(findEntry(*live, 0, 0x9000)->inclusiveCycles, 90u);
  tracker.stopProfiler(60);
  const auto first = tracker.profile(500);
  const auto second = tracker.profile(900);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->active);
  EXPECT_EQ(first->totalCycles, 160u);
  EXPECT_EQ(first, second);
}

TEST(CallTracker, EqualExclusiveOrderedByAddress) {
  CallTracker tracker;
  tracker.startProfiler(0);
  tracker.push(0, 0x8000, 0x9500, 0x8003, 0xFD, 2, 0);
  tracker.popTo(0xFF, 10);
  tracker.push(0, 0x8000, 0x9100, 0x8003, 0xFD, 2, 10);
  tracker.popTo(0xFF, 20);
  const auto report = tracker.profile(20);
  ASSERT_EQ(report->entries.size(), 3u);
  EXPECT_EQ(report->entries[0].address, 0x9100);
  EXPECT_EQ(report->entries[1].address, 0x9500);
}

DebugEvent eventAt(std::uint64_t frame, std::uint16_t address) {
  DebugEvent event;
  event.frame = frame;
  event.address = address;
  return event;
}

TEST(EventLog, KeepsAtMostItsLimit) {
  EventLog log;
  log.start(3);
  for (std::uint16_t n = 1; n <= 5; ++n) log.record(eventAt(0, n));
  const auto out = log.query(std::nullopt, 100, 7);
  EXPECT_EQ(out.dropped, 2u);
  EXPECT_EQ(out.frame, 7u);
  ASSERT_EQ(out.events.size(), 3u);
  EXPECT_EQ(out.events[0].address, 3);
  EXPECT_EQ(out.events[2].address, 5);
}

TEST(EventLog, LimitIsClamped) {
  EventLog log;
  log.start(0);
  log.record(eventAt(0, 1));
  log.record(eventAt(0, 2));
  const auto out = log.query(std::nullopt, 10, 0);
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_EQ(out.events[0].address, 2);
  log.start(5'000'000);
  EXPECT_EQ(log.maxEvents(), EventLog::kMaxEvents);
}

TEST(EventLog, QueriesByFrameAndCount) {
  EventLog log;
  log.start(100);
  for (std::uint16_t n = 0; n < 10; ++n) log.record(eventAt(n / 2, n));  // frames 0,0,1,1,...
  const auto newest = log.query(std::nullopt, 2, 5);
  ASSERT_EQ(newest.events.size(), 2u);
  EXPECT_EQ(newest.events[0].address, 8);
  EXPECT_EQ(newest.events[1].address, 9);
  const auto fromFrame3 = log.query(3, 100, 5);
  ASSERT_EQ(fromFrame3.events.size(), 4u);
  EXPECT_EQ(fromFrame3.events[0].address, 6);
  const auto beyond = log.query(9, 100, 5);
  EXPECT_TRUE(beyond.events.empty());
  EXPECT_EQ(beyond.frame, 5u);
}

TEST(EventLog, StopKeepsEventsAndRecordsNoMore) {
  EventLog log;
  log.record(eventAt(0, 1));  // never started: ignored
  log.start(10);
  log.record(eventAt(0, 2));
  log.stop();
  log.record(eventAt(0, 3));
  const auto out = log.query(std::nullopt, 10, 0);
  EXPECT_FALSE(out.active);
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_EQ(out.events[0].address, 2);
}

// Program ROM at $8000-$FFFF, offset = address - $8000.
struct CdlFixture : ::testing::Test {
  std::array<std::uint8_t, 0x10000> memory{};
  CodeDataLog log;
  contracts::hardware::CpuRegisters registers{};

  void SetUp() override {
    log.start(0x8000, [](std::uint16_t address) -> std::optional<std::uint64_t> {
      if (address < 0x8000) return std::nullopt;
      return address - 0x8000u;
    });
  }
  void place(std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) memory[at++] = b;
  }
  void execute(std::uint16_t pc) {
    registers.pc = pc;
    auto peek = [this](std::uint16_t address) { return memory[address]; };
    log.onInstruction(registers, peek);
  }
  std::uint8_t markOf(std::uint16_t address) const { return (*log.data())[address - 0x8000u]; }
};

TEST_F(CdlFixture, JsrMarksCodeAndSubEntry) {
  place(0x8000, {0x20, 0x23, 0x81});
  execute(0x8000);
  for (std::uint16_t a = 0x8000; a <= 0x8002; ++a) EXPECT_EQ(markOf(a), CodeDataLog::kCode);
  EXPECT_EQ(markOf(0x8123), CodeDataLog::kSubEntry);
}

TEST_F(CdlFixture, BranchMarksTargetOnlyWhenTaken) {
  place(0x8000, {0xD0, 0x10});  // BNE +16
  registers.p = 0x22;           // Z set: not taken
  execute(0x8000);
  EXPECT_EQ(markOf(0x8012), 0);
  registers.p = 0x20;
  execute(0x8000);
  EXPECT_EQ(markOf(0x8012), CodeDataLog::kJumpTarget);
}

TEST_F(CdlFixture, DataReadsButNotStores) {
  place(0x8000, {0xBD, 0x00, 0x90});  // LDA $9000,X
  place(0x8003, {0x8D, 0x00, 0x91});  // STA $9100
  registers.x = 5;
  execute(0x8000);
  execute(0x8003);
  EXPECT_EQ(markOf(0x9005), CodeDataLog::kData);
  EXPECT_EQ(markOf(0x9100), 0);
}

TEST_F(CdlFixture, IndirectJumpMarksPointerAndWrappedTarget) {
  place(0x8100, {0x6C, 0xFF, 0x80});  // JMP ($80FF)
  memory[0x80FF] = 0x34;
  memory[0x8000] = 0x92;  // the high byte comes from $8000, not $8100 (page wrap)
  execute(0x8100);
  EXPECT_EQ(markOf(0x80FF), CodeDataLog::kData);
  EXPECT_EQ(markOf(0x9234), CodeDataLog::kJumpTarget) << "target built from $80FF and $8000";
}

TEST(CodeDataLog, LifecycleAndDoubleStart) {
  CodeDataLog log;
  EXPECT_FALSE(log.data().has_value());
  log.start(32768, [](std::uint16_t) { return std::optional<std::uint64_t>{}; });
  ASSERT_TRUE(log.data().has_value());
  EXPECT_EQ(log.data()->size(), 32768u);
  try {
    log.start(16, nullptr);
    FAIL() << "a second start must fail";
  } catch (const shared::CoreError& error) {
    EXPECT_EQ(error.code(), "hardware.cdlActive");
    EXPECT_STREQ(error.what(), "代码与数据标记已经在记录");
  }
  EXPECT_EQ(log.data()->size(), 32768u) << "the running log is untouched";
  log.stop();
  log.start(16, nullptr);
  EXPECT_EQ(log.data()->size(), 16u);
}

}  // namespace
}  // namespace velbra::logic::machine_debug
