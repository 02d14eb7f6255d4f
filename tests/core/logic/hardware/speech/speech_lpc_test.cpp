#include "logic/hardware/speech/speech_lpc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "bootstrap/hardware/speech_unit.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/speech/lpc_tables.hpp"
#include "logic/hardware/speech/tms5220_model.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::hardware {
namespace {

using Variant = SpeechLpc::Variant;

constexpr double kClock = 21477272.0;

// Packs frame fields: each field most significant bit first, each byte filled from bit 0.
class FrameWriter {
 public:
  FrameWriter& field(std::uint32_t value, unsigned bits) {
    for (int i = static_cast<int>(bits) - 1; i >= 0; --i) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() =
          static_cast<std::uint8_t>(bytes_.back() | (((value >> i) & 1) << (count_ % 8)));
      ++count_;
    }
    return *this;
  }
  // A narrow-coding voiced frame with coefficients near zero.
  FrameWriter& voiced(unsigned energy, unsigned pitch) {
    field(energy, 4).field(0, 1).field(pitch, 6);
    const unsigned k[10] = {23, 9, 8, 6, 7, 6, 7, 3, 3, 3};
    const unsigned widths[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
    for (int i = 0; i < 10; ++i) field(k[i], widths[i]);
    return *this;
  }
  FrameWriter& repeat(unsigned energy, unsigned pitch) {
    return field(energy, 4).field(1, 1).field(pitch, 6);
  }
  FrameWriter& stop() { return field(15, 4); }
  // Pads to a whole byte and hands the bytes out.
  std::vector<std::uint8_t> take() {
    std::vector<std::uint8_t> out;
    out.swap(bytes_);
    count_ = 0;
    return out;
  }
  // Hands out the complete bytes only; a partial one waits for the next fields.
  std::vector<std::uint8_t> takeWhole() {
    const std::size_t whole = count_ / 8;
    std::vector<std::uint8_t> out(bytes_.begin(),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(whole));
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(whole));
    count_ %= 8;
    return out;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  unsigned count_ = 0;
};

struct Rig {
  explicit Rig(Variant v) : chip(scheduler, kClock, v) {
    chip.setSampleSink([this](double level) { levels.push_back(level); });
  }
  void write(const std::vector<std::uint8_t>& bytes) {
    for (auto b : bytes) chip.write(0, b);
  }
  // Brings the chip into the talking state with two frames queued and consumed.
  void startTalking() {
    if (chip.variant() == Variant::subor) chip.write(0, 11);
    if (chip.variant() == Variant::lingtong) chip.write(0, 0xFC);
    if (chip.variant() == Variant::bung) scheduler.advance(1000000);
    FrameWriter w;
    w.voiced(10, 33).voiced(10, 33);
    if (chip.variant() == Variant::bbg) {
      // The wide coding: a frame of 55 bits, twice.
      chip.write(0, 0xD6);
      w.take();
      for (int i = 0; i < 2; ++i) {
        w.field(10, 4).field(0, 1).field(40, 7);
        const unsigned widths[10] = {6, 6, 5, 5, 4, 4, 4, 3, 3, 3};
        for (unsigned width : widths) w.field((1u << width) / 2, width);
      }
    }
    write(w.take());
    ASSERT_TRUE(chip.talking());
  }

