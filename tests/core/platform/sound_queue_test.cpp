// The sound output's queue side: ring, counters, presets, suspension and the silent fallback.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/sound/null_audio_output.hpp"
#include "platform/sound/queued_audio_output.hpp"
#include "platform/sound/sample_ring.hpp"

namespace {

using namespace velbra::platform;

std::vector<float> ramp(std::size_t n, float start = 0.0f) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), start);
  return v;
}

// Pulls count samples through the stream as the device would.
std::vector<float> render(QueuedAudioOutput& out, std::size_t count) {
  std::vector<float> buffer(count);
  out.stream().render(buffer.data(), buffer.size());
  return buffer;
}

TEST(SampleRing, SizeIsAPowerOfTwoAndItemsWrapAround) {
  SampleRing ring(5000);
  ASSERT_EQ(ring.size(), 8192u);
  EXPECT_EQ(SampleRing(8192).size(), 8192u);
  EXPECT_EQ(SampleRing(1).size(), 1u);

  // Walk the totals past the end of the buffer several times; the stream stays in order.
  std::vector<float> out(3000);
  float next = 0;
  for (int round = 0; round < 10; ++round) {
    const auto in = ramp(3000, static_cast<float>(round * 3000));
    ASSERT_EQ(ring.write(in), 3000u);
    ASSERT_EQ(ring.read(out), 3000u);
    for (float v : out) ASSERT_EQ(v, next++);
  }
  EXPECT_EQ(ring.writeTotal(), 30000u);
  EXPECT_EQ(ring.readTotal(), 30000u);
}

TEST(SampleRing, WriteTakesOnlyTheFreeSpaceAndReadOnlyTheFill) {
  SampleRing ring(8);
  EXPECT_EQ(ring.write(ramp(5)), 5u);
  EXPECT_EQ(ring.write(ramp(5, 5)), 3u);  // the tail of the new batch is lost, not the queue
  EXPECT_EQ(ring.fill(), 8u);
  std::vector<float> out(20);
  EXPECT_EQ(ring.read(out), 8u);
  EXPECT_EQ(out[4], 4.0f);
  EXPECT_EQ(out[7], 7.0f);
  EXPECT_EQ(ring.read(out), 0u);
  float item = -1;
  EXPECT_FALSE(ring.pop(item));
}

TEST(QueuedAudioOutput, AFullQueueCountsTheTailAsDropped) {
  QueuedAudioOutput out(48000);
  EXPECT_EQ(out.write(ramp(10000)), 8192u);
  EXPECT_EQ(out.queued(), 8192u);
  AudioOutputStats s = out.stats();
  EXPECT_EQ(s.offered, 10000u);
  EXPECT_EQ(s.dropped, 1808u);

  EXPECT_EQ(out.write(ramp(10)), 0u);
  s = out.stats();
  EXPECT_EQ(s.offered, 10010u);
  EXPECT_EQ(s.dropped, 1818u);
}

TEST(QueuedAudioOutput, SuspendedWritesTakeAndCountNothing) {
  QueuedAudioOutput out(48000);
  out.setSuspended(true);
  EXPECT_EQ(out.write(ramp(500)), 0u);
  EXPECT_EQ(out.queued(), 0u);
  EXPECT_EQ(out.stats().offered, 0u);
  EXPECT_EQ(out.stats().dropped, 0u);
}

TEST(QueuedAudioOutput, RunningWhileSuspendedOnlyRecordsUntilResumed) {
  QueuedAudioOutput out(48000);
  out.setSuspended(true);
  out.setRunning(true);
  EXPECT_FALSE(out.stream().running());

  // Resuming flushes what is queued and activates the stream.
  out.setSuspended(false);
  EXPECT_TRUE(out.stream().running());
}

TEST(QueuedAudioOutput, ResumingFlushesSamplesQueuedBefore) {
  QueuedAudioOutput out(48000);
  out.setRunning(true);
  out.write(ramp(3000));
  out.setSuspended(true);
  EXPECT_FALSE(out.stream().running());
  out.setSuspended(false);
  render(out, 1);
  EXPECT_EQ(out.queued(), 0u);

  // Resuming while the producer is stopped leaves the stream inactive.
  out.setRunning(false);
  out.setSuspended(true);
  out.setSuspended(false);
  EXPECT_FALSE(out.stream().running());
}

TEST(QueuedAudioOutput, BufferPresetsSetTheFills) {
  struct Case {
    std::uint8_t preset;
    std::uint64_t target, start;
    double share;
  };
  for (const Case c : {Case{0, 800, 600, 1.0}, Case{1, 1600, 1200, 0.5}, Case{2, 3200, 2400, 0.0},
                       Case{7, 1600, 1200, 0.5}, Case{255, 1600, 1200, 0.5}}) {
    QueuedAudioOutput out(48000);
    out.setBufferPreset(2);
    out.setBufferPreset(c.preset);
    const PlaybackStream::Fills fills = out.stream().fills();
    EXPECT_EQ(fills.targetFill, c.target) << int(c.preset);
    EXPECT_EQ(fills.startFill, c.start) << int(c.preset);
    EXPECT_EQ(fills.share, c.share) << int(c.preset);
    EXPECT_EQ(out.stream().targetFill(), c.target) << int(c.preset);
  }
  QueuedAudioOutput fresh(48000);
  EXPECT_EQ(fresh.stream().targetFill(), 1600u);
  EXPECT_EQ(fresh.stream().startFill(), 1200u);
}

