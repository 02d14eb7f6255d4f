// The device-side reader: start fill, resampling rate, gain ramp, fading and underruns.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/sound/playback_stream.hpp"
#include "platform/sound/queued_audio_output.hpp"
#include "platform/sound/sample_ring.hpp"

namespace {

using namespace velbra::platform;

struct StreamFixture {
  explicit StreamFixture(std::uint32_t rate = 48000)
      : ring(8192), stream(ring, settingsFor(rate)) {}

  static PlaybackStreamSettings settingsFor(std::uint32_t rate) {
    PlaybackStreamSettings s;
    s.sampleRate = rate;
    return s;  // target 1600, start 1200, deviation 0.005, ramp 0.01 s
  }
  void queue(std::size_t n, float value) {
    std::vector<float> v(n, value);
    ASSERT_EQ(ring.write(v), n);
  }
  std::vector<float> pull(std::size_t n) {
    std::vector<float> out(n, -99.0f);
    stream.render(out.data(), n);
    return out;
  }

  SampleRing ring;
  PlaybackStream stream;
};

// A call starts playing at the sample from which the queue covers the rest of the call and
// leaves the start fill behind.
TEST(PlaybackStream, SilentBelowTheStartFillOrWhileNotRunning) {
  StreamFixture f;
  f.stream.setRunning(true);
  f.queue(1200, 0.5f);
  for (float v : f.pull(256)) ASSERT_EQ(v, 0.0f);  // the call would leave less than 1200
  EXPECT_EQ(f.ring.fill(), 1200u);                 // nothing consumed while waiting
  f.stream.setRunning(false);

  f.queue(256, 0.5f);
  for (float v : f.pull(256)) ASSERT_EQ(v, 0.0f);  // enough queued, but not running
  EXPECT_EQ(f.ring.fill(), 1456u);
  EXPECT_EQ(f.stream.underrunSamples(), 0u);

  f.stream.setRunning(true);
  const auto out = f.pull(256);
  EXPECT_GT(out.back(), 0.0f);
  EXPECT_LT(f.ring.fill(), 1456u);

  // Short of the whole call by 16: its last 240 samples play.
  StreamFixture part;
  part.stream.setRunning(true);
  part.queue(1440, 0.5f);
  const auto tail = part.pull(256);
  for (std::size_t i = 0; i < 16; ++i) ASSERT_EQ(tail[i], 0.0f) << i;
  EXPECT_GT(tail.back(), 0.0f);
  EXPECT_EQ(part.ring.fill(), 1200u);
}

TEST(PlaybackStream, StartsFromTheLastOutputWithoutAJump) {
  StreamFixture f;
  f.stream.setRunning(true);
  f.queue(2200, 1.0f);
  const auto out = f.pull(1000);
  // The first sample comes from the last output (0), then the signal rises with the gain ramp.
  EXPECT_EQ(out[0], 0.0f);
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i], out[i - 1]) << i;
  EXPECT_NEAR(out.back(), 1.0f, 1e-6);
}

TEST(PlaybackStream, GainIsTheSquareOfTheVolumeAndRampsOver480Samples) {
  StreamFixture f;
  f.stream.setRunning(true);
  f.queue(4000, 1.0f);
  f.pull(479);
  EXPECT_LT(f.stream.lastGain(), 1.0);
  EXPECT_NEAR(f.stream.lastGain(), 479.0 / 480.0, 1e-9);
  f.pull(1);
  EXPECT_NEAR(f.stream.lastGain(), 1.0, 1e-9);

  f.stream.setVolume(50);
  f.pull(480);
  EXPECT_NEAR(f.stream.lastGain(), 0.25, 1e-9);
  f.stream.setVolume(0);
  f.pull(480);
  EXPECT_EQ(f.stream.lastGain(), 0.0);
  f.stream.setVolume(100);
  f.stream.setMuted(true);
  f.pull(480);
  EXPECT_EQ(f.stream.lastGain(), 0.0);
}