  MasterScheduler scheduler;
  SpeechLpc chip;
  std::vector<double> levels;
};

TEST(SpeechLpc, RefusesAClockThatIsNotPositive) {
  MasterScheduler scheduler;
  try {
    SpeechLpc chip(scheduler, 0.0, Variant::yuxing);
    FAIL() << "built";
  } catch (const shared::CoreError& error) {
    EXPECT_EQ(error.code(), "hardware.invalidArgument");
    EXPECT_STREQ(error.what(), "语音芯片的主时钟频率必须大于 0");
  }
}

TEST(SpeechLpc, FifoKeepsFifteenBytesAndDropsTheSixteenth) {
  // The "bung" chip consumes nothing during its start-up delay.
  Rig rig(Variant::bung);
  for (int i = 0; i < 16; ++i) rig.chip.write(0, static_cast<std::uint8_t>(0x30 + i));
  ASSERT_EQ(rig.chip.queuedBytes(), 15u);
  EXPECT_EQ(rig.chip.queuedByte(0), 0x30);
  EXPECT_EQ(rig.chip.queuedByte(14), 0x3E);
}

TEST(SpeechLpc, StatusAndReadyFollowTheVariantTables) {
  struct Case {
    Variant variant;
    std::size_t queued;
    std::uint8_t status;
    bool ready;
  };
  const Case cases[] = {
      {Variant::subor, 14, 0x80, true},   {Variant::subor, 15, 0x00, false},
      {Variant::bbg, 14, 0x8F, true},     {Variant::bbg, 15, 0x0F, false},
      {Variant::yuxing, 7, 0x00, true},   {Variant::yuxing, 8, 0x80, false},
      {Variant::bung, 7, 0x40, true},     {Variant::bung, 8, 0x00, false},
      {Variant::lingtong, 8, 0x80, true}, {Variant::lingtong, 9, 0x00, false},
  };
  for (const Case& c : cases) {
    Rig rig(c.variant);
    rig.startTalking();
    // While a frame plays, queued bytes wait.
    while (rig.chip.queuedBytes() < c.queued) rig.chip.write(0, 0x00);
    SCOPED_TRACE(testing::Message()
                 << "variant " << static_cast<int>(c.variant) << " queued " << c.queued);
    EXPECT_EQ(rig.chip.queuedBytes(), c.queued);
    EXPECT_EQ(rig.chip.read(0x1234), (contracts::hardware::BusValue{c.status, 0xFF}));
    EXPECT_EQ(rig.chip.peek(0), rig.chip.read(0));
    EXPECT_EQ(rig.chip.ready(), c.ready);
  }
}

TEST(SpeechLpc, BungCountsAPendingNibbleAndIsNeverReadyDuringStartUp) {
  Rig rig(Variant::bung);
  EXPECT_TRUE(rig.chip.startupPending());
  EXPECT_FALSE(rig.chip.ready());
  EXPECT_EQ(rig.chip.status(), 0x00);
  rig.startTalking();
  while (rig.chip.queuedBytes() < 7) rig.chip.write(0, 0);
  rig.chip.writeNibble(0x3);  // 7 x 8 + 4 = 60 bits
  EXPECT_TRUE(rig.chip.ready());
  rig.chip.writeNibble(0x0);
  EXPECT_FALSE(rig.chip.ready());
}

TEST(SpeechLpc, SuborWaitsForItsStartByteAndShowsTheStopUntilByteFifteen) {
  Rig rig(Variant::subor);
  rig.write({0x55, 0x0F, 0x20});
  EXPECT_EQ(rig.chip.state(), SpeechLpc::State::idle);
  EXPECT_EQ(rig.chip.queuedBytes(), 0u);
  rig.chip.write(0, 11);
  EXPECT_EQ(rig.chip.state(), SpeechLpc::State::starting);
  EXPECT_FALSE(rig.chip.wideCoding());
  rig.chip.write(0, 0x0F);  // energy 15: stop
  EXPECT_EQ(rig.chip.state(), SpeechLpc::State::stopped);
  EXPECT_EQ(rig.chip.status() & 0x0F, 0x0F);
  rig.write({0x20, 0x10});
  EXPECT_EQ(rig.chip.status() & 0x0F, 0x0F);
  rig.chip.write(0, 15);
  EXPECT_EQ(rig.chip.state(), SpeechLpc::State::idle);
  EXPECT_EQ(rig.chip.status() & 0x0F, 0x00);
  rig.chip.write(0, 10);
  EXPECT_TRUE(rig.chip.wideCoding());
}

TEST(SpeechLpc, BbgDiscardsEverythingAfterAStopUntilReset) {
  Rig rig(Variant::bbg);
  rig.write({0x00, 0x0A, 0xD6, 0x0F});
  EXPECT_EQ(rig.chip.state(), SpeechLpc::State::stopped);
  rig.write({15, 0xD6, 0x11});
  EXPECT_EQ(rig.chip.state(), SpeechLpc::State::stopped);
  rig.chip.reset(false);
  EXPECT_EQ(rig.chip.state(), SpeechLpc::State::idle);
}

TEST(SpeechLpc, AStopAsTheFirstFrameEndsSpeechBeforeAnySample) {
  Rig rig(Variant::yuxing);
  rig.chip.write(0, 0x0F);
  rig.scheduler.advance(static_cast<contracts::hardware::MasterTime>(kClock / 10));
  EXPECT_EQ(rig.chip.state(), SpeechLpc::State::starting);
  EXPECT_EQ(rig.chip.framesPlayed(), 0u);
  EXPECT_TRUE(rig.levels.empty());
  EXPECT_EQ(rig.scheduler.queuedCount(), 0u);
}

TEST(SpeechLpc, LingtongSkipsToItsMarkerAndStartsAfterOneFrame) {
  Rig rig(Variant::lingtong);
  FrameWriter w;
  rig.write(w.voiced(10, 33).take());
  EXPECT_EQ(rig.chip.queuedBytes(), 0u);  // skipped: no marker yet
  EXPECT_EQ(rig.chip.state(), SpeechLpc::State::starting);
  rig.chip.write(0, 0xFC);
  rig.write(w.voiced(10, 33).take());
  EXPECT_TRUE(rig.chip.talking());
  EXPECT_DOUBLE_EQ(rig.chip.clocksPerSample(), kClock / 8000);
}

TEST(SpeechLpc, ControlWritesFormBytes) {
  {
    Rig rig(Variant::bung);
    for (std::uint8_t v : {0xFF, 0xC1, 0xC4}) rig.chip.writeScrambled(v);
    ASSERT_EQ(rig.chip.queuedBytes(), 1u);
    EXPECT_EQ(rig.chip.queuedByte(0), 0x00);  // 0x41 ^ 0x41
    rig.chip.writeScrambled(0xC2);
    rig.chip.writeScrambled(0x10);  // ignored
    rig.chip.writeScrambled(0xC7);
    ASSERT_EQ(rig.chip.queuedBytes(), 2u);
    EXPECT_EQ(rig.chip.queuedByte(1), 0x72 ^ 0x41);
    rig.chip.writeScrambled(0x00);  // resets
    EXPECT_EQ(rig.chip.queuedBytes(), 0u);
  }
  {
    Rig rig(Variant::bung);
    rig.chip.writeNibble(0x13);
    rig.chip.writeNibble(0x2A);
    rig.chip.writeTaggedNibble(0x54);
    rig.chip.writeTaggedNibble(0x5B);
    ASSERT_EQ(rig.chip.queuedBytes(), 2u);
    EXPECT_EQ(rig.chip.queuedByte(0), 0xA3);
    EXPECT_EQ(rig.chip.queuedByte(1), 0xB4);
    rig.chip.writeTaggedNibble(0x64);  // not tagged 5: reset
    EXPECT_EQ(rig.chip.queuedBytes(), 0u);
  }
}

TEST(SpeechLpc, UnderrunIsSilentAndTheNextFrameResumes) {
  Rig rig(Variant::yuxing);
  rig.startTalking();
  // Two frames of 20 ms, then nothing.
  rig.scheduler.advance(static_cast<contracts::hardware::MasterTime>(kClock * 0.05));
  EXPECT_EQ(rig.chip.framesPlayed(), 2u);
  EXPECT_TRUE(rig.chip.talking());
  EXPECT_EQ(rig.chip.outputLevel(), 0.0);
  const std::size_t before = rig.levels.size();
  FrameWriter w;
  rig.write(w.repeat(10, 33).take());
  rig.scheduler.advance(static_cast<contracts::hardware::MasterTime>(kClock * 0.01));
  EXPECT_GT(rig.levels.size(), before);
}

// ---- Pitch measured from the mixed output -------------------------------------------------

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / static_cast<double>(len);
    const std::complex<double> wl(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// The strongest spectral line between 60 Hz and 2 kHz, refined between its neighbours.
double dominantFrequency(const std::vector<float>& samples, double rate) {
  const std::size_t n = 32768;
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (n - 1));
    a[i] = samples[samples.size() - n + i] * hann;
  }
  fft(a);
  const auto bin = [&](double hz) { return static_cast<std::size_t>(hz * n / rate); };
  std::size_t best = bin(60);
  for (std::size_t k = bin(60); k < bin(2000); ++k) {
    if (std::abs(a[k]) > std::abs(a[best])) best = k;
  }
  const double l = std::log(std::abs(a[best - 1])), c = std::log(std::abs(a[best])),
               r = std::log(std::abs(a[best + 1]));
  const double offset = 0.5 * (l - r) / (l - 2 * c + r);
  return (static_cast<double>(best) + offset) * rate / n;
}

