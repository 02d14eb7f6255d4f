// Breakpoint table: matching per kind, limits, ids, counters and the pending hit.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "fake_machine.hpp"
#include "logic/machine_debug/breakpoint_table.hpp"
#include "printers.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::machine_debug {
namespace {

using contracts::hardware::Breakpoint;
using contracts::hardware::BreakpointHit;
using contracts::hardware::BreakpointKind;
using contracts::hardware::kAccessRead;
using contracts::hardware::kAccessWrite;

class BreakpointTableTest : public ::testing::Test {
 protected:
  BreakpointTableTest() { table.setContext(&machine); }

  // Takes the pending hit, failing when there is none.
  BreakpointHit expectHit() {
    const BreakpointHit hit = table.takeHit();
    EXPECT_TRUE(hit.present) << "no hit pending";
    return hit;
  }

  std::uint64_t hitsOf(std::uint32_t id) const {
    for (const Breakpoint& entry : table.list()) {
      if (entry.id == id) return entry.hits;
    }
    ADD_FAILURE() << "no breakpoint " << id;
    return 0;
  }

  testsupport::FakeMachine machine;
  BreakpointTable table;
};

void expectError(const std::function<void()>& action, const std::string& code,
                 const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << code << " " << message;
  } catch (const shared::CoreError& error) {
    EXPECT_EQ(error.code(), code);
    EXPECT_EQ(std::string(error.what()), message);
  }
}

TEST_F(BreakpointTableTest, AddressKindsMatchTheirInclusiveRangeOnly) {
  struct Probe {
    BreakpointKind kind;
    std::uint16_t address;
    std::int32_t accessKind;  // for read and write
    bool hits;
  };
  table.add(BreakpointKind::execute, 0x8000, 0x8010, "");
  table.add(BreakpointKind::read, 0x2002, 0x2002, "");
  table.add(BreakpointKind::write, 0x4014, 0x4016, "");
  const std::vector<Probe> probes = {
      {BreakpointKind::execute, 0x7FFF, 0, false},
      {BreakpointKind::execute, 0x8000, 0, true},
      {BreakpointKind::execute, 0x8010, 0, true},
      {BreakpointKind::execute, 0x8011, 0, false},
      {BreakpointKind::read, 0x2002, kAccessRead, true},
      {BreakpointKind::read, 0x2002, kAccessWrite, false},
      {BreakpointKind::read, 0x2003, kAccessRead, false},
      {BreakpointKind::write, 0x4013, kAccessWrite, false},
      {BreakpointKind::write, 0x4014, kAccessWrite, true},
      {BreakpointKind::write, 0x4016, kAccessWrite, true},
      {BreakpointKind::write, 0x4016, kAccessRead, false},
      {BreakpointKind::write, 0x4017, kAccessWrite, false},
      {BreakpointKind::execute, 0x4014, 0, false},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(probe.kind)) + " at " +
                 std::to_string(probe.address));
    bool hit = false;
    if (probe.kind == BreakpointKind::execute) {
      hit = table.checkExecute(probe.address);
    } else {
      table.onAccess(probe.accessKind, probe.address, 0x5A);
      hit = table.hitPending();
    }
    EXPECT_EQ(hit, probe.hits);
    EXPECT_EQ(table.takeHit().present, probe.hits);
  }
  EXPECT_EQ(hitsOf(1), 2u);
  EXPECT_EQ(hitsOf(2), 1u);
  EXPECT_EQ(hitsOf(3), 2u);
}