TEST(PlaybackStream, RateFollowsTheSmoothedFill) {
  struct Case {
    double smoothed;
    std::uint64_t target;
    double rate;
  };
  for (const Case c : {Case{2000, 1600, 1.005}, Case{1400, 1600, 0.9975}, Case{1600, 1600, 1.0},
                       Case{1200, 1600, 0.995}, Case{100000, 1600, 1.005}, Case{0, 1600, 0.995},
                       Case{5000, 0, 1.0}, Case{1700, 1600, 1.00125}}) {
    EXPECT_NEAR(PlaybackStream::rateFor(c.smoothed, c.target, 0.005), c.rate, 1e-12)
        << c.smoothed << " " << c.target;
  }
}

TEST(PlaybackStream, RateConvergesForAHeldFill) {
  // Empty renders run the rate control without consuming, so the fill stays put.
  for (const auto& [fill, rate] : {std::pair{2000u, 1.005}, std::pair{1400u, 0.9975}}) {
    StreamFixture f;
    f.stream.setRunning(true);
    f.queue(fill + 1, 0.25f);
    f.pull(1);  // leaves the start wait, consumes one item
    ASSERT_EQ(f.ring.fill(), fill);
    for (int i = 0; i < 300; ++i) f.stream.render(nullptr, 0);
    EXPECT_NEAR(f.stream.lastRate(), rate, 1e-9) << fill;
  }
}