TEST(SpeechUnit, AVoicedFrameSoundsAtItsPitch) {
  struct Case {
    unsigned pitchIndex;
    unsigned pitchValue;  // the narrow table, x 16
  };
  for (const Case c :
       {Case{33, 52 * 16}, Case{20, 34 * 16}, Case{50, 98 * 16}, Case{63, 159 * 16}}) {
    ASSERT_EQ(lpc::narrowCoding().pitch[c.pitchIndex], static_cast<int>(c.pitchValue));
    MasterScheduler scheduler;
    bootstrap::hardware::SpeechUnit unit(scheduler, kClock, Variant::yuxing);
    SpeechLpc& chip = unit.chip();
    FrameWriter w;
    for (auto b : w.voiced(10, c.pitchIndex).takeWhole()) chip.write(0, b);
    std::vector<float> output;
    const auto framePeriod = static_cast<contracts::hardware::MasterTime>(kClock / 60);
    for (int frame = 0; frame < 60; ++frame) {
      for (int part = 0; part < 10; ++part) {
        while (chip.ready()) {
          for (auto b : w.repeat(10, c.pitchIndex).takeWhole()) chip.write(0, b);
        }
        scheduler.advance(framePeriod / 10);
      }
      std::vector<float> samples(800, 0.0f);
      unit.mixAudio(samples);
      output.insert(output.end(), samples.begin(), samples.end());
    }
    const double expected = 10000.0 / (c.pitchValue / 16.0);
    EXPECT_NEAR(dominantFrequency(output, 48000), expected, expected * 0.01)
        << "pitch index " << c.pitchIndex;
  }
}