TEST_F(BreakpointTableTest, HitRecordCarriesIdKindAddressAndValue) {
  table.add(BreakpointKind::execute, 0xC000, 0xC000, "");
  table.add(BreakpointKind::read, 0x0000, 0xFFFF, "");
  table.add(BreakpointKind::write, 0x0000, 0xFFFF, "");
  table.add(BreakpointKind::nmi, 0, 0, "");

  EXPECT_TRUE(table.checkExecute(0xC000));
  EXPECT_EQ(expectHit(), (BreakpointHit{1, BreakpointKind::execute, 0xC000, 0, true}));
  table.onAccess(kAccessRead, 0x1234, 0x99);
  EXPECT_EQ(expectHit(), (BreakpointHit{2, BreakpointKind::read, 0x1234, 0x99, true}));
  table.onAccess(kAccessWrite, 0x4321, 0x66);
  EXPECT_EQ(expectHit(), (BreakpointHit{3, BreakpointKind::write, 0x4321, 0x66, true}));
  EXPECT_TRUE(table.checkEvent(BreakpointKind::nmi, 0xE000));
  EXPECT_EQ(expectHit(), (BreakpointHit{4, BreakpointKind::nmi, 0xE000, 0, true}));
}

TEST_F(BreakpointTableTest, EventKindsMatchOnlyTheirOwnEvent) {
  const BreakpointKind events[] = {BreakpointKind::irq, BreakpointKind::nmi, BreakpointKind::brk,
                                   BreakpointKind::reset};
  for (const BreakpointKind kind : events) {
    BreakpointTable single;
    single.add(kind, 0, 0, "");
    for (const BreakpointKind other : events) {
      EXPECT_EQ(single.checkEvent(other, 0x1000), other == kind)
          << "entry " << static_cast<int>(kind) << ", event " << static_cast<int>(other);
      single.takeHit();
    }
    EXPECT_FALSE(single.checkExecute(0x1000));
    EXPECT_FALSE(single.checkEvent(BreakpointKind::execute, 0x1000));
    single.onAccess(kAccessRead, 0x1000, 0);
    EXPECT_FALSE(single.hitPending());
    EXPECT_EQ(single.list()[0].hits, 1u);
  }
}

TEST_F(BreakpointTableTest, EventConditionsSeeTheHandlerOrResetAddress) {
  table.add(BreakpointKind::reset, 0, 0, "address == $C000");
  EXPECT_FALSE(table.checkEvent(BreakpointKind::reset, 0x8000));
  EXPECT_TRUE(table.checkEvent(BreakpointKind::reset, 0xC000));
  EXPECT_EQ(hitsOf(1), 1u);
}

TEST_F(BreakpointTableTest, AccessConditionsSeeAddressValueAndDirection) {
  table.add(BreakpointKind::read, 0x2000, 0x2007, "address == $2002 && value & $80 && !write");
  table.add(BreakpointKind::write, 0x2000, 0x2007, "write && value == 3");
  table.onAccess(kAccessRead, 0x2002, 0x00);
  table.onAccess(kAccessRead, 0x2001, 0x80);
  table.onAccess(kAccessWrite, 0x2002, 0x80);
  EXPECT_FALSE(table.hitPending());
  table.onAccess(kAccessRead, 0x2002, 0x80);
  EXPECT_EQ(expectHit().id, 1u);
  table.onAccess(kAccessWrite, 0x2005, 3);
  EXPECT_EQ(expectHit().id, 2u);
}

TEST_F(BreakpointTableTest, ExecuteConditionsSeeRegistersAndMemory) {
  table.add(BreakpointKind::execute, 0x8000, 0xFFFF, "a == $40 && [$10] == 7 && address == pc");
  machine.cpu.pc = 0x9000;
  machine.cpu.a = 0x40;
  EXPECT_FALSE(table.checkExecute(0x9000));
  machine.memory[0x10] = 7;
  EXPECT_FALSE(table.checkExecute(0x9001));
  EXPECT_TRUE(table.checkExecute(0x9000));
}

TEST_F(BreakpointTableTest, The257thAddFailsAndIdsAreNeverReused) {
  for (int i = 0; i < 256; ++i) table.add(BreakpointKind::execute, 0, 0, "");
  expectError([&] { table.add(BreakpointKind::execute, 0, 0, ""); }, "hardware.breakpointLimit",
              "断点最多 256 个");
  expectError([&] { table.add(BreakpointKind::brk, 0, 0, ""); }, "hardware.breakpointLimit",
              "断点最多 256 个");
  EXPECT_TRUE(table.remove(256));
  EXPECT_EQ(table.add(BreakpointKind::execute, 0, 0, "").id, 257u);
  EXPECT_EQ(table.clear(), 256u);
  EXPECT_TRUE(table.list().empty());
  EXPECT_EQ(table.add(BreakpointKind::execute, 0, 0, "").id, 258u);
}