TEST(PlaybackStream, RunningDryFadesOutCountsUnderrunsAndWaitsForTheStartFill) {
  StreamFixture f;
  f.stream.setRunning(true);
  f.stream.setFills(1600, 0);  // no start fill: the queue is played to the last item
  f.queue(1200, 0.8f);
  const auto played = f.pull(1200);  // one item per sample at the first call's rate of 1
  EXPECT_EQ(f.ring.fill(), 0u);
  EXPECT_NEAR(played.back(), 0.8f, 1e-6);
  EXPECT_EQ(f.stream.underrunSamples(), 0u);

  // Dry from the first sample on: the level decays by 0.995 a sample while the gain ramps down
  // (from the next sample: this one's gain was set before the ring was found empty), so the
  // output falls steadily and is silent once the ramp is over.
  const auto out = f.pull(600);
  EXPECT_NEAR(out[0], 0.8f * 0.995f, 1e-6);
  EXPECT_NEAR(out[1], 0.8f * 0.995f * 0.995f * (1.0f - 1.0f / 480), 1e-6);
  for (std::size_t i = 1; i < 480; ++i) {
    ASSERT_LT(out[i], out[i - 1]) << i;
    ASSERT_LE(out[i] / out[i - 1], 0.995f + 1e-6f) << i;
  }
  for (std::size_t i = 480; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.0f, 1e-9f) << i;
  EXPECT_EQ(f.stream.underrunSamples(), 600u);

  // Samples arriving below the start fill do not restart it; each silent sample is an underrun.
  f.stream.setFills(1600, 1200);
  f.queue(1000, 0.3f);
  f.pull(50);
  EXPECT_EQ(f.stream.underrunSamples(), 650u);
  EXPECT_EQ(f.ring.fill(), 1000u);
  f.queue(250, 0.3f);
  f.pull(50);
  EXPECT_LT(f.ring.fill(), 1250u);
  EXPECT_EQ(f.stream.underrunSamples(), 650u);
  EXPECT_EQ(f.stream.underruns(), 1u) << "one hole";
  EXPECT_EQ(f.stream.deviceHoles(), 0u) << "the ring's, not the server's";

  // A hole the device side reports counts as one of the server's, beside the ring's, each with
  // when it began (the ring's: when the call that ran dry came, on the steady clock).
  f.stream.noteDeviceHole(240, 1234);
  EXPECT_EQ(f.stream.underruns(), 2u);
  EXPECT_EQ(f.stream.deviceHoles(), 1u);
  EXPECT_EQ(f.stream.underrunSamples(), 890u);
  AudioHole holes[4];
  ASSERT_EQ(f.stream.holes(0, holes), 2u);
  EXPECT_FALSE(holes[0].server);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  EXPECT_LE(holes[0].atNs, now);
  EXPECT_GT(holes[0].atNs, now - 60'000'000'000LL);
  EXPECT_TRUE(holes[1].server);
  EXPECT_EQ(holes[1].atNs, 1234);
  ASSERT_EQ(f.stream.holes(1, holes), 1u);
  EXPECT_EQ(holes[0].atNs, 1234);
  EXPECT_EQ(f.stream.holes(2, holes), 0u);

  // Not running: waiting samples are not underruns, nor are the server's silences.
  StreamFixture idle;
  idle.pull(500);
  idle.stream.noteDeviceHole(240, 0);
  EXPECT_EQ(idle.stream.underrunSamples(), 0u);
  EXPECT_EQ(idle.stream.underruns(), 0u);
  EXPECT_EQ(idle.stream.deviceHoles(), 0u);
}

// A dry spell counts as a hole once its fade has stayed below half the level for 2.5 ms (it is
// below half from 95 samples on with the gain's ramp, then 120 more); a shorter one is a dip:
// its samples count, the hole does not.
TEST(PlaybackStream, ADrySpellIsAHoleOnceItsFadeStaysBelowHalfFor2500Microseconds) {
  for (const std::size_t dry : {40u, 94u, 95u, 214u, 215u, 300u}) {
    SCOPED_TRACE(dry);
    StreamFixture f;
    f.stream.setRunning(true);
    f.stream.setFills(1600, 0);
    f.queue(1200, 0.8f);
    f.pull(1200);
    const auto out = f.pull(dry);
    EXPECT_EQ(f.stream.underrunSamples(), dry);
    EXPECT_EQ(f.stream.underruns(), dry >= 215 ? 1u : 0u);
    EXPECT_EQ(out.back() < 0.4f, dry >= 95) << out.back();
  }
}

// After a hole the gain ramps up from silence over 10 ms; a producer's few samples that run dry
// again before the level is back at half leave one hole to a listener, and one is counted.
TEST(PlaybackStream, ADrySpellBeforeTheLevelCameBackIsTheSameHole) {
  struct Case {
    std::size_t between;  // samples played between the two dry spells
    std::uint64_t holes;
  };
  for (const Case c : {Case{200, 1}, Case{230, 1}, Case{260, 2}, Case{1200, 2}}) {
    SCOPED_TRACE(c.between);
    StreamFixture f;
    f.stream.setRunning(true);
    f.stream.setFills(1600, 0);
    f.queue(1200, 0.8f);
    f.pull(1200);
    f.pull(600);  // dry: the gain is back at 0
    ASSERT_EQ(f.stream.underruns(), 1u);
    f.queue(c.between, 0.8f);
    f.pull(c.between);  // the ramp reaches half after 240 samples
    f.pull(300);
    EXPECT_EQ(f.stream.underruns(), c.holes);
  }
}

// Only the latest holes' times are kept: a reader that comes late gets those, in order, and
// never a slot the device thread is about to write.
TEST(PlaybackStream, TheLatestHolesTimesAreKept) {
  struct Case {
    std::uint64_t holes, from;
    std::size_t room;
    std::vector<std::int64_t> times;
  };
  const std::uint64_t kept = PlaybackStream::kKeptHoles;
  for (const Case& c : {Case{3, 0, 8, {0, 1, 2}}, Case{3, 1, 1, {1}}, Case{3, 5, 8, {}},
                        Case{kept + 6, 0, 2, {7, 8}}, Case{kept + 6, kept + 4, 8, {68, 69}}}) {
    SCOPED_TRACE(testing::Message() << c.holes << " from " << c.from);
    StreamFixture f;
    f.stream.setRunning(true);
    for (std::uint64_t i = 0; i < c.holes; ++i)
      f.stream.noteDeviceHole(1, static_cast<std::int64_t>(i) * 1'000'000'000);
    std::vector<AudioHole> out(c.room);
    out.resize(f.stream.holes(c.from, out));
    std::vector<std::int64_t> times;
    for (const AudioHole& h : out) times.push_back(h.atNs / 1'000'000'000);
    EXPECT_EQ(times, c.times);
  }
}

// Holes starting within 150 ms of the last one's start are one: the server's are told to a
// 100 ms window, and a held-up stretch leaves a ring's hole and a server's within it.
TEST(PlaybackStream, HolesCloseTogetherCountOnce) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> startsMs;
    std::uint64_t holes;
  };
  const Case cases[] = {
      {"100 ms apart", {1000, 1100}, 1},
      {"a chain 100 ms apart each", {1000, 1100, 1200, 1300}, 1},
      {"one told earlier than the last", {1000, 900}, 1},
      {"150 ms apart", {1000, 1150}, 2},
      {"300 ms apart", {1000, 1300, 1600}, 3},
  };
  for (const Case& c : cases) {
    StreamFixture f;
    f.stream.setRunning(true);
    for (const std::int64_t ms : c.startsMs) f.stream.noteDeviceHole(48, ms * 1'000'000);
    EXPECT_EQ(f.stream.underruns(), c.holes) << c.name;
    EXPECT_EQ(f.stream.deviceHoles(), c.holes) << c.name;
    EXPECT_EQ(f.stream.underrunSamples(), 48 * c.startsMs.size()) << c.name << ": all samples";
  }
  // A ring's hole and the server's told 100 ms later.
  StreamFixture f;
  f.stream.setRunning(true);
  f.stream.setFills(1600, 0);
  f.queue(1200, 0.8f);
  f.pull(1200);
  f.pull(600);
  ASSERT_EQ(f.stream.underruns(), 1u);
  AudioHole ring[1];
  ASSERT_EQ(f.stream.holes(0, ring), 1u);
  f.stream.noteDeviceHole(480, ring[0].atNs + 100'000'000);
  EXPECT_EQ(f.stream.underruns(), 1u);
  EXPECT_EQ(f.stream.deviceHoles(), 0u);
  f.stream.noteDeviceHole(480, ring[0].atNs + 400'000'000);
  EXPECT_EQ(f.stream.underruns(), 2u);
  EXPECT_EQ(f.stream.deviceHoles(), 1u);
}

TEST(PlaybackStream, ResetDropsTheQueueAndWaitsAgain) {
  StreamFixture f;
  f.stream.setRunning(true);
  f.queue(3000, 0.5f);
  f.pull(100);
  f.stream.requestReset();
  EXPECT_GT(f.ring.fill(), 0u);  // the reset happens on the device thread, at the next render
  const auto out = f.pull(64);
  EXPECT_EQ(f.ring.fill(), 0u);
  // Waiting again: the level decays from where it was.
  EXPECT_LT(std::fabs(out.back()), std::fabs(out.front()) + 1e-6f);
  f.queue(1199, 0.5f);
  f.pull(10);
  EXPECT_EQ(f.ring.fill(), 1199u);
}

// A new device (a preset's server latency opens it again) starts on the ring as it is: a resync
// moves what lies beyond the target out at the next render, where the rate control would take
// seconds; without one the excess stays.
TEST(PlaybackStream, AResyncMovesTheRingToTheTargetAtTheNextRender) {
  for (const bool resync : {false, true}) {
    SCOPED_TRACE(resync);
    StreamFixture f;
    f.stream.setRunning(true);
    f.queue(3200, 0.5f);
    f.pull(512);  // playing, 2688 left: 576 beyond the target after the next call
    if (resync) f.stream.requestResync();
    f.pull(512);
    if (resync)
      EXPECT_EQ(f.ring.fill(), 1600u);
    else
      EXPECT_GT(f.ring.fill(), 2100u);  // read half a percent fast
  }
}

// A new device's server takes its whole buffer first, in a burst of calls: the resync's pause
// gives it silence, so that once the producer and the device run at one pace again the ring is
// at its target at once (the stable preset: 3200 less the 720 counted of the server's 1680).
TEST(PlaybackStream, AResyncLeavesTheRingAtItsTargetOnceTheServerIsFull) {
  StreamFixture f;
  f.stream.setRunning(true);
  f.stream.setFills(3200, 2400);
  f.stream.setDeviceLead(1680);
  f.queue(2480 + 256, 0.5f);
  f.pull(256);
  ASSERT_EQ(f.ring.fill(), 2480u);
  f.stream.requestResync();
  for (int i = 0; i < 7; ++i) f.pull(240);  // the server's burst: nothing produced meanwhile
  std::size_t silent = 0;
  for (int i = 0; i < 40; ++i) {
    f.queue(256, 0.5f);
    for (float v : f.pull(256)) silent += v == 0.0f ? 1 : 0;
    if (i >= 4) {
      EXPECT_NEAR(static_cast<double>(f.ring.fill()), 2480.0, 16.0) << i;
    }
  }
  EXPECT_LE(silent, 256u + 16u) << "the pause outlasts the burst by the ring's own shortfall";
  EXPECT_EQ(f.stream.underruns(), 0u);
}

TEST(PlaybackStream, ChangedFillsTakeEffectAtTheNextRender) {
  StreamFixture f;
  f.stream.setRunning(true);
  f.stream.setFills(800, 600);
  f.queue(601, 0.5f);
  f.pull(1);
  EXPECT_EQ(f.ring.fill(), 600u);
}

// The device pulls 512 samples every 512/48000 s on a fake clock while the producer writes one
// frame of 800 samples every 1/60 s, as the machine does at 100 % speed; once the producer is
// held up and then delivers the frames it owes at once.
struct DeviceClockRun {
  std::vector<double> underrunsAt;  // ms of the device callbacks that ran dry
  std::uint64_t underruns = 0;      // as the stream counted them
  int callbacksToRecover = -1;      // device callbacks after the owed frames came until sound
  double fillBefore = 0;            // the ring's mean fill over the second before the stall
  double fillAfter = 0;             // and over the second from one second after it
};

DeviceClockRun runOnDeviceClock(std::uint64_t target, std::uint64_t start, double stallAtMs,
                                double stallMs, double seconds, std::uint64_t lead = 0) {
  StreamFixture f;
  f.stream.setFills(target, start);
  f.stream.setDeviceLead(lead);
  f.stream.setRunning(true);
  DeviceClockRun run;
  const std::vector<float> frame(800, 0.5f);
  constexpr double kFrameMs = 1000.0 / 60.0, kCallbackMs = 512 * 1000.0 / 48000;
  double nextFrame = 0, nextCallback = 0;
  bool stalled = false, resumed = false;
  int sinceResume = 0;
  std::vector<float> out(512);
  double sumBefore = 0, sumAfter = 0;
  int countBefore = 0, countAfter = 0;
  const auto callback = [&] {
    const std::uint64_t before = f.stream.underruns();
    f.stream.render(out.data(), out.size());
    const double fill = static_cast<double>(f.ring.fill());
    if (nextCallback >= stallAtMs - 1000 && nextCallback < stallAtMs) {
      sumBefore += fill;
      ++countBefore;
    } else if (nextCallback >= stallAtMs + stallMs + 1000 &&
               nextCallback < stallAtMs + stallMs + 2000) {
      sumAfter += fill;
      ++countAfter;
    }
    if (f.stream.underruns() != before) run.underrunsAt.push_back(nextCallback);
    if (resumed && run.callbacksToRecover < 0) {
      ++sinceResume;
      if (std::fabs(out.back()) > 0.1f) run.callbacksToRecover = sinceResume;
    }
    nextCallback += kCallbackMs;
  };
  while (nextCallback < seconds * 1000) {
    if (nextFrame > nextCallback) {
      callback();
      continue;
    }
    if (!stalled && nextFrame >= stallAtMs) {
      stalled = true;
      const double until = nextFrame + stallMs;
      while (nextCallback < until) callback();
      for (; nextFrame < until; nextFrame += kFrameMs) f.ring.write(frame);
      resumed = true;
      continue;
    }
    f.ring.write(frame);
    nextFrame += kFrameMs;
  }
  run.underruns = f.stream.underruns();
  run.fillBefore = countBefore ? sumBefore / countBefore : 0;
  run.fillAfter = countAfter ? sumAfter / countAfter : 0;
  return run;
}

std::size_t countFrom(const std::vector<double>& times, double fromMs) {
  return static_cast<std::size_t>(
      std::count_if(times.begin(), times.end(), [&](double t) { return t >= fromMs; }));
}

// Once playing, no preset runs dry on a steady clock; a stall of the producer longer than the
// ring's part of the queue is one hole, counted, and the first device callback after the owed
// frames plays again, after which the sound stays whole (it never stays in a crackling state).
// The frames owed come at once; their excess does not stay as latency. With and without the
// sound server's lead that the program's output counts in (the servers' 15, 20 and 35 ms at the
// three presets).
TEST(PlaybackStream, OnADeviceClockEachPresetPlaysWholeAndRecoversFromAStallAtOnce) {
  struct Case {
    const char* preset;
    std::uint64_t target, start, lead;
  };
  for (const Case& c :
       {Case{"low", 800, 600, 0}, Case{"standard", 1600, 1200, 0}, Case{"stable", 3200, 2400, 0},
        Case{"low with a lead", 800, 600, 720}, Case{"standard with a lead", 1600, 1200, 960},
        Case{"stable with a lead", 3200, 2400, 1680}}) {
    SCOPED_TRACE(c.preset);
    const DeviceClockRun steady = runOnDeviceClock(c.target, c.start, 1e9, 0, 20, c.lead);
    EXPECT_EQ(countFrom(steady.underrunsAt, 1000), 0u) << "holes after the first second";
    EXPECT_EQ(steady.underruns, steady.underrunsAt.size());

    const double ringPart =
        static_cast<double>(c.target - PlaybackStream::countedLead(c.lead, c.target));
    const double stallMs = ringPart / 48.0 + 40;
    const DeviceClockRun stall = runOnDeviceClock(c.target, c.start, 5000, stallMs, 20, c.lead);
    EXPECT_EQ(countFrom(stall.underrunsAt, 5000), 1u) << "the stall";
    EXPECT_EQ(stall.callbacksToRecover, 1);
    EXPECT_EQ(countFrom(stall.underrunsAt, 5000 + stallMs + 1), 0u) << "holes after the recovery";
    // The owed frames do not stay as latency: a second on, less than a frame's worth is left.
    EXPECT_LT(stall.fillAfter - stall.fillBefore, 800.0);
  }
}

}  // namespace

