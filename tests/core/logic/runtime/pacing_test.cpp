// Frame pacing against a simulated clock: the rate follows the speed, a large stall is
// dropped rather than caught up, a lag of up to five steps is run off.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime_rig.hpp"

namespace velbra::runtimetest {
namespace {

using logic::runtime::FramePacer;

// 64 frames per second gives a period of exactly 15,625,000 ns, so the arithmetic below is exact.
constexpr std::int64_t kPeriod = 15'625'000;

TEST(FramePacer, StepIsThePeriodTimesHundredOverSpeed) {
  struct Case {
    std::int64_t period, percent, step;
  };
  for (const Case& c :
       {Case{kPeriod, 100, kPeriod}, Case{kPeriod, 50, 2 * kPeriod},
        Case{kPeriod, 200, kPeriod / 2}, Case{10, 30, 33}, Case{0, 100, 0}, Case{kPeriod, 0, 0}}) {
    EXPECT_EQ(FramePacer::stepFor(c.period, c.percent), c.step) << c.period << " " << c.percent;
  }
  // A rate near zero saturates instead of overflowing.
  EXPECT_GT(FramePacer::stepFor(std::int64_t{1} << 62, 10), 0);
}

TEST(FramePacer, MoreThanFiveStepsBehindIsDroppedUpToFiveIsKept) {
  struct Case {
    std::int64_t lagSteps;
    bool waits;
    std::int64_t deadline;
  };
  const std::int64_t step = 100;
  for (const Case& c :
       {Case{0, true, 100}, Case{4, true, 100}, Case{5, true, 100}, Case{6, false, 700}}) {
    FramePacer pacer;
    pacer.restart(0);
    // The frame ran from 0 to now; the deadline moves to `step`, now is lagSteps behind it.
    const std::int64_t now = step + c.lagSteps * step;
    EXPECT_EQ(pacer.advance(step, now), c.waits) << c.lagSteps;
    EXPECT_EQ(pacer.deadline(), c.deadline) << c.lagSteps;
  }
}

struct Timeline {
  std::vector<std::int64_t> starts;  // simulated start time of every frame, in order
};

// Runs a fake 64 fps machine until `frames` frames have completed and returns their start times.
Timeline runPaced(RuntimeRig& rig, std::int64_t speed, std::uint64_t frames,
                  std::function<void(FakeMachine&, std::uint64_t)> duringFrame = {}) {
  auto timeline = std::make_shared<Timeline>();
  Latch done;
  rig.runtime->setSpeed({speed, false});
  auto clock = rig.clock;
  rig.factory->prepare = [&, timeline, clock, frames](FakeMachine& machine) {
    machine.fps = 64;
    machine.beforeFrame = [&machine, timeline, clock, duringFrame](std::uint64_t frame) {
      timeline->starts.push_back(clock->now());
      if (duringFrame) duringFrame(machine, frame);
    };
    machine.onFrame = [&done, frames](std::uint64_t frame) {
      if (frame == frames) done.open();
    };
  };
  rig.boot(true, true);
  done.wait();
  rig.runtime->pause();
  return rig.onSim([&] { return *timeline; });
}

class PacingRate : public testing::TestWithParam<std::int64_t> {};

TEST_P(PacingRate, FramesPerSecondFollowsTheSpeed) {
  const std::int64_t speed = GetParam();
  RuntimeRig rig;
  const double expected = 64.0 * static_cast<double>(speed) / 100.0 * 10.0;  // over 10 s
  const Timeline timeline = runPaced(rig, speed, static_cast<std::uint64_t>(expected) + 50);
  const std::int64_t first = timeline.starts.front();
  const std::int64_t tenSeconds = 10'000'000'000;
  std::size_t inWindow = 0;
  for (std::int64_t start : timeline.starts) inWindow += (start - first < tenSeconds) ? 1 : 0;
  EXPECT_LE(std::fabs(static_cast<double>(inWindow) - expected), expected * 0.01)
      << inWindow << " frames in 10 s at " << speed << " %";
  // Frames start exactly one step apart.
  const std::int64_t step = FramePacer::stepFor(kPeriod, speed);
  for (std::size_t i = 1; i < 20; ++i) {
    EXPECT_EQ(timeline.starts[i] - timeline.starts[i - 1], step) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, PacingRate, testing::Values(50, 100, 200));

TEST(Pacing, AStallIsDroppedBeyondFiveStepsAndRunOffUpToFive) {
  struct Case {
    std::int64_t lagSteps;
    std::size_t framesStartingAtOnce;  // the on-time frame plus the caught-up ones
  };
  for (const Case& c : {Case{6, 1}, Case{5, 6}, Case{2, 3}}) {
    RuntimeRig rig;
    constexpr std::uint64_t kStallFrame = 10;
    // The stalled frame takes one step of its own plus the lag.
    const Timeline timeline = runPaced(rig, 100, 40, [&](FakeMachine&, std::uint64_t frame) {
      if (frame == kStallFrame) rig.clock->advance((c.lagSteps + 1) * kPeriod);
    });
    const std::int64_t resumeAt = timeline.starts[kStallFrame - 1] + (c.lagSteps + 1) * kPeriod;
    std::size_t atOnce = 0;
    std::size_t i = kStallFrame;
    while (i < timeline.starts.size() && timeline.starts[i] == resumeAt) {
      ++atOnce;
      ++i;
    }
    EXPECT_EQ(atOnce, c.framesStartingAtOnce) << "lag " << c.lagSteps;
    // From then on the normal rate: one step apart, no burst.
    for (std::size_t j = i; j < i + 10 && j < timeline.starts.size(); ++j) {
      EXPECT_EQ(timeline.starts[j] - timeline.starts[j - 1], kPeriod) << "lag " << c.lagSteps;
    }
  }
}

TEST(Pacing, ZeroFpsMaxSpeedAndBoundedRunsNeverWait) {
  struct Case {
    const char* name;
    double fps;
    bool max;
    bool bounded;
  };
  for (const Case& c : {Case{"fps 0", 0.0, false, false}, Case{"max", -1.0, true, false},
                        Case{"bounded run", -1.0, false, true}}) {
    RuntimeRig rig(RigOptions{.framesPerSecond = c.fps});
    rig.runtime->setSpeed({100, c.max});
    Latch done;
    rig.factory->prepare = [&](FakeMachine& machine) { RuntimeRig::openAt(machine, 300, done); };
    rig.boot(true, !c.bounded);
    if (c.bounded) rig.runtime->startRun({0, 300});
    done.wait();
    rig.runtime->pause();
    EXPECT_EQ(rig.clock->waits.load(), 0) << c.name;
    EXPECT_EQ(rig.clock->now(), 1'000'000'000) << c.name;  // no simulated time passed
  }
}

TEST(Pacing, JobsAreServedWhileTheThreadWaitsForADeadline) {
  RuntimeRig rig(RigOptions{.fakeClock = false});
  Latch first;
  rig.factory->prepare = [&](FakeMachine& machine) {
    machine.fps = 0.01;  // 100 s per frame: the thread sits in its deadline wait
    RuntimeRig::openAt(machine, 1, first);
  };
  rig.boot(true, true);
  first.wait();
  // Each job is answered at once, not after the deadline.
  for (int i = 0; i < 20; ++i) rig.runtime->runOnSimulation([] {});
  EXPECT_EQ(rig.onSim([&] { return rig.factory->last->frames; }), 1u);
  rig.runtime->pause();
}

// A frame with sound runs in four parts a quarter period apart, its sound written after each:
// a key sent during a part reaches the machine before the next one. Another job waits for the
// frame's end (nothing but input runs inside a frame), and the frame's other parts then run at
// once, their sound still written part by part; the frames after it are paced as before.
TEST(Pacing, AFrameWithSoundRunsInQuarterPeriodPartsWithInputBetweenThem) {
  RuntimeRig rig(RigOptions{.audio = true});
  struct Seen {
    std::uint64_t frame;
    std::uint32_t part;
    std::int64_t at;
    std::size_t inputs;
  };
  std::vector<Seen> seen;  // simulation thread
  Latch held, done;
  rig.factory->prepare = [&](FakeMachine& machine) {
    machine.fps = 64;
    machine.samplesPerFrame = 800;
    machine.parts = 4;
    machine.onPart = [&, m = &machine](std::uint64_t frame, std::uint32_t part) {
      seen.push_back({frame, part, rig.clock->now(), m->inputs.size()});
      if (frame == 3 && part == 1)
        rig.runtime->sendInput(contracts::hardware::KeyInput{"KeyA", true});
      if (frame == 5 && part == 1) {
        rig.clock->holdForJob = true;
        held.open();
      }
      // A job queued before the wait began leaves no wait to hold.
      if (frame == 5 && part == 2) rig.clock->holdForJob = false;
    };
    RuntimeRig::openAt(machine, 8, done);
  };
  rig.boot(true, true);
  held.wait();
  std::uint64_t framesAtJob = 0;
  std::size_t partsAtJob = 0;
  rig.runtime->runOnSimulation([&] {
    framesAtJob = rig.factory->last->frames;
    partsAtJob = seen.size();
  });
  done.wait();
  rig.runtime->pause();
  const auto parts = rig.onSim([&] { return seen; });
  const auto batches = rig.onSim([&] { return rig.audio->batches; });

  EXPECT_EQ(framesAtJob, 5u) << "the job ran at the frame's end";
  EXPECT_EQ(partsAtJob, 15u);
  auto partOf = [&](std::uint64_t frame, std::uint32_t part) {
    for (const Seen& p : parts)
      if (p.frame == frame && p.part == part) return p;
    ADD_FAILURE() << "no part " << part << " of frame " << frame;
    return Seen{};
  };
  for (const std::uint64_t frame : {2u, 3u, 4u, 6u, 7u}) {
    for (std::uint32_t part = 2; part <= 3; ++part) {
      EXPECT_EQ(partOf(frame, part).at - partOf(frame, 1).at, (part - 1) * kPeriod / 4)
          << "frame " << frame << " part " << part;
    }
    EXPECT_EQ(partOf(frame + 1, 1).at - partOf(frame, 1).at, kPeriod) << "frame " << frame;
  }
  EXPECT_EQ(partOf(3, 1).inputs, 0u);
  EXPECT_EQ(partOf(3, 2).inputs, 1u) << "the key came between the parts";
  EXPECT_EQ(partOf(5, 3).at, partOf(5, 1).at) << "the rest of the frame ran at once";
  ASSERT_GE(batches.size(), 4u * 8u);
  for (std::size_t i = 0; i < batches.size(); ++i) EXPECT_EQ(batches[i], 200u) << "write " << i;
}

}  // namespace
}  // namespace velbra::runtimetest