// A machine that talks while nothing mixes its sound (a run at full speed, no sound device):
// the queue of level changes stays within its bound for a simulated minute, and the next mix
// still starts from the latest output.
TEST(SpeechUnit, TalkingForAMinuteUnmixedKeepsTheQueueBounded) {
  MasterScheduler scheduler;
  bootstrap::hardware::SpeechUnit unit(scheduler, kClock, Variant::yuxing);
  SpeechLpc& chip = unit.chip();
  FrameWriter w;
  for (auto b : w.voiced(10, 33).takeWhole()) chip.write(0, b);
  const auto tick = static_cast<contracts::hardware::MasterTime>(kClock / 600);
  std::size_t most = 0;
  std::size_t atHalfMinute = 0;
  for (int t = 0; t < 600 * 60; ++t) {
    while (chip.ready()) {
      for (auto b : w.repeat(10, 33).takeWhole()) chip.write(0, b);
    }
    scheduler.advance(tick);
    most = std::max(most, unit.queuedChanges());
    if (t == 600 * 30) atHalfMinute = unit.queuedChanges();
  }
  EXPECT_TRUE(chip.talking());
  EXPECT_GT(chip.framesPlayed(), 2000u) << "the chip did not talk for the minute";
  EXPECT_LE(most, bootstrap::hardware::SpeechUnit::kMaxQueued);
  EXPECT_GT(atHalfMinute, 0u);
  EXPECT_LE(unit.queuedChanges(), bootstrap::hardware::SpeechUnit::kMaxQueued);

  std::vector<float> samples(800, 0.0f);
  unit.mixAudio(samples);
  EXPECT_EQ(unit.queuedChanges(), 0u);
  EXPECT_NE(std::count(samples.begin(), samples.end(), 0.0f), 800) << "the mix lost the speech";
}

