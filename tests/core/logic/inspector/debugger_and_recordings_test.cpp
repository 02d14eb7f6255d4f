// Breakpoints, profiler, event log, recordings and the code/data log through the inspector, on
// the real FC with the rig's cartridge, its files in a fresh folder.

#include <gtest/gtest.h>

#include <thread>

#include "failure_text.hpp"
#include "inspector_rig.hpp"

namespace velbra::inspectortest {
namespace {

using testsupport::failureOf;

// LDA $9000; LDA $6000; JMP $8006 (the JMP loops on itself).
const std::vector<std::uint8_t> kReader = {0xAD, 0x00, 0x90, 0xAD, 0x00, 0x60, 0x4C, 0x06, 0x80};

TEST(InspectorBreakpoints, MissingIdsBadConditionsAndClearing) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  EXPECT_EQ(in.clearBreakpoints(), 0u);
  const auto added = in.addBreakpoint(hw::BreakpointKind::read, 0x1000, 0x1000, "");
  EXPECT_EQ(added.id, 1u);
  EXPECT_EQ(failureOf([&] { in.removeBreakpoint(99); }),
            "inspector.noBreakpoint 没有编号为 99 的断点");
  EXPECT_EQ(failureOf([&] { in.updateBreakpoint(42, false, std::nullopt); }),
            "inspector.noBreakpoint 没有编号为 42 的断点");
  EXPECT_EQ(failureOf([&] {
              in.addBreakpoint(hw::BreakpointKind::execute, 0x9000, 0x8000, "");
            }).substr(0, 27),
            "inspector.invalidBreakpoint");
  EXPECT_EQ(failureOf([&] { in.updateBreakpoint(1, false, std::string("a ==")); }).substr(0, 26),
            "inspector.invalidCondition");
  EXPECT_TRUE(in.listBreakpoints().at(0).enabled);  // the failed update changed nothing
  const auto updated = in.updateBreakpoint(1, false, std::string("a == 1"));
  EXPECT_FALSE(updated.enabled);
  EXPECT_EQ(updated.condition, "a == 1");
  in.addBreakpoint(hw::BreakpointKind::nmi, 0, 0, "");
  EXPECT_EQ(in.clearBreakpoints(), 2u);
  EXPECT_TRUE(in.listBreakpoints().empty());
}

TEST(InspectorProfilerAndEvents, NeverStartedStoppedAndAfterANewCartridge) {
  InspectorRig rig;
  rig.insert(prgWithProgram(kReader));
  auto& in = *rig.inspector;
  EXPECT_EQ(failureOf([&] { in.profile(); }), "inspector.noProfile 还没有开始过子程序统计");
  EXPECT_EQ(failureOf([&] { in.stopProfiler(); }), "inspector.noProfile 还没有开始过子程序统计");
  EXPECT_EQ(failureOf([&] { in.eventLog(std::nullopt, 10); }),
            "inspector.noEventLog 还没有开始过事件记录");
  EXPECT_EQ(failureOf([&] { in.stopEventLog(); }), "inspector.noEventLog 还没有开始过事件记录");

  in.startProfiler();
  EXPECT_TRUE(in.profile().active);
  in.startEventLog(100);
  rig.runtime->step(hw::StepUnit::instruction, 50);
  const auto stopped = in.stopProfiler();
  EXPECT_FALSE(stopped.active);
  EXPECT_GT(stopped.totalCycles, 0u);
  rig.runtime->step(hw::StepUnit::instruction, 50);
  EXPECT_EQ(in.stopProfiler(), stopped);
  in.stopEventLog();
  EXPECT_FALSE(in.eventLog(std::nullopt, 10).active);
  EXPECT_NO_THROW(in.stopEventLog());

  in.addBreakpoint(hw::BreakpointKind::brk, 0, 0, "");
  in.startCdl();
  rig.insert();
  EXPECT_EQ(failureOf([&] { in.profile(); }), "inspector.noProfile 还没有开始过子程序统计");
  EXPECT_EQ(failureOf([&] { in.eventLog(std::nullopt, 1); }),
            "inspector.noEventLog 还没有开始过事件记录");
  EXPECT_TRUE(in.listBreakpoints().empty());
  EXPECT_EQ(failureOf([&] { in.stopCdl(); }), "inspector.noCdl 还没有记录过代码与数据标记");
}

TEST(InspectorRecordings, DefaultNamesLinesAndEmptyFiles) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  hw::RecorderSpec trace;
  const std::uint32_t traceId = in.startRecording(trace, "");
  hw::RecorderSpec calls;
  calls.kind = hw::RecorderKind::callLog;
  calls.address = 0x7777;  // never executed: 0 lines
  const std::uint32_t callId = in.startRecording(calls, "");
  rig.runtime->step(hw::StepUnit::instruction, 7);