TEST_F(BreakpointTableTest, ClearKeepsTheNextIdAndDropsThePendingHit) {
  for (int i = 0; i < 3; ++i) table.add(BreakpointKind::execute, 0, 0, "");
  table.checkExecute(0);
  EXPECT_TRUE(table.hitPending());
  EXPECT_EQ(table.clear(), 3u);
  EXPECT_FALSE(table.hitPending());
  EXPECT_EQ(table.enabledExecute(), 0u);
  EXPECT_EQ(table.add(BreakpointKind::execute, 0, 0, "").id, 4u);
}

TEST_F(BreakpointTableTest, RangeCheckAppliesToAddressKindsOnly) {
  expectError([&] { table.add(BreakpointKind::execute, 0x8010, 0x8000, ""); },
              "hardware.invalidBreakpoint", "断点地址范围的起点大于终点");
  expectError([&] { table.add(BreakpointKind::read, 1, 0, ""); }, "hardware.invalidBreakpoint",
              "断点地址范围的起点大于终点");
  expectError([&] { table.add(BreakpointKind::write, 0xFFFF, 0xFFFE, ""); },
              "hardware.invalidBreakpoint", "断点地址范围的起点大于终点");
  const Breakpoint irq = table.add(BreakpointKind::irq, 0x8010, 0x8000, "");
  EXPECT_EQ(irq, (Breakpoint{1, BreakpointKind::irq, 0, 0, 0, true, ""}));
  EXPECT_EQ(table.list(), std::vector<Breakpoint>{irq});
}

TEST_F(BreakpointTableTest, ABadConditionConsumesNoId) {
  expectError([&] { table.add(BreakpointKind::execute, 0, 0, "a = 1"); },
              "hardware.invalidCondition", "条件表达式不合格（第 3 个字符）：多余的内容");
  EXPECT_TRUE(table.list().empty());
  const Breakpoint added = table.add(BreakpointKind::execute, 0, 9, "a == 1");
  EXPECT_EQ(added, (Breakpoint{1, BreakpointKind::execute, 0, 9, 0, true, "a == 1"}));
}

TEST_F(BreakpointTableTest, DisabledEntriesNeverHitAndAreNotCounted) {
  table.add(BreakpointKind::execute, 0x10, 0x10, "");
  table.add(BreakpointKind::read, 0x10, 0x10, "");
  table.add(BreakpointKind::write, 0x10, 0x10, "");
  table.add(BreakpointKind::irq, 0, 0, "");
  table.add(BreakpointKind::reset, 0, 0, "");
  EXPECT_EQ(table.enabledExecute(), 1u);
  EXPECT_EQ(table.enabledAccess(), 2u);
  EXPECT_EQ(table.enabledEvent(), 2u);

  EXPECT_TRUE(table.checkExecute(0x10));
  table.takeHit();
  for (std::uint32_t id = 1; id <= 5; ++id) table.update(id, false, std::nullopt);
  EXPECT_EQ(table.enabledExecute(), 0u);
  EXPECT_EQ(table.enabledAccess(), 0u);
  EXPECT_EQ(table.enabledEvent(), 0u);
  EXPECT_FALSE(table.checkExecute(0x10));
  table.onAccess(kAccessRead, 0x10, 0);
  table.onAccess(kAccessWrite, 0x10, 0);
  EXPECT_FALSE(table.checkEvent(BreakpointKind::irq, 0x10));
  EXPECT_FALSE(table.hitPending());

  const auto back = table.update(1, true, std::nullopt);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, (Breakpoint{1, BreakpointKind::execute, 0x10, 0x10, 1, true, ""}));
  EXPECT_EQ(table.enabledExecute(), 1u);
  EXPECT_TRUE(table.checkExecute(0x10));
  EXPECT_EQ(hitsOf(1), 2u);
}