namespace {

// The queue's fill after each device callback, averaged over each second, on the fake clock
// above, with the fills changed from one preset's to another's after `changeAt` seconds.
std::vector<double> secondlyFills(BufferPreset from, BufferPreset to, double changeAt,
                                  double seconds, std::uint64_t& underruns,
                                  std::uint64_t fromLead = 0, std::uint64_t toLead = 0,
                                  int leadDelayCalls = 0) {
  StreamFixture f;
  f.stream.setFills(from.targetFill, from.startFill);
  f.stream.setDeviceLead(fromLead);
  f.stream.setRunning(true);
  const std::vector<float> frame(800, 0.5f);
  constexpr double kFrameMs = 1000.0 / 60.0, kCallbackMs = 512 * 1000.0 / 48000;
  std::vector<float> out(512);
  std::vector<double> sums(static_cast<std::size_t>(seconds)), counts(sums.size());
  bool changed = false;
  int leadIn = -1;
  double nextFrame = 0, nextCallback = 0;
  while (nextCallback < seconds * 1000) {
    if (nextFrame <= nextCallback) {
      f.ring.write(frame);
      nextFrame += kFrameMs;
      continue;
    }
    if (!changed && nextCallback >= changeAt * 1000) {
      changed = true;
      f.stream.setFills(to.targetFill, to.startFill);
      leadIn = leadDelayCalls;
    }
    if (leadIn == 0) f.stream.setDeviceLead(toLead);
    if (leadIn >= 0) --leadIn;
    f.stream.render(out.data(), out.size());
    const auto second = static_cast<std::size_t>(nextCallback / 1000);
    sums[second] += static_cast<double>(f.ring.fill());
    counts[second] += 1;
    nextCallback += kCallbackMs;
  }
  underruns = f.stream.underruns();
  for (std::size_t i = 0; i < sums.size(); ++i) sums[i] /= counts[i];
  return sums;
}

}  // namespace

