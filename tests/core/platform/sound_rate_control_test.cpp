// The sound queue between two clocks, in simulated time: a producer handing over one frame's
// samples at the machine's frame rate and a device pulling fixed periods at its own rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/sound/queued_audio_output.hpp"

namespace {

using namespace velbra::platform;

struct Timeline {
  double producerHz;  // frames a second of the producer
  std::size_t samplesPerFrame;
  double deviceHz;  // device callbacks a second, on the device's own clock
  std::size_t periodSamples;
  std::uint64_t lead = 0;    // what the device holds ahead, counted into the fill
  double jitterSeconds = 0;  // each frame late by up to this, at random (a fixed seed)
  std::uint8_t preset = 1;
  // From this time on (when >= 0) the producer writes whole frames of 800 samples at 60 Hz.
  double wholeFramesFrom = -1;
};

struct Outcome {
  double meanFill = 0;  // at the device's callbacks, after the settling time
  double minRate = 2, maxRate = 0;
  std::uint64_t underrunsAfterStart = 0;
  std::uint64_t underrunsAfterSettling = 0;
  std::uint64_t dropped = 0;
};

Outcome simulate(const Timeline& t, double seconds, double settleSeconds) {
  QueuedAudioOutput out(48000);
  out.setBufferPreset(t.preset);
  out.stream().setDeviceLead(t.lead);
  out.setRunning(true);
  std::mt19937 random(114);
  std::uniform_real_distribution<double> lateness(0.0, t.jitterSeconds);
  double late = t.jitterSeconds > 0 ? lateness(random) : 0.0;
  std::vector<float> frame(t.samplesPerFrame);
  std::vector<float> period(t.periodSamples);
  // A quiet tone, so interpolation has something to do.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 0.25f * std::sin(0.05f * float(i));

  Outcome o;
  double fillSum = 0;
  std::uint64_t fillCount = 0;
  std::uint64_t underrunsAtStart = 0;
  bool started = false;
  std::uint64_t producerTick = 0, deviceTick = 0;
  double producerHz = t.producerHz, producerBase = 0;
  std::uint64_t baseTick = 0;
  for (;;) {
    double nextProduce =
        producerBase + static_cast<double>(producerTick - baseTick) / producerHz + late;
    if (t.wholeFramesFrom >= 0 && producerHz == t.producerHz && nextProduce >= t.wholeFramesFrom) {
      producerHz = 60.0;
      producerBase = t.wholeFramesFrom;
      baseTick = producerTick;
      frame.resize(800);
      for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 0.25f * std::sin(0.05f * float(i));
      nextProduce = producerBase + late;
    }
    const double nextPull = static_cast<double>(deviceTick) / t.deviceHz;
    const double now = std::min(nextProduce, nextPull);
    if (now >= seconds) break;
    if (nextProduce <= nextPull) {
      out.write(frame);
      ++producerTick;
      if (t.jitterSeconds > 0) late = lateness(random);
      continue;
    }
    // What the stream's fill control sees: the fill the call leaves behind.
    const double fillSeen = static_cast<double>(out.queued()) - static_cast<double>(period.size());
    out.stream().render(period.data(), period.size());
    ++deviceTick;
    if (!started && out.queued() > 0 && out.stream().lastGain() > 0) {
      started = true;
      underrunsAtStart = out.stats().underrunSamples;
    }
    if (now >= settleSeconds) {
      if (fillCount == 0) o.underrunsAfterSettling = out.stats().underrunSamples;
      fillSum += fillSeen;
      ++fillCount;
      o.minRate = std::min(o.minRate, out.stream().lastRate());
      o.maxRate = std::max(o.maxRate, out.stream().lastRate());
    }
  }
  o.meanFill = fillSum / static_cast<double>(fillCount);
  o.underrunsAfterStart = out.stats().underrunSamples - underrunsAtStart;
  o.underrunsAfterSettling = out.stats().underrunSamples - o.underrunsAfterSettling;
  o.dropped = out.stats().dropped;
  return o;
}

// Once settled the queue neither runs dry nor overflows, and the rate stays within half a
// percent of the nominal one.
void expectHeldWithinTheRateBounds(const Outcome& o) {
  EXPECT_EQ(o.underrunsAfterSettling, 0u);
  EXPECT_EQ(o.dropped, 0u);
  EXPECT_GE(o.minRate, 0.995);
  EXPECT_LE(o.maxRate, 1.005);
}

TEST(SoundRateControl, MatchedClocksSettleNearTheTargetFill) {
  // 60 frames of 800 samples against 100 pulls of 480 samples: both 48000 a second.
  const Outcome o = simulate({60.0, 800, 100.0, 480}, 30.0, 10.0);
  EXPECT_NEAR(o.meanFill, 1600.0, 100.0);
  EXPECT_EQ(o.underrunsAfterStart, 0u);
  EXPECT_EQ(o.dropped, 0u);
  EXPECT_GE(o.minRate, 0.995);
  EXPECT_LE(o.maxRate, 1.005);
}

TEST(SoundRateControl, DriftingClocksAreAbsorbedWithinTheRateLimit) {
  // The device's clock a little fast or slow against the producer's, as real crystals are.
  for (const double drift : {-0.003, -0.001, 0.001, 0.003}) {
    const Outcome o = simulate({60.0, 800, 100.0 * (1.0 + drift), 480}, 60.0, 20.0);
    EXPECT_EQ(o.underrunsAfterStart, 0u) << drift;
    EXPECT_EQ(o.dropped, 0u) << drift;
    EXPECT_GE(o.minRate, 0.995) << drift;
    EXPECT_LE(o.maxRate, 1.005) << drift;
    // The fill moves off target by the deviation that pays for the drift (drift / 0.02 of it).
    EXPECT_NEAR(o.meanFill, 1600.0 * (1.0 - drift / 0.02), 150.0) << drift;
  }
}

TEST(SoundRateControl, AProducerBeyondTheRateLimitIsCutBackOrStarves) {
  // One percent is twice what the stream may correct: the queue cannot hold. Too fast, what
  // lies far beyond the target is cut, so the latency stays bounded instead of filling the ring.
  const Outcome fast = simulate({60.0 * 1.01, 800, 100.0, 480}, 60.0, 20.0);
  EXPECT_EQ(fast.dropped, 0u);
  EXPECT_GT(fast.meanFill, 1600.0);
  EXPECT_LT(fast.meanFill, 1600.0 + 1200.0);
  EXPECT_NEAR(fast.maxRate, 1.005, 1e-12);
  const Outcome slow = simulate({60.0 * 0.99, 800, 100.0, 480}, 60.0, 20.0);
  EXPECT_GT(slow.underrunsAfterStart, 0u);
}

// The output counts the sound server's buffer into the queue: the ring is held at the target
// less that lead (the ring keeps its least fill), on matched and drifting clocks and with a
// producer that wakes up to a few milliseconds late each frame, and the read rate stays within half
// a percent throughout.
TEST(SoundRateControl, WithTheServersLeadTheRingSettlesAtTheRestOfTheTarget) {
  struct Case {
    const char* name;
    std::uint8_t preset;
    double target;
    std::uint64_t lead;
    double drift, jitter;
  };
  for (const Case& c :
       {Case{"low", 0, 800, 720, 0, 0}, Case{"standard", 1, 1600, 960, 0, 0},
        Case{"stable", 2, 3200, 1680, 0, 0}, Case{"standard, fast device", 1, 1600, 960, 0.002, 0},
        Case{"standard, slow device", 1, 1600, 960, -0.002, 0},
        Case{"standard, late producer", 1, 1600, 960, 0, 0.004},
        Case{"low, late producer", 0, 800, 720, 0, 0.002}}) {
    SCOPED_TRACE(c.name);
    Timeline t{60.0, 800, 100.0 * (1.0 + c.drift), 480};
    t.lead = c.lead;
    t.jitterSeconds = c.jitter;
    t.preset = c.preset;
    const Outcome o = simulate(t, 40.0, 10.0);
    expectHeldWithinTheRateBounds(o);
    // The rate control's gain is the whole queue's: a drift moves the fill as it does without a
    // lead; a late producer only spreads it.
    const double lead = static_cast<double>(
        PlaybackStream::countedLead(c.lead, static_cast<std::uint64_t>(c.target)));
    const double expected = c.target * (1.0 - c.drift / 0.02) - lead;
    EXPECT_NEAR(o.meanFill, expected, 0.1 * c.target);
  }
}

// A producer that writes each frame in four parts swings the ring by a quarter as much: the
// fills come down by the preset's share of the 300 samples saved (all at the low preset, half
// at the standard one, none at the stable one), and the queue holds as it does for whole
// frames, with the sound server's lead (15, 25 and 35 ms at the three presets), on drifting
// clocks and with late parts. The device asks for 256 samples at a time, as the program's does.
TEST(SoundRateControl, AFrameInPartsHoldsTheQueueAtFillsLoweredByThePresetsShareOfTheSwing) {
  struct Case {
    const char* name;
    std::uint8_t preset;
    std::uint64_t target;  // the preset's, for whole frames
    std::uint64_t lead;
    double drift, jitter;
  };
  for (const Case& c :
       {Case{"low", 0, 800, 720, 0, 0}, Case{"standard", 1, 1600, 1200, 0, 0},
        Case{"stable", 2, 3200, 1680, 0, 0}, Case{"standard, fast device", 1, 1600, 1200, 0.002, 0},
        Case{"standard, slow device", 1, 1600, 1200, -0.002, 0},
        Case{"standard, late parts", 1, 1600, 1200, 0, 0.004},
        Case{"low, late parts", 0, 800, 720, 0, 0.002}}) {
    SCOPED_TRACE(c.name);
    Timeline t{240.0, 200, 187.5 * (1.0 + c.drift), 256};
    t.lead = c.lead;
    t.jitterSeconds = c.jitter;
    t.preset = c.preset;
    const Outcome o = simulate(t, 40.0, 10.0);
    expectHeldWithinTheRateBounds(o);
    const auto saved = static_cast<std::uint64_t>(300 * bufferPresetFills(c.preset).batchShare);
    const std::uint64_t target = c.target - saved;
    const double lead = static_cast<double>(PlaybackStream::countedLead(c.lead, target, 200));
    const double expected = static_cast<double>(target) * (1.0 - c.drift / 0.02) - lead;
    EXPECT_NEAR(o.meanFill, expected, 0.1 * static_cast<double>(c.target));
  }
}

// A producer back to whole frames (a breakpoint armed, another machine) gets the preset's
// fills back at once: its first whole frame raises them, the queue pauses for the difference
// instead of running dry, and the fill settles at the whole frames' target.
TEST(SoundRateControl, WholeFramesAfterPartsGetThePresetsFillsBackWithoutAHole) {
  for (const std::uint8_t preset : {std::uint8_t{0}, std::uint8_t{1}}) {
    Timeline t{240.0, 200, 187.5, 256};
    t.preset = preset;
    t.lead = preset == 0 ? 720 : 1200;
    t.wholeFramesFrom = 12.0;
    const Outcome o = simulate(t, 40.0, 10.0);
    EXPECT_EQ(o.underrunsAfterSettling, 0u) << int(preset);
    const std::uint64_t target = bufferPresetFills(preset).targetFill;
    const Outcome whole = simulate({60.0, 800, 187.5, 256, t.lead, 0, preset}, 40.0, 20.0);
    EXPECT_NEAR(simulate(t, 40.0, 20.0).meanFill, whole.meanFill,
                0.05 * static_cast<double>(target))
        << int(preset);
  }
}

}  // namespace