  const auto traced = in.stopRecording(traceId, false);
  EXPECT_EQ(fs::path(traced.file), rig.folder / ("trace-" + std::to_string(traceId) + ".txt"));
  EXPECT_EQ(traced.lines, 7u);
  EXPECT_FALSE(traced.truncated);
  const std::string text = InspectorRig::fileText(traced.file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  EXPECT_EQ(text.substr(0, 6), "8000  ");

  const auto logged = in.stopRecording(callId, true);
  EXPECT_EQ(fs::path(logged.file), rig.folder / ("calllog-" + std::to_string(callId) + ".txt"));
  EXPECT_EQ(logged.lines, 0u);
  ASSERT_TRUE(fs::exists(logged.file));
  EXPECT_EQ(fs::file_size(logged.file), 0u);

  const std::uint32_t named = in.startRecording(trace, "boot run.log");
  EXPECT_EQ(fs::path(in.stopRecording(named, false).file), rig.folder / "boot run.log");
}

TEST(InspectorRecordings, WrongKindUnknownIdsBadNamesAndAReplacedMachine) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  EXPECT_EQ(failureOf([&] { in.startRecording({}, "logs/trace.txt"); }).substr(0, 26),
            "inspector.invalidFileName ");
  hw::RecorderSpec calls;
  calls.kind = hw::RecorderKind::callLog;
  const std::uint32_t id = in.startRecording(calls, "");
  EXPECT_EQ(id, 1u);  // the refused start left nothing on the machine
  EXPECT_EQ(failureOf([&] { in.stopRecording(id, false); }),
            "inspector.noRecording 没有编号为 1 的跟踪");
  EXPECT_NO_THROW(in.readRecording(id, 0, 10));  // still running
  EXPECT_EQ(failureOf([&] { in.stopRecording(5, true); }),
            "inspector.noRecording 没有编号为 5 的调用记录");
  EXPECT_EQ(failureOf([&] { in.readRecording(5, 0, 1); }).substr(0, 22), "inspector.noRecording ");

  const std::uint32_t old = in.startRecording({}, "");
  rig.insert();
  EXPECT_EQ(failureOf([&] { in.stopRecording(old, false); }).substr(0, 22),
            "inspector.noRecording ");
  EXPECT_EQ(failureOf([&] { in.stopRecording(old, false); }),
            "inspector.noRecording 没有编号为 " + std::to_string(old) + " 的跟踪");
}

TEST(InspectorRecordings, OfTwoStopsAtOnceOneWritesAndTheOtherFindsNothing) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  for (int round = 0; round < 20; ++round) {
    const std::uint32_t id = in.startRecording({}, "");
    std::string failures[2];
    std::thread other([&] { failures[1] = failureOf([&] { in.stopRecording(id, false); }); });
    failures[0] = failureOf([&] { in.stopRecording(id, false); });
    other.join();
    const int succeeded = (failures[0].empty() ? 1 : 0) + (failures[1].empty() ? 1 : 0);
    ASSERT_EQ(succeeded, 1) << failures[0] << " / " << failures[1];
    EXPECT_EQ((failures[0] + failures[1]).substr(0, 22), "inspector.noRecording ");
  }
}