// A preset change moves the queue to the new target at once, not at the rate control's half a
// percent (seconds for a preset's difference): a second later its fill is what a start at that
// preset settles to and it stays there; no hole is counted for it.
TEST(PlaybackStream, APresetChangeSettlesAtTheNewFillWithinASecond) {
  const BufferPreset low{800, 600, 1.0}, standard{1600, 1200, 0.5}, stable{3200, 2400, 0.0};
  struct Case {
    const char* name;
    BufferPreset from, to;
  };
  for (const Case& c :
       {Case{"stable to low", stable, low}, Case{"low to stable", low, stable},
        Case{"standard to low", standard, low}, Case{"low to standard", low, standard}}) {
    SCOPED_TRACE(c.name);
    std::uint64_t underruns = 0, unchanged = 0, ignored = 0;
    const double steady = secondlyFills(c.to, c.to, 1e9, 16, ignored).back();
    secondlyFills(c.from, c.from, 1e9, 12, unchanged);
    const std::vector<double> fills = secondlyFills(c.from, c.to, 8, 12, underruns);
    EXPECT_EQ(underruns, unchanged);
    for (std::size_t second = 9; second < fills.size(); ++second)
      EXPECT_NEAR(fills[second], steady, 0.05 * static_cast<double>(c.to.targetFill))
          << "second " << second;
  }
}

