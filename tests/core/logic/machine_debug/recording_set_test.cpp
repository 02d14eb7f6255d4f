// Recordings: line formats, capacity (truncate or ring), absolute line numbers, the limit of
// eight, and which hooks each kind listens to.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/hardware/bus.hpp"
#include "logic/machine_debug/recording_set.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::machine_debug {
namespace {

using contracts::hardware::CpuRegisters;
using contracts::hardware::kAccessRead;
using contracts::hardware::kAccessWrite;
using contracts::hardware::RecorderKind;
using contracts::hardware::RecorderSlice;
using contracts::hardware::RecorderSpec;
using contracts::hardware::RecordingContent;
using Lines = std::vector<std::string>;

RecorderSpec spec(RecorderKind kind, std::uint32_t maxLines = 100000, bool ring = false) {
  RecorderSpec s;
  s.kind = kind;
  s.maxLines = maxLines;
  s.ring = ring;
  return s;
}

class RecordingSetTest : public ::testing::Test {
 protected:
  RecordingSetTest() : set([this](std::uint16_t address) { return memory[address]; }) {}

  // Writes an instruction's bytes at an address.
  void place(std::uint16_t address, std::vector<std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) memory[address++] = byte;
  }

  static CpuRegisters at(std::uint16_t pc, std::uint64_t cycles = 7) {
    return CpuRegisters{pc, 0x00, 0x00, 0x00, 0xFD, 0x24, cycles};
  }

  Lines linesOf(std::uint32_t id) { return set.read(id, 0, 1000000).lines; }

  void expectError(const std::function<void()>& action, const std::string& code,
                   const std::string& message) {
    try {
      action();
      ADD_FAILURE() << "no error, expected " << message;
    } catch (const shared::CoreError& error) {
      EXPECT_EQ(error.code(), code);
      EXPECT_EQ(std::string(error.what()), message);
    }
  }

  std::array<std::uint8_t, 0x10000> memory{};
  RecordingSet set;
};

TEST_F(RecordingSetTest, InstructionLinePadsBytesMarkAndText) {
  const std::uint32_t id = set.start(spec(RecorderKind::instruction));
  place(0xC000, {0xA9, 0x42});        // LDA #$42
  place(0xC002, {0xAD, 0x80, 0x01});  // LDA $0180
  place(0xC005, {0x04, 0x10});        // unofficial NOP $10
  place(0xC007, {0xEA});              // NOP
  memory[0x0180] = 0x33;
  memory[0x0010] = 0x5C;
  set.onInstruction(at(0xC000));
  set.onInstruction(CpuRegisters{0xC002, 0x42, 0x01, 0x02, 0xFB, 0xE7, 123456789012ull});
  set.onInstruction(at(0xC005, 11));
  set.onInstruction(at(0xC007, 14));
  EXPECT_EQ(linesOf(id),
            (Lines{
                "C000  A9 42     LDA #$42                        A:00 X:00 Y:00 P:24 SP:FD CYC:7",
                "C002  AD 80 01  LDA $0180 = 33                  A:42 X:01 Y:02 P:E7 SP:FB "
                "CYC:123456789012",
                "C005  04 10    *NOP $10 = 5C                    A:00 X:00 Y:00 P:24 SP:FD CYC:11",
                "C007  EA        NOP                             A:00 X:00 Y:00 P:24 SP:FD CYC:14",
            }));
}

TEST_F(RecordingSetTest, FullRecordingRefusesLinesAndSaysSo) {
  const std::uint32_t id = set.start(spec(RecorderKind::instruction, 2));
  place(0x8000, {0xEA, 0xEA, 0xEA, 0xEA});
  for (std::uint16_t pc = 0x8000; pc < 0x8004; ++pc) set.onInstruction(at(pc));
  const RecorderSlice slice = set.read(id, 0, 10);
  EXPECT_EQ(slice.first, 0u);
  EXPECT_EQ(slice.total, 2u);
  EXPECT_EQ(slice.oldest, 0u);
  EXPECT_TRUE(slice.truncated);
  ASSERT_EQ(slice.lines.size(), 2u);
  EXPECT_EQ(slice.lines[0].substr(0, 4), "8000");
  EXPECT_EQ(slice.lines[1].substr(0, 4), "8001");
}

