// What one frame or chunk does: events in order, pictures (black at start-up), sound, errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "runtime_rig.hpp"

namespace velbra::runtimetest {
namespace {

using contracts::runtime::RunOutcome;
using contracts::runtime::RunQuota;
using shared::CoreError;

std::vector<std::string> describe(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& event : events) {
    std::string text = event.name;
    if (event.name == "runtime.stateChanged")
      text += " " + event.payload["reason"].get<std::string>();
    if (event.name == "runtime.runFinished")
      text += " " + event.payload["stopped"].get<std::string>();
    out.push_back(text);
  }
  return out;
}

// The run's future completes inside the frame that ends it; a job afterwards waits for the
// rest of that frame, so every event of it has been published.
RunOutcome finish(RuntimeRig& rig, std::shared_future<RunOutcome> run) {
  RunOutcome outcome = run.get();
  rig.runtime->runOnSimulation([] {});
  return outcome;
}

RunOutcome runFrames(RuntimeRig& rig, std::int64_t frames) {
  return finish(rig, rig.runtime->startRun({RunQuota::kFrames, frames}));
}

TEST(FrameStep, FrameEventsComeEveryIntervalFramesAfterPowerOn) {
  struct Case {
    std::uint32_t interval;
    std::vector<std::uint64_t> frames;
  };
  for (const Case& c : {Case{60, {60, 120}}, Case{0, {}}, Case{50, {50, 100}}}) {
    RuntimeRig rig;
    rig.runtime->setFrameEvents(c.interval);
    rig.boot();
    runFrames(rig, 130);
    std::vector<std::uint64_t> seen;
    for (const Event& event : rig.events->named("runtime.frame")) {
      seen.push_back(event.payload["frame"].get<std::uint64_t>());
      const auto frame = seen.back();
      EXPECT_EQ(event.payload["cycles"], frame * FakeMachine::kCyclesPerFrame);
      EXPECT_EQ(event.payload["pc"], 0x8000 + frame);
    }
    EXPECT_EQ(seen, c.frames) << "interval " << c.interval;
  }
}

TEST(FrameStep, ABoundedRunOfThreeFramesEndsCompletedAndPaused) {
  RuntimeRig rig;
  rig.boot();
  rig.events->clear();
  const RunOutcome outcome = runFrames(rig, 3);
  EXPECT_EQ(outcome, (RunOutcome{3, 3 * FakeMachine::kCyclesPerFrame, std::nullopt, "completed"}));
  EXPECT_EQ(describe(rig.events->events()),
            (std::vector<std::string>{"runtime.stateChanged run", "runtime.runFinished completed",
                                      "runtime.stateChanged runEnded"}));
  const auto last = rig.events->named("runtime.stateChanged").back().payload;
  EXPECT_EQ(last["mode"], "paused");
  EXPECT_EQ(last["power"], "on");
  EXPECT_EQ(rig.runtime->state().frame, 3u);
  EXPECT_EQ(rig.frames->frames().size(), 3u);
}

TEST(FrameStep, ABreakpointEndsTheRunThenReportsTheHitThenTheStateInThatOrder) {
  RuntimeRig rig;
  rig.factory->prepare = [](FakeMachine& machine) { machine.breakAtFrame = 3; };
  rig.boot();
  rig.events->clear();
  const RunOutcome outcome = runFrames(rig, 10);
  EXPECT_EQ(outcome.stopped, "breakpoint");
  EXPECT_EQ(outcome.frames, 2u);
  EXPECT_EQ(describe(rig.events->events()),
            (std::vector<std::string>{"runtime.stateChanged run", "runtime.runFinished breakpoint",
                                      "runtime.breakpointHit", "runtime.stateChanged breakpoint"}));
  const auto hit = rig.events->named("runtime.breakpointHit").at(0).payload;
  EXPECT_EQ(hit, (nlohmann::json{{"id", 7},
                                 {"kind", "execute"},
                                 {"address", 0x8123},
                                 {"pc", 0x8002},
                                 {"a", 0x11},
                                 {"x", 0},
                                 {"y", 0},
                                 {"sp", 0},
                                 {"status", 0x24}}));
  EXPECT_EQ(rig.events->named("runtime.stateChanged").back().payload["mode"], "paused");
  // The interrupted frame is neither counted nor shown.
  EXPECT_EQ(rig.runtime->state().frame, 2u);
  EXPECT_EQ(rig.frames->frames().size(), 2u);
}

TEST(FrameStep, TwelveStartupFramesAreDeliveredBlackWhileCaptureShowsTheRealPicture) {
  for (const bool hide : {true, false}) {
    RuntimeRig rig;
    rig.runtime->setHideStartupFrames(hide);
    rig.boot();
    runFrames(rig, 5);
    const auto captured = rig.runtime->captureFrame();
    EXPECT_EQ(captured.width, FakeMachine::kWidth);
    EXPECT_EQ(captured.pixels, std::vector<std::uint32_t>(8, 5u));
    runFrames(rig, 15);

    const auto frames = rig.frames->frames();
    ASSERT_EQ(frames.size(), 20u);
    std::size_t black = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].frame, i + 1);
      const bool isBlack = std::all_of(frames[i].pixels.begin(), frames[i].pixels.end(),
                                       [](std::uint32_t p) { return p == 0xFF000000u; });
      if (isBlack) {
        ++black;
        EXPECT_LT(i, 12u);
      } else {
        EXPECT_EQ(frames[i].pixels,
                  std::vector<std::uint32_t>(8, static_cast<std::uint32_t>(i + 1)));
      }
    }
    EXPECT_EQ(black, hide ? 12u : 0u);
  }
}