TEST_F(BreakpointTableTest, OnlyTheEarliestOfOverlappingEntriesHitsAndCounts) {
  table.add(BreakpointKind::execute, 0x8000, 0x80FF, "");
  table.add(BreakpointKind::execute, 0x8000, 0x8000, "");
  EXPECT_TRUE(table.checkExecute(0x8000));
  EXPECT_EQ(expectHit().id, 1u);
  EXPECT_EQ(hitsOf(1), 1u);
  EXPECT_EQ(hitsOf(2), 0u);
  // A later entry whose earlier rival's condition fails hits instead.
  table.update(1, std::nullopt, "0");
  EXPECT_TRUE(table.checkExecute(0x8000));
  EXPECT_EQ(expectHit().id, 2u);
}

TEST_F(BreakpointTableTest, AConditionWithoutValueNeverHits) {
  table.add(BreakpointKind::execute, 0, 0xFFFF, "1/0");
  table.add(BreakpointKind::read, 0, 0xFFFF, "x % (a - a)");
  EXPECT_FALSE(table.checkExecute(0x1234));
  table.onAccess(kAccessRead, 0x1234, 1);
  EXPECT_FALSE(table.hitPending());
  EXPECT_EQ(hitsOf(1), 0u);
  EXPECT_EQ(hitsOf(2), 0u);
}

TEST_F(BreakpointTableTest, ConditionsWithoutAContextAreSkipped) {
  BreakpointTable bare;
  bare.add(BreakpointKind::execute, 0, 0xFFFF, "1");
  bare.add(BreakpointKind::execute, 0, 0xFFFF, "");
  EXPECT_TRUE(bare.checkExecute(5));
  EXPECT_EQ(bare.takeHit().id, 2u);
}

TEST_F(BreakpointTableTest, ABadUpdateChangesNothing) {
  table.add(BreakpointKind::execute, 0x10, 0x10, "a == 1");
  expectError([&] { table.update(1, false, "(a"); }, "hardware.invalidCondition",
              "条件表达式不合格（第 3 个字符）：缺少 )");
  const Breakpoint kept = table.list()[0];
  EXPECT_TRUE(kept.enabled);
  EXPECT_EQ(kept.condition, "a == 1");
  machine.cpu.a = 1;
  EXPECT_TRUE(table.checkExecute(0x10));
}

TEST_F(BreakpointTableTest, UpdateReplacesOrRemovesTheCondition) {
  table.add(BreakpointKind::execute, 0x10, 0x10, "0");
  EXPECT_FALSE(table.checkExecute(0x10));
  auto changed = table.update(1, std::nullopt, "a == 2");
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->condition, "a == 2");
  EXPECT_FALSE(table.checkExecute(0x10));
  machine.cpu.a = 2;
  EXPECT_TRUE(table.checkExecute(0x10));
  table.takeHit();
  machine.cpu.a = 3;
  changed = table.update(1, std::nullopt, "");
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->condition, "");
  EXPECT_TRUE(table.checkExecute(0x10));
  EXPECT_EQ(hitsOf(1), 2u);
}

TEST_F(BreakpointTableTest, UnknownIdsAreNotErrors) {
  table.add(BreakpointKind::execute, 0, 0, "");
  EXPECT_FALSE(table.update(2, true, std::nullopt).has_value());
  EXPECT_FALSE(table.update(0, true, "(").has_value());
  EXPECT_FALSE(table.remove(2));
  EXPECT_TRUE(table.remove(1));
  EXPECT_FALSE(table.remove(1));
}

TEST_F(BreakpointTableTest, RemoveKeepsTheOrderOfTheRest) {
  for (int i = 0; i < 4; ++i) table.add(BreakpointKind::write, 0, 0xFF, "");
  EXPECT_TRUE(table.remove(2));
  std::vector<std::uint32_t> ids;
  for (const Breakpoint& entry : table.list()) ids.push_back(entry.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 3, 4}));
  EXPECT_EQ(table.enabledAccess(), 3u);
}