TEST(InspectorRecordings, ReadingOnFromTotalNeitherRepeatsNorSkips) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  hw::RecorderSpec ring;
  ring.maxLines = 10;
  ring.ring = true;
  const std::uint32_t id = in.startRecording(ring, "");
  rig.runtime->step(hw::StepUnit::instruction, 25);
  const auto slice = in.readRecording(id, 0, 4);
  EXPECT_EQ(slice.oldest, 15u);
  EXPECT_EQ(slice.first, 15u);
  EXPECT_EQ(slice.lines.size(), 4u);
  const auto next = in.readRecording(id, slice.first + slice.lines.size(), 100);
  EXPECT_EQ(next.first, 19u);
  EXPECT_EQ(next.total, 25u);
  EXPECT_EQ(next.lines.size(), 6u);
}

TEST(InspectorRecordings, AFailedWriteKeepsTheLinesForTheNextStop) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  const std::uint32_t id = in.startRecording({}, "kept.txt");
  rig.runtime->step(hw::StepUnit::instruction, 3);
  // A plain file where the folder should be: the write fails.
  { std::ofstream(rig.folder) << "x"; }
  EXPECT_EQ(failureOf([&] { in.stopRecording(id, false); }).substr(0, 21), "inspector.fileFailed ");
  // The recording has left the machine, but its lines are still held for a retry.
  EXPECT_EQ(failureOf([&] { in.readRecording(id, 0, 1); }).substr(0, 22), "inspector.noRecording ");
  EXPECT_EQ(failureOf([&] { in.stopRecording(id, true); }).substr(0, 22), "inspector.noRecording ");
  fs::remove(rig.folder);
  const auto report = in.stopRecording(id, false);
  EXPECT_EQ(report.lines, 3u);
  EXPECT_EQ(InspectorRig::fileText(report.file).substr(0, 6), "8000  ");
  EXPECT_EQ(failureOf([&] { in.stopRecording(id, false); }).substr(0, 22),
            "inspector.noRecording ");
}

TEST(InspectorCdl, MarksCountsAndTheSavedFile) {
  InspectorRig rig;
  rig.insert(prgWithProgram(kReader));
  auto& in = *rig.inspector;
  EXPECT_EQ(failureOf([&] { in.stopCdl(); }), "inspector.noCdl 还没有记录过代码与数据标记");
  EXPECT_EQ(failureOf([&] { in.saveCdl(""); }), "inspector.noCdl 还没有记录过代码与数据标记");
  EXPECT_EQ(in.startCdl().size, 32768u);
  EXPECT_EQ(failureOf([&] { in.startCdl(); }).substr(0, 20), "inspector.cdlActive ");
  rig.runtime->step(hw::StepUnit::instruction, 10);

  const auto saved = in.saveCdl("");
  EXPECT_EQ(fs::path(saved.file), rig.folder / "prg.cdl");
  EXPECT_EQ(saved.size, 32768u);
  EXPECT_EQ(saved.codeBytes, 9u);
  EXPECT_EQ(saved.dataBytes, 1u);  // $9000 only: the $6000 read falls in RAM
  const std::string marks = InspectorRig::fileText(saved.file);
  ASSERT_EQ(marks.size(), 32768u);
  EXPECT_EQ(marks[0x1000], 0x02);
  EXPECT_EQ(marks[0] & 0x01, 0x01);
  EXPECT_EQ(marks[6] & 0x05, 0x05);  // the JMP's own target
  EXPECT_EQ(failureOf([&] { in.startCdl(); }).substr(0, 20), "inspector.cdlActive ");  // still on

  const auto stopped = in.stopCdl();
  EXPECT_EQ(stopped.size, 32768u);
  EXPECT_EQ(stopped.codeBytes, 9u);
  EXPECT_EQ(in.stopCdl().codeBytes, 9u);

  InspectorRig bare;
  bare.bootBare();
  EXPECT_EQ(failureOf([&] { bare.inspector->startCdl(); }),
            "inspector.unsupported 卡带没有 PRG-ROM 存储区，无法做代码与数据标记");
}

}  // namespace
}  // namespace velbra::inspectortest