TEST(FrameStep, CaptureBeforeTheFirstFrameIsEmpty) {
  RuntimeRig rig;
  EXPECT_EQ(rig.runtime->captureFrame().width, 0u);
  rig.boot();
  const auto image = rig.runtime->captureFrame();
  EXPECT_EQ(image.width, 0u);
  EXPECT_EQ(image.height, 0u);
  EXPECT_TRUE(image.pixels.empty());
}

TEST(FrameStep, ACycleRunProceedsInChunksOfTwentyThousandUntilTheQuotaIsUsed) {
  RuntimeRig rig;
  rig.boot();
  const RunOutcome outcome = finish(rig, rig.runtime->startRun({RunQuota::kCycles, 100000}));
  EXPECT_EQ(outcome.stopped, "completed");
  EXPECT_GE(outcome.cycles, 100000u);
  EXPECT_LT(outcome.cycles, 100000u + 3 * 5);  // whole instructions, a little over per chunk
  ASSERT_TRUE(outcome.instructions.has_value());
  EXPECT_EQ(outcome.frames, outcome.cycles / FakeMachine::kCyclesPerFrame);
  const auto counts = rig.onSim([&] { return rig.factory->last->fakeDebugger().stepCounts; });
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{20000, 20000, 20000, 20000, 19996}));
  EXPECT_TRUE(rig.onSim([&] { return rig.factory->last->fakeDebugger().stepBreakpointsSeen; }));
  EXPECT_EQ(rig.runtime->state().mode, "paused");
}

TEST(FrameStep, ChunkedRunsNeedADebugger) {
  RuntimeRig rig;
  rig.factory->withDebugger = false;
  rig.boot();
  try {
    rig.runtime->startRun({RunQuota::kInstructions, 10});
    FAIL();
  } catch (const CoreError& error) {
    EXPECT_EQ(error.code(), "runtime.debugUnsupported");
  }
  EXPECT_EQ(runFrames(rig, 2).stopped, "completed");
}

TEST(FrameStep, AFailureInsideAFramePausesTheMachineAndIsReportedOnce) {
  struct Case {
    bool coreError;
    const char* module;
    const char* code;
    const char* message;
    const char* logged;
  };
  for (const Case& c :
       {Case{true, "hardware", "hardware.cpuJam", "处理器卡死", "处理器卡死"},
        Case{false, "runtime", "core.internal", "模拟器内部错误，详情已写入日志", "vector::at"}}) {
    RuntimeRig rig;
    const bool coreError = c.coreError;
    rig.factory->prepare = [coreError](FakeMachine& machine) {
      machine.failAtFrame = 4;
      machine.failWithCoreError = coreError;
    };
    rig.boot();
    rig.events->clear();
    const RunOutcome outcome = runFrames(rig, 10);
    EXPECT_EQ(outcome.stopped, "error");
    EXPECT_EQ(describe(rig.events->events()),
              (std::vector<std::string>{"runtime.stateChanged run", "runtime.runFinished error",
                                        "runtime.error", "runtime.stateChanged error"}));
    EXPECT_EQ(rig.events->named("runtime.error").at(0).payload,
              (nlohmann::json{{"module", c.module}, {"code", c.code}, {"message", c.message}}));
    EXPECT_EQ(rig.runtime->state().mode, "paused");
    const auto log = rig.errors->entries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().message, c.logged);
    EXPECT_EQ(log.front().context, (nlohmann::json{{"frame", 3}}));
    // The loop goes on: the machine runs again when asked.
    EXPECT_EQ(runFrames(rig, 2).stopped, "completed");
  }
}

TEST(FrameStep, SoundIsFedOnlyAtExactlyOneHundredPercent) {
  struct Case {
    std::int64_t percent;
    bool max;
    bool fed;
  };
  for (const Case& c : {Case{100, false, true}, Case{200, false, false}, Case{100, true, false},
                        Case{50, false, false}}) {
    RuntimeRig rig(RigOptions{.audio = true});
    rig.runtime->setSpeed({c.percent, c.max});
    Latch done;
    rig.factory->prepare = [&](FakeMachine& machine) {
      machine.samplesPerFrame = 800;
      RuntimeRig::openAt(machine, 5, done);
    };
    rig.boot(true, true);
    done.wait();
    rig.runtime->pause();
    const auto written = rig.onSim([&] { return rig.audio->written; });
    const auto running = rig.onSim([&] { return rig.audio->runningCalls; });
    if (c.fed) {
      EXPECT_GE(written, 5u * 800u) << c.percent;
      EXPECT_EQ(running, (std::vector<bool>{true, false})) << c.percent;
    } else {
      EXPECT_EQ(written, 0u) << c.percent;
      EXPECT_TRUE(running.empty()) << c.percent;
    }
  }
}