TEST_F(RecordingSetTest, RingDropsTheOldestAndKeepsAbsoluteNumbers) {
  const std::uint32_t id = set.start(spec(RecorderKind::irq, 2, true));
  for (std::uint16_t i = 0; i < 5; ++i) set.onInterrupt(0, i, 0xE000, i);
  const RecorderSlice all = set.read(id, 0, 10);
  EXPECT_EQ(all.first, 3u);
  EXPECT_EQ(all.total, 5u);
  EXPECT_EQ(all.oldest, 3u);
  EXPECT_FALSE(all.truncated);
  EXPECT_EQ(all.lines,
            (Lines{"IRQ  return:0003 handler:E000 CYC:3", "IRQ  return:0004 handler:E000 CYC:4"}));
  const RecorderSlice last = set.read(id, 4, 10);
  EXPECT_EQ(last.first, 4u);
  EXPECT_EQ(last.lines, (Lines{"IRQ  return:0004 handler:E000 CYC:4"}));
  const RecorderSlice past = set.read(id, 99, 10);
  EXPECT_EQ(past.first, 5u);
  EXPECT_TRUE(past.lines.empty());
  const RecorderSlice one = set.read(id, 0, 1);
  EXPECT_EQ(one.first, 3u);
  EXPECT_EQ(one.lines.size(), 1u);
  EXPECT_TRUE(set.read(id, 3, 0).lines.empty());

  const RecordingContent content = set.stop(id);
  EXPECT_EQ(content.lines, all.lines);
  EXPECT_EQ(content.dropped, 3u);
  EXPECT_FALSE(content.truncated);
}

TEST_F(RecordingSetTest, ARingOfNoLinesCountsEveryLineAsDropped) {
  const std::uint32_t id = set.start(spec(RecorderKind::irq, 0, true));
  for (int i = 0; i < 3; ++i) set.onInterrupt(1, 0x8000, 0x9000, 0);
  const RecorderSlice slice = set.read(id, 0, 10);
  EXPECT_EQ(slice.total, 3u);
  EXPECT_EQ(slice.oldest, 3u);
  EXPECT_TRUE(slice.lines.empty());
  const std::uint32_t refusing = set.start(spec(RecorderKind::irq, 0, false));
  set.onInterrupt(1, 0x8000, 0x9000, 0);
  EXPECT_TRUE(set.read(refusing, 0, 10).truncated);
  EXPECT_EQ(set.read(refusing, 0, 10).total, 0u);
}

TEST_F(RecordingSetTest, UniqueTraceRecordsEachAddressOnce) {
  RecorderSpec unique = spec(RecorderKind::instruction, 3);
  unique.unique = true;
  const std::uint32_t id = set.start(unique);
  const std::uint32_t plain = set.start(spec(RecorderKind::instruction));
  place(0x8000, {0xCA, 0xD0, 0xFD, 0xEA, 0xEA});  // DEX; BNE $8000; NOP; NOP
  for (int pass = 0; pass < 3; ++pass) {
    set.onInstruction(at(0x8000));
    set.onInstruction(at(0x8001));
  }
  set.onInstruction(at(0x8003));
  set.onInstruction(at(0x8004));  // refused as full, but marked
  std::vector<std::string> starts;
  for (const std::string& line : linesOf(id)) starts.push_back(line.substr(0, 4));
  EXPECT_EQ(starts, (Lines{"8000", "8001", "8003"}));
  EXPECT_TRUE(set.read(id, 0, 10).truncated);
  EXPECT_EQ(linesOf(plain).size(), 8u);
}

