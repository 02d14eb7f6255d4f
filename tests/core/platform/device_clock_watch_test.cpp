// The sound server's own holes, told from the times of the device thread's calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sound/device_clock_watch.hpp"

namespace {

using velbra::platform::DeviceClockWatch;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kCall = 256;
constexpr std::int64_t kCallNs = 1'000'000'000LL * kCall / kRate;

struct Case {
  const char* name;
  std::int64_t holeNs;    // the server plays this much silence of its own at 3 s
  std::int64_t lateNs;    // calls held up this long at 3 s (the server still full)
  std::int64_t jitterNs;  // each call this much late, every other call
  double clockPpm;        // the device clock's drift
  int holes;
  std::int64_t slowNs = 0;  // from 3 s on, for 300 ms, every call this much late, then on time
  std::int64_t secondHoleNs = 0;  // a second hole, at 3 s + secondAtNs
  std::int64_t secondAtNs = 0;
};

struct Found {
  std::vector<std::uint64_t> lengths;
  std::vector<std::int64_t> atNs;
};

// Ten seconds of calls of 256 samples on a server clock, as a pull device meets them: each call
// comes when the server has room for it, so a call's time is its samples' due time less the
// server's buffer, plus any lateness.
Found run(const Case& c) {
  DeviceClockWatch watch(kRate);
  Found found;
  std::int64_t shift = 0;
  bool second = false;
  const double scale = 1.0 + c.clockPpm * 1e-6;
  for (std::int64_t call = 0; call * kCallNs < 10'000'000'000LL; ++call) {
    std::int64_t due =
        static_cast<std::int64_t>(static_cast<double>(call * kCallNs) * scale) + shift;
    if (shift == 0 && due >= 3'000'000'000LL) shift = c.holeNs, due += shift;
    if (c.secondHoleNs && !second && due >= 3'000'000'000LL + c.secondAtNs)
      second = true, shift += c.secondHoleNs, due += c.secondHoleNs;
    std::int64_t at = due;
    if (c.lateNs && due >= 3'000'000'000LL && due < 3'000'000'000LL + c.lateNs)
      at = 3'000'000'000LL + c.lateNs;  // the calls queued behind the late one come at once
    if (call % 2) at += c.jitterNs;
    if (c.slowNs && due >= 3'000'000'000LL && due < 3'300'000'000LL) at += c.slowNs;
    if (const std::uint64_t hole = watch.onCall(at, kCall)) {
      found.lengths.push_back(hole);
      found.atNs.push_back(watch.lastHoleAtNs());
    }
  }
  return found;
}

TEST(DeviceClockWatch, CountsTheServersHolesAndNotItsLateOrDriftingCalls) {
  const Case cases[] = {
      {"steady", 0, 0, 0, 0.0, 0},
      {"a hole of one 3.75 ms block", 3'750'000, 0, 0, 0.0, 1},
      {"a hole of 30 ms among jittering calls", 30'000'000, 0, 3'000'000, 0.0, 1},
      {"calls 100 ms late, the server full", 0, 100'000'000, 0, 0.0, 0},
      {"calls 400 ms late, the server full", 0, 400'000'000, 0, 0.0, 0},
      {"a clock 300 ppm slow", 0, 0, 0, 300.0, 0},
      {"a clock 300 ppm fast", 0, 0, 0, -300.0, 0},
      {"a hole of 1 ms (below what is told)", 1'000'000, 0, 0, 0.0, 0},
      // A server whose main thread answers late for a while, its buffer riding it out: the
      // calls' lag rises for three windows and comes back.
      {"calls 6 ms late for 300 ms, then on time", 0, 0, 0, 0.0, 0, 6'000'000},
      // Holes that come close together are each a hole to the server and to a listener.
      {"two holes 250 ms apart", 10'000'000, 0, 0, 0.0, 2, 0, 20'000'000, 250'000'000},
      {"two holes 150 ms apart among jitter", 10'000'000, 0, 2'000'000, 0.0, 2, 0, 10'000'000,
       150'000'000},
  };
  for (const Case& c : cases) {
    const Found found = run(c);
    EXPECT_EQ(static_cast<int>(found.lengths.size()), c.holes) << c.name;
    if (static_cast<int>(found.lengths.size()) != c.holes) continue;
    const std::int64_t lengths[2] = {c.holeNs, c.secondHoleNs};
    const std::int64_t starts[2] = {3'000'000'000LL, 3'000'000'000LL + c.secondAtNs};
    for (int i = 0; i < c.holes; ++i) {
      const double expected = static_cast<double>(lengths[i]) * kRate / 1e9;
      EXPECT_NEAR(static_cast<double>(found.lengths[i]), expected, 0.1 * expected + 2) << c.name;
      // Told to the window it was seen in.
      EXPECT_NEAR(static_cast<double>(found.atNs[i]), static_cast<double>(starts[i]),
                  static_cast<double>(DeviceClockWatch::kWindowNs))
          << c.name;
    }
  }
}

TEST(DeviceClockWatch, ARestartTakesTheClockAfresh) {
  DeviceClockWatch watch(kRate);
  std::int64_t at = 0;
  for (int i = 0; i < 1000; ++i, at += kCallNs) EXPECT_EQ(watch.onCall(at, kCall), 0u);
  // A new device starts later: without the restart the pause would read as a hole.
  watch.restart();
  at += 2'000'000'000;
  for (int i = 0; i < 1000; ++i, at += kCallNs) EXPECT_EQ(watch.onCall(at, kCall), 0u);
}

// A new stream's first buffer, the server's wait before it plays the stream, and its asking
// for all it holds at its start at once (2 s, after which it holds 20 ms): the clock starts
// once the calls come at the device's pace; a hole after that is still told.
TEST(DeviceClockWatch, TheClockStartsOnceTheCallsComeAtTheDevicesPace) {
  DeviceClockWatch watch(kRate);
  std::int64_t at = 0;
  EXPECT_EQ(watch.onCall(at, kCall), 0u);
  at += 2'000'000'000;
  std::vector<std::uint64_t> found;
  for (int i = 0; i < 375; ++i, at += 100'000)  // 2 s asked for within 37.5 ms
    if (const std::uint64_t hole = watch.onCall(at, kCall)) found.push_back(hole);
  // The server plays what it asked for, then asks at its pace from 20 ms ahead.
  at += 2'000'000'000 - 20'000'000 - 37'500'000;
  for (int i = 0; i < 2000; ++i, at += kCallNs) {
    if (i == 1000) at += 10'000'000;
    if (const std::uint64_t hole = watch.onCall(at, kCall)) found.push_back(hole);
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(static_cast<double>(found[0]), 480.0, 10.0);
}

}  // namespace