// The sound server's lead changes with the preset (the output opens its device again): the
// ring moves to the new target less the new lead within the second, without a hole.
TEST(PlaybackStream, APresetChangeWithTheServersLeadSettlesWithinASecond) {
  const BufferPreset low{800, 600, 1.0}, standard{1600, 1200, 0.5}, stable{3200, 2400, 0.0};
  struct Case {
    const char* name;
    BufferPreset from;
    std::uint64_t fromLead;
    BufferPreset to;
    std::uint64_t toLead;
  };
  for (const Case& c : {Case{"stable to low", stable, 1680, low, 720},
                        Case{"low to stable", low, 720, stable, 1680},
                        Case{"standard to low", standard, 960, low, 720},
                        Case{"low to standard", low, 720, standard, 960}}) {
    SCOPED_TRACE(c.name);
    std::uint64_t underruns = 0, unchanged = 0, ignored = 0;
    const double steady = secondlyFills(c.to, c.to, 1e9, 16, ignored, c.toLead, c.toLead).back();
    secondlyFills(c.from, c.from, 1e9, 12, unchanged, c.fromLead, c.fromLead);
    const std::vector<double> fills =
        secondlyFills(c.from, c.to, 8, 12, underruns, c.fromLead, c.toLead, 5);
    EXPECT_EQ(underruns, unchanged);
    for (std::size_t second = 9; second < fills.size(); ++second)
      EXPECT_NEAR(fills[second], steady, 0.05 * static_cast<double>(c.to.targetFill))
          << "second " << second;
  }
}

