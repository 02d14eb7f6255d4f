#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/um6576/psg_um6576.hpp"
#include "shared/core_error.hpp"

namespace velbra::testsupport {
namespace {

using logic::hardware::MasterScheduler;
using logic::hardware::PcmJitterQueue;
using logic::hardware::PsgUm6576;

constexpr std::int64_t kPeriod = 15;
constexpr double kRate = 1773447.4666667;

double peak(const std::vector<float>& samples) {
  double p = 0;
  for (float s : samples) p = std::max(p, std::abs(static_cast<double>(s)));
  return p;
}

class PsgTest : public ::testing::Test {
 protected:
  void run(std::int64_t cycles) {
    scheduler.advance(cycles * kPeriod);
    psg.catchUp(scheduler.now());
  }
  MasterScheduler scheduler;
  PsgUm6576 psg{scheduler, kPeriod, kRate};
};

TEST_F(PsgTest, SweepRegistersChangeNothing) {
  psg.write(0x4015, 0x03);
  psg.write(0x4000, 0xBF);
  psg.write(0x4002, 0x80);
  psg.write(0x4003, 0x01);
  const PsgUm6576::Pulse before = psg.pulse(0);
  psg.write(0x4001, 0xFF);
  psg.write(0x4005, 0xFF);
  EXPECT_EQ(psg.pulse(0).period, before.period);
  EXPECT_EQ(psg.pulse(0).duty, before.duty);
  EXPECT_EQ(psg.pulse(0).length, before.length);
  EXPECT_EQ(psg.pulse(1).period, 0);
  // Held at a high period a pulse would be muted by the 2A03's sweep; here it keeps sounding.
  psg.write(0x4002, 0xFF);
  psg.write(0x4003, 0x07);
  run(20000);
  std::vector<float> out;
  psg.takeSamples(out);
  EXPECT_GT(peak(out), 0.01);
}

TEST_F(PsgTest, StatusReadsLengthCountersInTheLowFourBits) {
  EXPECT_EQ(psg.read(0x4015), (contracts::hardware::BusValue{0x00, 0x0F}));
  psg.write(0x4015, 0x0F);
  psg.write(0x4003, 0x08);
  psg.write(0x400B, 0x08);
  psg.write(0x400F, 0x08);
  EXPECT_EQ(psg.read(0x4015), (contracts::hardware::BusValue{0x0D, 0x0F}));
  psg.write(0x4015, 0x08);  // a cleared enable zeroes the counter
  EXPECT_EQ(psg.peek(0x4015).value, 0x08);
  EXPECT_EQ(psg.read(0x4014), contracts::hardware::kUndriven);
  // Lengths load only when enabled.
  psg.write(0x4007, 0x08);
  EXPECT_EQ(psg.pulse(1).length, 0);
}

TEST_F(PsgTest, LengthCountersRunOnTheFreeFrameDivider) {
  psg.write(0x4015, 0x01);
  psg.write(0x4003, 0x18);  // length table[3] = 2
  ASSERT_EQ(psg.pulse(0).length, 2);
  run(PsgUm6576::kFrameDivider * 2 - 1);
  EXPECT_EQ(psg.pulse(0).length, 2);
  run(1);  // second quarter-frame clock: the first half-frame
  EXPECT_EQ(psg.pulse(0).length, 1);
  run(PsgUm6576::kFrameDivider * 2);
  EXPECT_EQ(psg.pulse(0).length, 0);
}

TEST_F(PsgTest, DacStepsAreFilteredBelowTheirCutoff) {
  // A 1 kHz square wave passes the 4.7 kHz filter; a 12 kHz one is much weaker.
  const auto amplitudeAt = [&](double hz) {
    psg.reset(true);
    std::vector<float> out, all;
    const std::int64_t half = static_cast<std::int64_t>(26601712.0 / hz / 2);
    for (int i = 0; i < 2000; ++i) {
      psg.setDacLevel(i & 1 ? 0.2 : -0.2);
      scheduler.advance(half);
    }
    psg.takeSamples(out);
    all.assign(out.begin() + static_cast<std::ptrdiff_t>(out.size() / 2), out.end());
    return peak(all);
  };
  const double low = amplitudeAt(1000);
  const double high = amplitudeAt(12000);
  EXPECT_GT(low, 0.2);
  EXPECT_LT(high, low * 0.2);
}

TEST(PcmJitterQueueTest, SteadyBytesPlayImmediatelyThenThroughAQueue) {
  PcmJitterQueue queue(kRate);
  const std::uint64_t interval = 200;
  std::uint64_t c = 1000;
  int immediate = 0;
  for (int i = 0; i < 65; ++i, c += interval) {
    queue.push(c, static_cast<std::uint8_t>(i));
    if (queue.pop(c) == i) ++immediate;
  }
  EXPECT_EQ(immediate, 65);  // the first byte and the first 64 intervals
  EXPECT_FALSE(queue.queued());
  queue.push(c, 65);
  EXPECT_TRUE(queue.queued());
  EXPECT_EQ(queue.pop(c), -1);
  for (int i = 66; i < 76; ++i) {
    c += interval;
    queue.push(c, static_cast<std::uint8_t>(i));
  }
  EXPECT_FALSE(queue.playing());
  c += interval;
  queue.push(c, 76);  // the twelfth queued byte starts playback
  EXPECT_TRUE(queue.playing());
  EXPECT_EQ(queue.pop(c), 65);
  EXPECT_EQ(queue.size(), 11);
}

TEST(PcmJitterQueueTest, APauseRestartsTheQueue) {
  PcmJitterQueue queue(kRate);
  std::uint64_t c = 0;
  for (int i = 0; i < 80; ++i, c += 100) queue.push(c, 1);
  EXPECT_TRUE(queue.queued());
  const auto gap = static_cast<std::uint64_t>(kRate * 0.0006) + 1;
  queue.push(c + gap, 9);
  EXPECT_FALSE(queue.queued());
  EXPECT_EQ(queue.size(), 0);
  EXPECT_EQ(queue.pop(c + gap), 9);
}

TEST_F(PsgTest, QueuedPcmBytesReachTheOutput) {
  for (int i = 0; i < 400; ++i) {
    psg.queueSample(i & 8 ? 255 : 0);
    scheduler.advance(100 * kPeriod);
  }
  std::vector<float> out;
  psg.takeSamples(out);
  EXPECT_GT(peak(out), 0.1);
  EXPECT_LE(peak(out), 1.0);
}

TEST(PsgUm6576Construction, RefusesBadClocks) {
  MasterScheduler scheduler;
  for (auto [period, rate] : {std::pair{0L, kRate}, std::pair{15L, 0.0}, std::pair{-1L, kRate}}) {
    try {
      PsgUm6576 psg(scheduler, period, rate);
      ADD_FAILURE() << period << " " << rate;
    } catch (const shared::CoreError& e) {
      EXPECT_EQ(e.code(), "hardware.invalidArgument");
      EXPECT_STREQ(e.what(), "PSG 的时钟参数必须大于 0");
    }
  }
}

}  // namespace
}  // namespace velbra::testsupport