// Holes the sound device found reach the error log, at most one entry in 600 frames, each with
// the count since the last, how many of those the server made and when each began; none while
// there were no new holes.
TEST(FrameStep, SoundUnderrunsAreLoggedWithTheirCountAtMostOnceIn600Frames) {
  RuntimeRig rig(RigOptions{.audio = true});
  Latch done;
  FakeAudio* audio = rig.audio.get();
  rig.factory->prepare = [&](FakeMachine& machine) {
    machine.samplesPerFrame = 800;
    machine.onFrame = [&done, audio](std::uint64_t frame) {
      if (frame == 100) audio->underruns = 2;
      if (frame == 700) {
        audio->underruns = 5;
        audio->deviceHoles = 2;
        audio->holeServerFrom = 3;
      }
      if (frame == 1900) done.open();
    };
  };
  rig.boot(true, true);
  done.wait();
  rig.runtime->pause();
  std::vector<std::array<std::uint64_t, 3>> logged;  // (new holes, the server's, total)
  std::vector<std::string> times;                    // each entry's holes, "ms server"
  for (const auto& e : rig.errors->entries()) {
    if (e.code != "output.underrun") continue;
    EXPECT_EQ(e.module, "output");
    logged.push_back({e.context["underruns"].get<std::uint64_t>(),
                      e.context["serverHoles"].get<std::uint64_t>(),
                      e.context["totalUnderruns"].get<std::uint64_t>()});
    std::string line;
    for (const auto& hole : e.context["holes"])
      line += std::to_string(hole["atMs"].get<double>()).substr(0, 3) +
              (hole["server"].get<bool>() ? "s " : " ");
    times.push_back(line);
  }
  EXPECT_EQ(logged, (std::vector<std::array<std::uint64_t, 3>>{{2, 0, 2}, {3, 2, 5}}));
  EXPECT_EQ(times, (std::vector<std::string>{"1.0 2.0 ", "3.0 4.0s 5.0s "}));
}

TEST(FrameStep, AChangeOfPadOccupantsIsPublishedAsInputChanged) {
  RuntimeRig rig;
  rig.factory->prepare = [](FakeMachine& machine) {
    machine.onFrame = [&machine](std::uint64_t frame) {
      if (frame == 2) machine.occupants = {{1, 1}};
    };
  };
  rig.boot();
  rig.events->clear();
  runFrames(rig, 4);
  EXPECT_EQ(
      describe(rig.events->events()),
      (std::vector<std::string>{"runtime.stateChanged run", "runtime.stateChanged inputChanged",
                                "runtime.runFinished completed", "runtime.stateChanged runEnded"}));
  const auto status = rig.runtime->state();
  ASSERT_EQ(status.padOccupants.size(), 1u);
  EXPECT_EQ(status.padOccupants[0], (contracts::runtime::PadOccupant{1, "mouse"}));
}

TEST(FrameStep, ThePointerFlagTravelsWithEachFrame) {
  // A mouse machine whose pointer sprite (sprite 5) follows the host mouse, then leaves the
  // screen: the frames after that carry the flag.
  RuntimeRig rig;
  rig.factory->prepare = [](FakeMachine& machine) {
    machine.mouse = true;
    machine.fakeDebugger().oam.fill(0xF0);  // every sprite off screen
    machine.fakeDebugger().oam[5 * 4] = 100;
    machine.fakeDebugger().oam[5 * 4 + 3] = 50;
  };
  rig.boot();
  runFrames(rig, 1);
  for (int i = 0; i < 3; ++i) {
    rig.runtime->sendInput(
        contracts::hardware::MouseInput{contracts::hardware::MouseInput::kMove, 0, 0, 10, 0, 0, 0});
  }
  rig.runtime->runOnSimulation([&] { rig.factory->last->fakeDebugger().oam[5 * 4 + 3] = 80; });
  runFrames(rig, 11);  // ten still frames close the window: sprite 5 is locked
  rig.runtime->runOnSimulation([&] { rig.factory->last->fakeDebugger().oam[5 * 4] = 240; });
  runFrames(rig, 1);
  const auto frames = rig.frames->frames();
  ASSERT_EQ(frames.size(), 13u);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_FALSE(frames[i].pointerMissing) << i;
  EXPECT_TRUE(frames[12].pointerMissing);
}

}  // namespace
}  // namespace velbra::runtimetest