TEST_F(RecordingSetTest, CallLogPrintsRegistersStackAndRanges) {
  RecorderSpec calls = spec(RecorderKind::callLog);
  calls.address = 0x8123;
  calls.stackBytes = 3;
  calls.ranges = {{0x0010, 2}, {0xFFFF, 2}, {0x0300, 0}};
  const std::uint32_t id = set.start(calls);
  memory[0x01FF] = 0xA1;
  memory[0x0100] = 0xB2;
  memory[0x0101] = 0xC3;
  memory[0x0010] = 0x01;
  memory[0x0011] = 0x02;
  memory[0xFFFF] = 0xEE;
  memory[0x0000] = 0x77;
  set.onInstruction(CpuRegisters{0x8122, 1, 2, 3, 0xFE, 0x24, 99});
  set.onInstruction(CpuRegisters{0x8123, 1, 2, 3, 0xFE, 0x24, 100});
  EXPECT_EQ(linesOf(id), (Lines{"8123  A:01 X:02 Y:03 P:24 SP:FE CYC:100 | STACK A1 B2 C3 | "
                                "0010: 01 02 | FFFF: EE 77 | 0300:"}));
}

TEST_F(RecordingSetTest, CallLogWithoutStackOrRangesIsTheRegisterPart) {
  RecorderSpec calls = spec(RecorderKind::callLog);
  calls.address = 0x8000;
  const std::uint32_t id = set.start(calls);
  set.onInstruction(CpuRegisters{0x8000, 0xFF, 0x10, 0x20, 0x00, 0xA5, 0});
  EXPECT_EQ(linesOf(id), (Lines{"8000  A:FF X:10 Y:20 P:A5 SP:00 CYC:0"}));
}

TEST_F(RecordingSetTest, CallLogSkipConditionsSuppressLines) {
  RecorderSpec calls = spec(RecorderKind::callLog);
  calls.address = 0x8000;
  calls.skip = {{0x0010, 0x00}, {0x0011, 0x05}};
  const std::uint32_t id = set.start(calls);
  set.onInstruction(at(0x8000));
  memory[0x0010] = 1;
  memory[0x0011] = 5;
  set.onInstruction(at(0x8000));
  EXPECT_TRUE(linesOf(id).empty());
  memory[0x0011] = 6;
  set.onInstruction(at(0x8000));
  EXPECT_EQ(linesOf(id).size(), 1u);
}

TEST_F(RecordingSetTest, IoRecordsRegisterAccessesAndCartridgeWrites) {
  const std::uint32_t id = set.start(spec(RecorderKind::io));
  set.onInstruction(at(0xC123, 4242));
  struct Access {
    std::int32_t kind;
    std::uint16_t address;
  };
  const Access accesses[] = {
      {kAccessRead, 0x1FFF}, {kAccessWrite, 0x1FFF}, {kAccessRead, 0x2000}, {kAccessWrite, 0x4016},
      {kAccessRead, 0x4016}, {kAccessRead, 0x5FFF},  {kAccessRead, 0x6000}, {kAccessWrite, 0x7FFF},
      {kAccessRead, 0x8000}, {kAccessWrite, 0x8000}, {kAccessRead, 0xFFFF}, {kAccessWrite, 0xFFFF},
  };
  for (const Access& access : accesses) set.onAccess(access.kind, access.address, 0x5A);
  EXPECT_EQ(linesOf(id), (Lines{
                             "R $2000 = 5A  PC:C123 CYC:4242",
                             "W $4016 = 5A  PC:C123 CYC:4242",
                             "R $4016 = 5A  PC:C123 CYC:4242",
                             "R $5FFF = 5A  PC:C123 CYC:4242",
                             "W $8000 = 5A  PC:C123 CYC:4242",
                             "W $FFFF = 5A  PC:C123 CYC:4242",
                         }));
}