TEST(SpeechUnit, MixingAddsToTheBufferAndClamps) {
  MasterScheduler scheduler;
  bootstrap::hardware::SpeechUnit unit(scheduler, kClock, Variant::yuxing);
  scheduler.advance(1000);
  std::vector<float> samples = {0.25f, 1.5f, -3.0f};
  unit.mixAudio(samples);
  EXPECT_EQ(samples, (std::vector<float>{0.25f, 1.0f, -1.0f}));
}

// ---- TMS5220 model ---------------------------------------------------------------------

LpcParameters frameOf(int energy, int pitch, int k1) {
  LpcParameters f{};
  f[0] = static_cast<std::int16_t>(energy * 256);
  f[1] = static_cast<std::int16_t>(pitch * 16);
  f[2] = static_cast<std::int16_t>(k1 * 64);
  for (int i = 3; i < 12; ++i) f[i] = static_cast<std::int16_t>(64 * (i * 7));
  return f;
}

TEST(Tms5220Model, FirstVoicedSampleAfterResetIsSilent) {
  Tms5220Model model;
  model.loadFrame(frameOf(114, 50, 100));
  EXPECT_EQ(model.nextSample(), 0);
}

TEST(Tms5220Model, AChangeOfVoicingHoldsTheParametersUntilTheLastPeriod) {
  Tms5220Model model;
  model.loadFrame(frameOf(33, 0, -200));  // unvoiced
  for (int i = 0; i < 200; ++i) model.nextSample();
  const auto before = model.current();
  EXPECT_EQ(before[1], 0);
  EXPECT_EQ(before[2], -200);
  model.loadFrame(frameOf(47, 60, 300));  // voiced
  ASSERT_TRUE(model.inhibited());
  for (int i = 0; i < 175; ++i) {
    model.nextSample();
    ASSERT_EQ(model.current(), before) << "sample " << i;
  }
  model.nextSample();  // the last interpolation period copies the targets
  EXPECT_EQ(model.current()[0], 47);
  EXPECT_EQ(model.current()[1], 60);
  EXPECT_EQ(model.current()[2], 300);
  for (int i = 176; i < 200; ++i) model.nextSample();

  // Voiced to voiced interpolates from the first period on: 1/8 of the way.
  model.loadFrame(frameOf(47, 100, 300));
  EXPECT_FALSE(model.inhibited());
  model.nextSample();
  EXPECT_EQ(model.current()[1], 60 + (40 >> 3));
}

TEST(Tms5220Model, OutputClipsAtTwelveBitsTimesSixteen) {
  Tms5220Model model;
  // A strongly resonant first stage drives the lattice past the clip level.
  LpcParameters f{};
  f[0] = 114 * 256;
  f[1] = 40 * 16;
  f[2] = -501 * 64;
  for (int frame = 0; frame < 5; ++frame) {
    model.loadFrame(f);
    for (int i = 0; i < 200; ++i) {
      const std::int16_t s = model.nextSample();
      ASSERT_LE(s, 32752);
      ASSERT_GE(s, -32768);
      ASSERT_EQ(s % 16, 0);
      if (s == 32752) return;
    }
  }
  FAIL() << "never clipped";
}

}  // namespace
}  // namespace velbra::logic::hardware