namespace {

// The device held up instead of the producer: no calls for `stallMs`, after which its server,
// run empty, asks for its whole lead at once (back-to-back calls), then the steady pace again.
// Returns the ring's underruns from the stall on.
std::uint64_t heldUpDevice(std::uint64_t target, std::uint64_t start, std::uint64_t lead,
                           double stallMs) {
  StreamFixture f;
  f.stream.setFills(target, start);
  f.stream.setDeviceLead(lead);
  f.stream.setRunning(true);
  const std::vector<float> frame(800, 0.5f);
  constexpr double kFrameMs = 1000.0 / 60.0, kCallbackMs = 256 * 1000.0 / 48000;
  constexpr double kStallAt = 5000;
  std::vector<float> out(256);
  double nextFrame = 0, nextCallback = 0;
  std::uint64_t before = 0;
  bool stalled = false;
  while (nextCallback < 10000) {
    if (nextFrame <= nextCallback) {
      f.ring.write(frame);
      nextFrame += kFrameMs;
      continue;
    }
    if (!stalled && nextCallback >= kStallAt) {
      stalled = true;
      before = f.stream.underruns();
      // The frames of the stall come on time; the server's lead is asked for at once.
      for (; nextFrame < kStallAt + stallMs; nextFrame += kFrameMs) f.ring.write(frame);
      for (std::uint64_t taken = 0; taken < lead; taken += out.size())
        f.stream.render(out.data(), out.size());
      nextCallback = kStallAt + stallMs;
      continue;
    }
    f.stream.render(out.data(), out.size());
    nextCallback += kCallbackMs;
  }
  return f.stream.underruns() - before;
}

}  // namespace

// A device held up past its server's buffer (the server's own hole) leaves the ring as full as
// a held-up producer does; the server's refill that follows takes its whole lead at once, and
// the ring must still hold it: cutting the excess before the refill ran the ring dry.
TEST(PlaybackStream, AHeldUpDevicesRefillDoesNotRunTheRingDry) {
  struct Case {
    const char* preset;
    std::uint64_t target, start, lead;
  };
  for (const Case& c : {Case{"low", 800, 600, 720}, Case{"standard", 1600, 1200, 960},
                        Case{"stable", 3200, 2400, 1680}}) {
    // Each ends just after a frame came: the next is a whole frame away.
    for (double stallMs : {34.0, 51.0, 84.0}) {
      SCOPED_TRACE(std::string(c.preset) + ", held up " +
                   std::to_string(static_cast<int>(stallMs)) + " ms");
      EXPECT_EQ(heldUpDevice(c.target, c.start, c.lead, stallMs), 0u);
    }
  }
}