TEST_F(RecordingSetTest, InterruptLinesNameTheirKind) {
  const std::uint32_t id = set.start(spec(RecorderKind::irq));
  set.onInterrupt(0, 0xC010, 0xE000, 100);
  set.onInterrupt(1, 0x8000, 0xD123, 200);
  set.onInterrupt(2, 0xC012, 0xE000, 18446744073709551615ull);
  EXPECT_EQ(linesOf(id), (Lines{
                             "IRQ  return:C010 handler:E000 CYC:100",
                             "NMI  return:8000 handler:D123 CYC:200",
                             "BRK  return:C012 handler:E000 CYC:18446744073709551615",
                         }));
}

TEST_F(RecordingSetTest, EachKindListensOnlyToItsHooks) {
  const std::uint32_t trace = set.start(spec(RecorderKind::instruction));
  const std::uint32_t io = set.start(spec(RecorderKind::io));
  const std::uint32_t irq = set.start(spec(RecorderKind::irq));
  RecorderSpec calls = spec(RecorderKind::callLog);
  calls.address = 0x8000;
  const std::uint32_t callLog = set.start(calls);
  set.onInstruction(at(0x8000));
  set.onAccess(kAccessWrite, 0x2000, 1);
  set.onInterrupt(0, 0x8000, 0x9000, 0);
  EXPECT_EQ(linesOf(trace).size(), 1u);
  EXPECT_EQ(linesOf(io).size(), 1u);
  EXPECT_EQ(linesOf(irq).size(), 1u);
  EXPECT_EQ(linesOf(callLog).size(), 1u);
}

TEST_F(RecordingSetTest, FlagsFollowWhatIsRunning) {
  EXPECT_FALSE(set.wantsInstructions());
  const std::uint32_t irq = set.start(spec(RecorderKind::irq));
  EXPECT_FALSE(set.wantsInstructions());
  EXPECT_TRUE(set.hasIrqRecording());
  const std::uint32_t io = set.start(spec(RecorderKind::io));
  EXPECT_TRUE(set.wantsInstructions());
  EXPECT_TRUE(set.hasIoRecording());
  set.stop(io);
  EXPECT_FALSE(set.wantsInstructions());
  EXPECT_FALSE(set.hasIoRecording());
  set.start(spec(RecorderKind::callLog));
  EXPECT_TRUE(set.wantsInstructions());
  set.stop(irq);
  EXPECT_FALSE(set.hasIrqRecording());
}

TEST_F(RecordingSetTest, NinthRecordingFailsAndIdsAreNeverReused) {
  for (std::uint32_t expected = 1; expected <= 8; ++expected) {
    EXPECT_EQ(set.start(spec(RecorderKind::irq)), expected);
  }
  expectError([&] { set.start(spec(RecorderKind::io)); }, "hardware.recorderLimit",
              "同时进行的记录最多 8 项");
  set.stop(3);
  EXPECT_EQ(set.start(spec(RecorderKind::io)), 9u);
  expectError([&] { set.start(spec(RecorderKind::io)); }, "hardware.recorderLimit",
              "同时进行的记录最多 8 项");
}

TEST_F(RecordingSetTest, UnknownIdsFailToReadAndStop) {
  const std::uint32_t id = set.start(spec(RecorderKind::irq));
  set.onInterrupt(0, 1, 2, 3);
  const RecordingContent content = set.stop(id);
  EXPECT_EQ(content.lines, (Lines{"IRQ  return:0001 handler:0002 CYC:3"}));
  expectError([&] { set.read(id, 0, 10); }, "hardware.noRecorder", "没有编号为 1 的记录");
  expectError([&] { set.stop(id); }, "hardware.noRecorder", "没有编号为 1 的记录");
  expectError([&] { set.read(77, 0, 10); }, "hardware.noRecorder", "没有编号为 77 的记录");
}

}  // namespace
}  // namespace velbra::logic::machine_debug