TEST_F(BreakpointTableTest, APendingHitMutesAccessAndEventChecks) {
  table.add(BreakpointKind::read, 0x10, 0x10, "");
  table.add(BreakpointKind::write, 0x10, 0x10, "");
  table.add(BreakpointKind::irq, 0, 0, "");
  table.add(BreakpointKind::execute, 0x10, 0x10, "");
  table.onAccess(kAccessRead, 0x10, 1);
  ASSERT_TRUE(table.hitPending());
  table.onAccess(kAccessRead, 0x10, 2);
  table.onAccess(kAccessWrite, 0x10, 3);
  EXPECT_FALSE(table.checkEvent(BreakpointKind::irq, 0x10));
  EXPECT_EQ(hitsOf(1), 1u);
  EXPECT_EQ(hitsOf(2), 0u);
  EXPECT_EQ(hitsOf(3), 0u);
  // Execute checks still run and replace the record.
  EXPECT_TRUE(table.checkExecute(0x10));
  EXPECT_EQ(expectHit().id, 4u);
  table.onAccess(kAccessWrite, 0x10, 3);
  EXPECT_EQ(expectHit(), (BreakpointHit{2, BreakpointKind::write, 0x10, 3, true}));
}

TEST_F(BreakpointTableTest, TakingTwiceGivesTheSameRecordNoLongerPresent) {
  table.add(BreakpointKind::read, 0x10, 0x10, "");
  EXPECT_FALSE(table.takeHit().present);
  table.onAccess(kAccessRead, 0x10, 0x42);
  const BreakpointHit first = table.takeHit();
  const BreakpointHit second = table.takeHit();
  EXPECT_TRUE(first.present);
  EXPECT_FALSE(second.present);
  EXPECT_EQ(second, (BreakpointHit{1, BreakpointKind::read, 0x10, 0x42, false}));
  table.onAccess(kAccessRead, 0x10, 0x43);
  table.clearPendingHit();
  EXPECT_FALSE(table.takeHit().present);
}

TEST_F(BreakpointTableTest, ListReturnsEveryFieldInCreationOrder) {
  table.add(BreakpointKind::write, 0x2000, 0x3FFF, "value == 1");
  table.add(BreakpointKind::brk, 0, 0, "");
  table.onAccess(kAccessWrite, 0x2000, 1);
  table.update(2, false, std::nullopt);
  EXPECT_EQ(table.list(), (std::vector<Breakpoint>{
                              {1, BreakpointKind::write, 0x2000, 0x3FFF, 1, true, "value == 1"},
                              {2, BreakpointKind::brk, 0, 0, 0, false, ""}}));
}

TEST_F(BreakpointTableTest, ChecksWithConditionsAllocateNothing) {
  table.add(BreakpointKind::read, 0x0000, 0xFFFF, "value == $FF && [address] != 0");
  table.add(BreakpointKind::write, 0x2000, 0x3FFF, "{address} == 1");
  table.add(BreakpointKind::execute, 0x8000, 0xFFFF, "a == 7 && x / y > 1");
  table.add(BreakpointKind::nmi, 0, 0, "frame % 0");
  machine.peeks.reserve(16);
  const std::uint64_t before = testsupport::allocationCount();
  for (int i = 0; i < 100000; ++i) {
    const auto address = static_cast<std::uint16_t>(i);
    table.onAccess(kAccessRead, address, static_cast<std::uint8_t>(i & 0x7F));
    table.onAccess(kAccessWrite, address, 0);
    table.checkExecute(address);
    table.checkEvent(BreakpointKind::nmi, address);
    machine.peeks.clear();
  }
  EXPECT_EQ(testsupport::allocationCount() - before, 0u) << "allocations during the checks";
  EXPECT_FALSE(table.hitPending());
}

}  // namespace
}  // namespace velbra::logic::machine_debug