// The render callback reads the fills once per call while a preferences worker may change the
// preset: every read is one preset's whole triple, never the new share with the old fills.
TEST(QueuedAudioOutput, APresetChangeIsReadWhole) {
  QueuedAudioOutput out(48000);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (std::uint8_t p = 0; !stop.load(std::memory_order_relaxed); p = p == 0 ? 2 : 0)
      out.setBufferPreset(p);
  });
  const BufferPreset low = bufferPresetFills(0), stable = bufferPresetFills(2);
  int mixed = 0, changes = 0;
  std::uint64_t last = 0;
  for (int i = 0; i < 200000 && (changes < 1000 || i < 2000); ++i) {
    const PlaybackStream::Fills f = out.stream().fills();
    const bool isLow =
        f.targetFill == low.targetFill && f.startFill == low.startFill && f.share == low.batchShare;
    const bool isStable = f.targetFill == stable.targetFill && f.startFill == stable.startFill &&
                          f.share == stable.batchShare;
    // The starting preset 1 may still be seen before the writer's first store.
    const bool isStandard = f.targetFill == 1600 && f.startFill == 1200 && f.share == 0.5;
    if (!isLow && !isStable && !isStandard) ++mixed;
    if (f.targetFill != last) ++changes;
    last = f.targetFill;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(mixed, 0);
}

TEST(QueuedAudioOutput, ClearDropsTheQueueAtTheNextRender) {
  QueuedAudioOutput out(48000);
  out.setRunning(true);
  out.write(ramp(2000));
  render(out, 10);
  EXPECT_LT(out.queued(), 2000u);
  out.clear();
  render(out, 10);
  EXPECT_EQ(out.queued(), 0u);
}

TEST(QueuedAudioOutput, VolumeAboveHundredCountsAsHundred) {
  QueuedAudioOutput out(48000);
  out.setVolume(250, true);
  EXPECT_EQ(out.stream().volume(), 100u);
  EXPECT_TRUE(out.stream().muted());
  EXPECT_EQ(out.sampleRate(), 48000u);
  EXPECT_TRUE(out.isAvailable());
}

TEST(NullAudioOutput, AcceptsEverythingAndReportsItsTotal) {
  NullAudioOutput out(48000);
  EXPECT_EQ(out.sampleRate(), 48000u);
  EXPECT_FALSE(out.isAvailable());
  EXPECT_EQ(out.volume(), 100u);
  EXPECT_FALSE(out.muted());
  EXPECT_FALSE(out.running());
  EXPECT_FALSE(out.suspended());
  EXPECT_EQ(out.preset(), 1u);

  EXPECT_EQ(out.write(ramp(10000)), 10000u);
  EXPECT_EQ(out.write(ramp(5)), 5u);
  EXPECT_EQ(out.queued(), 0u);
  const AudioOutputStats s = out.stats();
  EXPECT_EQ(s.offered, 10005u);
  EXPECT_EQ(s.dropped, 0u);
  EXPECT_EQ(s.underrunSamples, 0u);

  out.setVolume(300, true);
  EXPECT_EQ(out.volume(), 100u);
  EXPECT_TRUE(out.muted());
  out.setRunning(true);
  out.setRunning(false);
  out.clear();
  EXPECT_EQ(out.clearCount(), 2u);  // one for starting, one for clear
  out.setBufferPreset(9);
  EXPECT_EQ(out.preset(), 9u);
}

}  // namespace

namespace {

TEST(SampleRing, OneProducerAndOneConsumerKeepTheStreamInOrder) {
  velbra::platform::SampleRing ring(1024);
  constexpr std::uint32_t kItems = 400000;
  std::thread producer([&] {
    std::vector<float> batch(97);
    std::uint32_t next = 0;
    while (next < kItems) {
      const std::size_t n = std::min<std::size_t>(batch.size(), kItems - next);
      for (std::size_t i = 0; i < n; ++i) batch[i] = static_cast<float>(next + i);
      next += static_cast<std::uint32_t>(ring.write({batch.data(), n}));
    }
  });
  std::vector<float> out(61);
  std::uint32_t expected = 0;
  bool ordered = true;
  while (expected < kItems) {
    const std::size_t got = ring.read(out);
    for (std::size_t i = 0; i < got; ++i)
      ordered = ordered && out[i] == static_cast<float>(expected++);
    if (got == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(ring.fill(), 0u);
}

}  // namespace
