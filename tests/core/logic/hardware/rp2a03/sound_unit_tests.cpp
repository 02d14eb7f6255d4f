// The sound unit, its synthesiser, sprite DMA and the controller port on a bare bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <tuple>
#include <vector>

#include "logic/hardware/rp2a03/input_port.hpp"
#include "logic/hardware/rp2a03/pad_apu_port.hpp"
#include "logic/hardware/rp2a03/apu2a03.hpp"
#include "logic/hardware/rp2a03/apu_channels.hpp"
#include "logic/hardware/rp2a03/dma2a03.hpp"
#include "logic/hardware/kernel/joypad.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/rp2a03/pad2a03.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/sound/band_limited_synth.hpp"
#include "port_listeners.hpp"
#include "shared/core_error.hpp"

namespace velbra {
namespace {

namespace ch = contracts::hardware;
using namespace logic::hardware;
using rp2a03test::kPeriod;

constexpr double kCpuHz = 1789772.6666667;

// Answers every read with the low address byte and records reads and writes with their time.
class RecordingMemory final : public ch::BusDevice {
 public:
  explicit RecordingMemory(const MasterScheduler& s) : scheduler_(s) {}
  struct Access {
    std::uint16_t address;
    std::uint8_t value;
    ch::MasterTime time;
  };
  ch::BusValue read(std::uint16_t a) override {
    reads.push_back({a, static_cast<std::uint8_t>(a), scheduler_.now()});
    return ch::driven(static_cast<std::uint8_t>(a));
  }
  void write(std::uint16_t a, std::uint8_t v) override {
    writes.push_back({a, v, scheduler_.now()});
  }
  ch::BusValue peek(std::uint16_t a) override { return ch::driven(static_cast<std::uint8_t>(a)); }
  std::vector<Access> reads;
  std::vector<Access> writes;

 private:
  const MasterScheduler& scheduler_;
};

class SoundUnitTest : public ::testing::Test {
 protected:
  SoundUnitTest() {
    bus.mount(0x2000, 0x3FFF, &memory);
    bus.mount(0x8000, 0xFFFF, &memory);
    apu.reset(true);
  }
  // Moves the clock to the middle of the c-th CPU cycle since power-on, where the CPU makes its
  // accesses.
  void toCycle(std::uint64_t c) {
    const ch::MasterTime t = static_cast<ch::MasterTime>(c) * kPeriod - kPeriod / 2;
    scheduler.advance(t - scheduler.now());
  }
  // From cycle 100 a sample of 33 bytes from $C000, looping at the fastest rate: a byte every
  // 432 cycles.
  void startLoopingSample() {
    toCycle(100);
    apu.write(0x4010, 0x4F);
    apu.write(0x4013, 0x02);
    apu.write(0x4015, 0x10);
  }
  // The frame counter's mode word in a saved section: after the tag (4), the channel records
  // (42 + 42 + 22 + 22 + 34) and the cycle count (8).
  static constexpr std::size_t kModeAt = 4 + 42 + 42 + 22 + 22 + 34 + 8;
  // Runs to cycle c and takes the samples made since the last take.
  std::vector<float> samplesTo(std::uint64_t c) {
    toCycle(c);
    apu.catchUp(scheduler.now());
    std::vector<float> out;
    apu.takeSamples(out);
    return out;
  }
  // Puts the clock back where `saved` was taken and loads it, all of it.
  void loadAt(ch::MasterTime time, ch::EventId nextId, const ch::StateBytes& saved) {
    scheduler.restore(time, nextId);
    ch::StateReader in(saved);
    apu.loadState(in);
    EXPECT_EQ(in.remaining(), 0u);
  }

  MasterScheduler scheduler;
  IrqWire irq;
  RdyWire rdy;
  CpuBus16 bus;
  RecordingMemory memory{scheduler};
  Apu2a03 apu{bus, scheduler, irq, rdy, kPeriod, kCpuHz, false};
};

TEST_F(SoundUnitTest, FrameIrqRisesOnItsCycleAfterPowerOnWithoutCatchUp) {
  // The mode write of the reset lands two cycles in; the IRQ comes 29828 cycles after that.
  constexpr std::uint64_t kIrqCycle = 2 + 29828;
  toCycle(kIrqCycle - 1);
  EXPECT_FALSE(irq.asserted()) << "IRQ already up at cycle " << kIrqCycle - 1;
  toCycle(kIrqCycle);
  EXPECT_TRUE(irq.asserted()) << "IRQ not up at cycle " << kIrqCycle;
  toCycle(kIrqCycle + 100);
  EXPECT_TRUE(irq.asserted()) << "the flag stays until read";
  EXPECT_EQ(apu.read(0x4015).value & 0x40, 0x40);
  EXPECT_FALSE(irq.asserted()) << "reading $4015 in a put cycle clears the flag at once";
  EXPECT_EQ(apu.read(0x4015).value & 0x40, 0);
}

// Even cycles here (odd ones counted from 0, as the sprite DMA's get cycles are) are put
// cycles: a read in an odd (get) cycle clears the flag only as the next cycle ends, so a read
// in that cycle still finds it, and the line drops before the CPU samples it at that cycle's
// end.
TEST_F(SoundUnitTest, StatusReadInAGetCycleClearsTheFrameFlagAfterTheNextCycle) {
  constexpr std::uint64_t kRead = 2 + 29828 + 101;
  toCycle(kRead);
  EXPECT_EQ(apu.read(0x4015).value & 0x40, 0x40);
  EXPECT_TRUE(irq.asserted()) << "still up in the read's cycle";
  toCycle(kRead + 1);
  EXPECT_TRUE(irq.asserted()) << "still up in the next cycle's accesses";
  toCycle(kRead + 2);
  EXPECT_FALSE(irq.asserted()) << "down once the next cycle has ended";
  EXPECT_EQ(apu.read(0x4015).value & 0x40, 0);
}

// The frame flag is set in three cycles running (29830-29832 here). A $4015 read clears it,
// except when the flag was set in the very cycle of the read: it then reads 1 and stays. A read
// in a get (odd) cycle clears it one cycle late, and a set in that cycle wins.
TEST_F(SoundUnitTest, StatusReadInTheCycleTheFrameFlagRisesLeavesItSet) {
  struct Case {
    std::vector<std::uint64_t> reads;
    std::vector<bool> bits;
    bool heldAfterReads;  // IRQ right after the last read
    bool heldLater;       // IRQ at cycle 29840
  };
  const Case cases[] = {
      {{29829}, {false}, false, true},               // before the flag
      {{29830}, {true}, true, true},                 // the rise itself
      {{29831, 29832}, {true, true}, false, false},  // the late clear lost to 29832's set; the
                                                     // next read clears at once
      {{29832}, {true}, false, false},               // set since 29830: cleared at once, for good
      {{29832, 29833}, {true, false}, false, false},
      {{29833}, {true}, true, false},                // cleared late, after the next cycle
      {{29830, 29834}, {true, true}, false, false},  // kept by the first read, cleared by the next
      {{29831}, {true}, true, true},                 // the late clear loses to 29832's set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reads));
    scheduler.restore(0, scheduler.nextId());
    apu.reset(true);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      toCycle(c.reads[i]);
      EXPECT_EQ((apu.read(0x4015).value & 0x40) != 0, c.bits[i]) << "read " << i;
    }
    EXPECT_EQ(irq.asserted(), c.heldAfterReads);
    toCycle(29840);
    EXPECT_EQ(irq.asserted(), c.heldLater);
  }
}

// Bit 5 of $4015 is not the sound unit's: it is the CPU's bus's (with no DMA in between,
// the last value on the bus).
TEST_F(SoundUnitTest, StatusLeavesBit5OpenAndOtherAddressesUndriven) {
  for (const std::uint8_t last : {std::uint8_t{0x20}, std::uint8_t{0xDF}}) {
    bus.setLastValue(last);
    EXPECT_EQ(apu.read(0x4015).value & 0x20, last & 0x20) << "after " << int{last};
  }
  EXPECT_EQ(apu.read(0x4000).drivenMask, 0);
  EXPECT_EQ(apu.read(0x4017).drivenMask, 0);
}

TEST_F(SoundUnitTest, InhibitWriteClearsFrameIrq) {
  toCycle(30000);
  ASSERT_TRUE(irq.asserted());
  apu.write(0x4017, 0x40);
  EXPECT_FALSE(irq.asserted());
  toCycle(100000);
  EXPECT_FALSE(irq.asserted()) << "inhibited sequence raised the IRQ";
}

TEST_F(SoundUnitTest, PulseFrequencyFromTheOutput) {
  constexpr std::uint32_t kTimer = 253;  // f = cpu / (16 * (t + 1))
  const double expected = kCpuHz / (16.0 * (kTimer + 1));
  toCycle(10);
  apu.write(0x4015, 0x01);
  apu.write(0x4000, 0xBF);  // 50 % duty, halt, constant volume 15
  apu.write(0x4002, kTimer & 0xFF);
  apu.write(0x4003, kTimer >> 8);
  toCycle(static_cast<std::uint64_t>(kCpuHz));
  apu.catchUp(scheduler.now());
  std::vector<float> samples;
  apu.takeSamples(samples);
  ASSERT_GT(samples.size(), 40000u);
  // Count rising zero crossings after the first 0.1 s (high-pass settling).
  int first = -1;
  int last = -1;
  int crossings = 0;
  for (std::size_t i = 4800; i + 1 < samples.size(); ++i) {
    if (samples[i] < 0 && samples[i + 1] >= 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  ASSERT_GT(crossings, 10);
  const double measured = (crossings - 1) * 48000.0 / (last - first);
  EXPECT_NEAR(measured, expected, expected * 0.005) << "measured " << measured << " Hz";
}

TEST_F(SoundUnitTest, SampleFetchesHoldRdyAndReadTheSample) {
  toCycle(100);
  apu.write(0x4010, 0x0F);  // fastest rate, 54 cycles per bit
  apu.write(0x4012, 0x00);  // $C000
  apu.write(0x4013, 0x01);  // 17 bytes
  apu.write(0x4015, 0x10);
  std::vector<std::uint64_t> stalled;
  for (std::uint64_t c = 101; c < 101 + 17 * 8 * 54 + 1000; ++c) {
    toCycle(c);
    if (rdy.asserted()) stalled.push_back(c);
  }
  std::vector<RecordingMemory::Access> fetches;
  for (const auto& r : memory.reads) {
    if (r.address >= 0xC000) fetches.push_back(r);
  }
  ASSERT_EQ(fetches.size(), 17u);
  for (std::size_t i = 0; i < fetches.size(); ++i) {
    EXPECT_EQ(fetches[i].address, 0xC000 + i) << "fetch " << i;
  }
  // Each fetch holds RDY from the request cycle through the cycle of its read, four cycles on.
  std::vector<int> runs;
  for (std::size_t i = 0; i < stalled.size(); ++i) {
    if (i == 0 || stalled[i] != stalled[i - 1] + 1) runs.push_back(0);
    ++runs.back();
  }
  ASSERT_EQ(runs.size(), 17u);
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 5) << "stall " << i;
  EXPECT_EQ(apu.read(0x4015).value & 0x10, 0) << "bytes remain after the sample ended";
}

TEST_F(SoundUnitTest, SavedStateContinuesIdentically) {
  toCycle(100);
  apu.write(0x4015, 0x1F);
  apu.write(0x4000, 0x9F);
  apu.write(0x4002, 0x40);
  apu.write(0x4003, 0x01);
  apu.write(0x4010, 0x4F);  // looping sample
  toCycle(20000);
  apu.catchUp(scheduler.now());
  std::vector<float> discard;
  apu.takeSamples(discard);
  ch::StateBytes saved;
  apu.saveState(saved);
  const auto time = scheduler.now();
  const auto nextId = scheduler.nextId();
  const std::vector<float> first = samplesTo(60000);
  const bool irqFirst = irq.asserted();

  loadAt(time, nextId, saved);
  const std::vector<float> second = samplesTo(60000);
  EXPECT_EQ(irq.asserted(), irqFirst);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first, second) << "the sound differs after loading";
}

// Between catch-ups the output unit runs behind the clock and the bytes fetched meanwhile wait
// for it: a state saved then holds them, and goes on as the unit would have.
TEST_F(SoundUnitTest, SavedStateWithFetchedBytesWaitingContinuesIdentically) {
  startLoopingSample();
  toCycle(5000);
  apu.catchUp(scheduler.now());
  std::vector<float> discard;
  apu.takeSamples(discard);
  toCycle(9000);  // some nine fetches, no catch-up
  ch::StateBytes saved;
  apu.saveState(saved);
  ASSERT_NE(saved[kModeAt + 3] & 0x80, 0) << "no bytes wait in the state";
  const auto time = scheduler.now();
  const auto nextId = scheduler.nextId();
  const std::size_t readsBefore = memory.reads.size();
  const std::vector<float> first = samplesTo(30000);
  const std::vector<RecordingMemory::Access> firstReads(memory.reads.begin() + readsBefore,
                                                        memory.reads.end());

  memory.reads.resize(readsBefore);
  loadAt(time, nextId, saved);
  const std::vector<float> second = samplesTo(30000);
  ASSERT_EQ(memory.reads.size() - readsBefore, firstReads.size());
  for (std::size_t i = 0; i < firstReads.size(); ++i) {
    EXPECT_EQ(memory.reads[readsBefore + i].address, firstReads[i].address) << "fetch " << i;
    EXPECT_EQ(memory.reads[readsBefore + i].time, firstReads[i].time) << "fetch " << i;
  }
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first, second) << "the sound differs after loading";
}

// What the unit knows of the fetch under way when a state is loaded is the state's, not what
// it knew of its own: a state whose fetch does not yet know the need after it goes on fetching
// a byte every 432 cycles, loaded while the unit's own fetch did know it.
TEST_F(SoundUnitTest, LoadingAStateMidFetchKeepsItsFetchesComing) {
  startLoopingSample();
  std::uint64_t c = 100;
  auto toNextReload = [&] {
    while (rdy.asserted()) toCycle(++c);
    while (!rdy.asserted()) toCycle(++c);
  };
  toNextReload();  // the load
  toNextReload();
  apu.write(0x4011, 0x40);  // a write in the fetch: the unit works its events out afresh
  ch::StateBytes saved;
  apu.saveState(saved);
  const auto time = scheduler.now();
  const auto nextId = scheduler.nextId();
  const std::uint64_t savedAt = c;
  toNextReload();  // the unit's own fetch, its next need known
  memory.reads.clear();
  loadAt(time, nextId, saved);
  for (c = savedAt; c < savedAt + 10 * 432; ++c) toCycle(c);
  std::vector<ch::MasterTime> fetches;
  for (const auto& r : memory.reads) {
    if (r.address >= 0xC000) fetches.push_back(r.time);
  }
  ASSERT_GE(fetches.size(), 9u) << "the fetches stopped after the load";
  for (std::size_t i = 1; i < fetches.size(); ++i) {
    EXPECT_EQ(fetches[i] - fetches[i - 1], 432 * kPeriod) << "fetch " << i;
  }
}

TEST_F(SoundUnitTest, LoadRejectsWrongTagShortDataAndBadFrameCounter) {
  ch::StateBytes saved;
  apu.saveState(saved);
  auto expectCorrupt = [this](ch::StateBytes bytes, const std::string& what) {
    ch::StateReader in(bytes);
    try {
      apu.loadState(in);
      ADD_FAILURE() << what << ": no error";
    } catch (const shared::CoreError& e) {
      EXPECT_EQ(e.code(), "hardware.stateCorrupt") << what;
    }
  };
  ch::StateBytes tag = saved;
  tag[0] = 'X';
  expectCorrupt(tag, "tag");
  expectCorrupt(ch::StateBytes(saved.begin(), saved.begin() + 40), "short");
  ch::StateBytes mode = saved;
  mode[kModeAt] = 2;
  expectCorrupt(mode, "mode");
  // Fetched bytes waiting behind an empty buffer: no unit leaves them so.
  ch::StateBytes ahead = saved;
  ahead[kModeAt + 3] |= 0x80;
  ahead.insert(ahead.end(), {1, 0x55});
  expectCorrupt(ahead, "bytes waiting behind an empty buffer");
  ch::StateBytes noCount = saved;
  noCount[kModeAt + 3] |= 0x80;
  expectCorrupt(noCount, "waiting bytes cut off");
}

// A scripted run of the bare sound unit: register writes at CPU cycles, the sound and the IRQ
// collected every 5000 cycles, the state at the end. With `everyCycle` a write to the unused
// $4009 after each cycle makes the next one a whole step: the reference for the unit's runs.
struct ScriptedWrite {
  std::uint64_t cycle;
  std::uint16_t address;
  std::uint8_t value;
};
struct ScriptedRun {
  std::vector<float> samples;
  std::vector<int> irqs;
  ch::StateBytes state;
  std::size_t fetches = 0;
  std::vector<std::uint8_t> statusReads;  // $4015 as polled every `readEvery` cycles
  std::size_t quietReads = 0;             // of them, those the unit marked quiet
  std::size_t quietWrites = 0;            // the script's writes the unit marked quiet
};
// With `promised` a poll passes over the reads the unit promises (repeatReadsUntil, bounded by
// the scheduler's deadline, made void by anything else reaching the unit) while the next one is
// promised too, as a CPU's poll loop does: each passed read is noted with the value promised.
ScriptedRun runScript(const std::vector<ScriptedWrite>& script, std::uint64_t cycles,
                      bool everyCycle, std::uint64_t collectEvery = 5000,
                      std::uint64_t readEvery = 0, bool promised = false) {
  struct Unit {
    MasterScheduler scheduler;
    IrqWire irq;
    RdyWire rdy;
    CpuBus16 bus;
    RecordingMemory memory{scheduler};
    Apu2a03 apu{bus, scheduler, irq, rdy, kPeriod, kCpuHz, false};
    Unit() {
      bus.mount(0x4000, 0x4013, &apu);
      bus.mount(0x4015, 0x4015, &apu);
      bus.mount(0x8000, 0xFFFF, &memory);
      apu.reset(true);
    }
  };
  Unit u;
  // A read or write marked quiet moves nothing outside the unit: no line, no event, no fetch.
  const auto outside = [&u] {
    return std::tuple{u.irq.asserted(),      u.rdy.asserted(),          u.scheduler.deadline(),
                      u.scheduler.alarmAt(), u.scheduler.queuedCount(), u.memory.reads.size()};
  };
  if (everyCycle) u.apu.stepEveryCycle();
  ScriptedRun out;
  std::vector<float> chunk;
  std::size_t next = 0;
  ch::MasterTime until = ch::BusDevice::kNoRepeat;
  std::uint8_t last = 0;
  std::size_t passed = 0;
  for (std::uint64_t c = 1; c <= cycles; ++c) {
    u.scheduler.advance(static_cast<ch::MasterTime>(c) * kPeriod - kPeriod / 2 - u.scheduler.now());
    if (everyCycle) u.apu.write(0x4009, 0);
    while (next < script.size() && script[next].cycle == c) {
      const auto before = outside();
      u.bus.writeDevice(script[next].address, script[next].value);
      if (u.bus.lastWriteQuiet()) {
        ++out.quietWrites;
        EXPECT_EQ(outside(), before) << "a quiet write at cycle " << c;
      }
      until = ch::BusDevice::kNoRepeat;
      ++next;
    }
    if (readEvery != 0 && c % readEvery == 0) {
      const ch::MasterTime nextRead =
          u.scheduler.now() + static_cast<ch::MasterTime>(readEvery) * kPeriod;
      if (promised && nextRead < until) {
        out.statusReads.push_back(last);
        ++passed;
      } else {
        const auto before = outside();
        const ch::BusValue read = u.apu.read(0x4015);
        if (read.quiet) {
          ++out.quietReads;
          EXPECT_EQ(outside(), before) << "a quiet read at cycle " << c;
        }
        last = read.value;
        out.statusReads.push_back(last);
        if (promised) until = std::min(u.apu.repeatReadsUntil(0x4015), u.scheduler.deadline());
      }
    }
    if (c % collectEvery == 0) {
      until = ch::BusDevice::kNoRepeat;
      u.apu.catchUp(u.scheduler.now());
      out.irqs.push_back(u.irq.asserted());
      u.apu.takeSamples(chunk);
      out.samples.insert(out.samples.end(), chunk.begin(), chunk.end());
    }
  }
  u.apu.saveState(out.state);
  out.fetches = u.memory.reads.size();
  if (promised) {
    EXPECT_GT(passed * 2, out.statusReads.size()) << "most polls pass";
  }
  return out;
}

void expectSameRun(const ScriptedRun& stepped, const ScriptedRun& jumped) {
  ASSERT_GT(stepped.samples.size(), 2000u);
  ASSERT_EQ(stepped.samples.size(), jumped.samples.size());
  for (std::size_t i = 0; i < stepped.samples.size(); ++i) {
    // Bit for bit: the same float, not a near one.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(stepped.samples[i]),
              std::bit_cast<std::uint32_t>(jumped.samples[i]))
        << "sample " << i << ": " << stepped.samples[i] << " stepped, " << jumped.samples[i]
        << " in runs";
  }
  EXPECT_EQ(stepped.irqs, jumped.irqs) << "the IRQ differs";
  EXPECT_EQ(stepped.state, jumped.state) << "the state differs";
  EXPECT_EQ(stepped.fetches, jumped.fetches) << "the fetches differ";
  EXPECT_EQ(stepped.statusReads, jumped.statusReads) << "$4015 reads differently";
}

// The unit runs from one audible timer fire to the next and jumps over muted timers. Stepped
// through every CPU cycle it must give the same sound, IRQ and state, bit for bit, as caught up
// only at the writes: muted and audible pulses (sweep, a period under 8), the triangle stepping
// and halted, noise muted while its shift register runs on, a looping sample, both frame modes.
TEST(SoundUnitJumps, CatchingUpEveryCycleChangesNothing) {
  const std::vector<ScriptedWrite> script = {
      {10, 0x4015, 0x1F},    {11, 0x4000, 0x3F},    {12, 0x4002, 0x05},  // pulse 1 too low: muted
      {13, 0x4003, 0x08},    {14, 0x4004, 0x8A},    {15, 0x4005, 0xA3},  // pulse 2: decaying, sweep
      {16, 0x4006, 0x40},    {17, 0x4007, 0x09},    {18, 0x4008, 0x30},  // triangle: linear 48
      {19, 0x400A, 0x30},    {20, 0x400B, 0x10},    {21, 0x400C, 0x30},  // noise: volume 0
      {22, 0x400E, 0x83},    {23, 0x400F, 0x08},    {30, 0x4010, 0x4E},  // looping sample
      {31, 0x4012, 0x10},    {32, 0x4013, 0x02},    {33, 0x4015, 0x1F},
      {9000, 0x400C, 0x3A},  {9001, 0x4002, 0x80},  // noise heard, pulse 1 up
      {20003, 0x4017, 0x80}, {30000, 0x4008, 0x80}, {30001, 0x400B, 0x00},  // five-step, halt
      {45001, 0x4017, 0x00}, {50000, 0x4011, 0x40}, {70000, 0x4015, 0x0B},
  };
  const ScriptedRun stepped = runScript(script, 120000, true);
  EXPECT_GT(stepped.fetches, 100u) << "the sample was not fetched";
  expectSameRun(stepped, runScript(script, 120000, false));
}

// Busy sound in the unit's runs against the same sound stepped cycle by cycle: several timers
// firing in one cycle, the fastest noise and sample rates, a sample that ends and raises its
// IRQ, a sweep that moves a period, channels turned off and on while they play.
TEST(SoundUnitJumps, BusyChannelsInRunsSoundAsSteppedEveryCycle) {
  struct Case {
    const char* name;
    std::vector<ScriptedWrite> script;
  };
  const Case cases[] = {
      {"every channel busy, the fastest noise and sample",
       {{10, 0x4015, 0x1F}, {11, 0x4000, 0xBF},    {12, 0x4002, 0x20},    {13, 0x4003, 0x08},
        {14, 0x4004, 0x7F}, {15, 0x4006, 0x21},    {16, 0x4007, 0x08},    {17, 0x4008, 0xFF},
        {18, 0x400A, 0x11}, {19, 0x400B, 0x08},    {20, 0x400C, 0x3F},    {21, 0x400E, 0x00},
        {22, 0x400F, 0x08}, {23, 0x4010, 0x4F},    {24, 0x4012, 0x00},    {25, 0x4013, 0xFF},
        {26, 0x4015, 0x1F}, {15000, 0x400E, 0x80}, {30000, 0x400E, 0x8F}, {31000, 0x4003, 0x09}}},
      // Periods 0x10, 0x10 and 0x21: pulses 34 cycles apart meet the triangle every so often.
      {"timers firing in the same cycle",
       {{10, 0x4015, 0x0F},
        {11, 0x4000, 0xBF},
        {12, 0x4002, 0x10},
        {13, 0x4003, 0x08},
        {14, 0x4004, 0x3F},
        {15, 0x4006, 0x10},
        {16, 0x4007, 0x08},
        {17, 0x4008, 0xFF},
        {18, 0x400A, 0x21},
        {19, 0x400B, 0x08},
        {20, 0x400C, 0x3F},
        {21, 0x400E, 0x02},
        {22, 0x400F, 0x08}}},
      {"a sample that ends with its IRQ, started again",
       {{10, 0x4010, 0x8E},
        {11, 0x4011, 0x7F},
        {12, 0x4012, 0x04},
        {13, 0x4013, 0x01},
        {14, 0x4015, 0x10},
        {20000, 0x4015, 0x10},
        {20001, 0x4010, 0x0F},
        {40000, 0x4015, 0x10},
        {41000, 0x4015, 0x00}}},
      {"sweeps up and down, decaying envelopes, five-step mode",
       {{10, 0x4017, 0x80},
        {11, 0x4015, 0x03},
        {12, 0x4000, 0x84},
        {13, 0x4001, 0x91},
        {14, 0x4002, 0x80},
        {15, 0x4003, 0x01},
        {16, 0x4004, 0x42},
        {17, 0x4005, 0x9A},
        {18, 0x4006, 0x00},
        {19, 0x4007, 0x02},
        {60000, 0x4003, 0x00}}},
      {"channels turned off and on while they play",
       {{10, 0x4015, 0x0F},
        {11, 0x4000, 0xBF},
        {12, 0x4002, 0x40},
        {13, 0x4003, 0x08},
        {14, 0x4008, 0xFF},
        {15, 0x400A, 0x08},
        {16, 0x400B, 0x08},
        {17, 0x400C, 0x3F},
        {18, 0x400E, 0x01},
        {19, 0x400F, 0x08},
        {12000, 0x4015, 0x05},
        {12001, 0x4015, 0x0F},
        {12002, 0x4003, 0x08},
        {12003, 0x400F, 0x08},
        {25000, 0x4015, 0x00},
        {26000, 0x4015, 0x0F},
        {26001, 0x400B, 0x08}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameRun(runScript(c.script, 80000, true), runScript(c.script, 80000, false));
  }
}

// A program polling $4015 (waiting for a length counter to run out, a sample to end or the
// frame flag) reads the status without a catch-up while the unit runs on its timers alone.
// Polled every few cycles through length clocks, a sample that ends with its IRQ, the frame
// flag raised (four-step mode) and cleared by the reads, and a sample playing all along, the
// reads, sound and state must be those of the unit stepped cycle by cycle.
TEST(SoundUnitJumps, StatusPolledAsSteppedEveryCycle) {
  struct Case {
    const char* name;
    std::vector<ScriptedWrite> script;
    std::uint64_t readEvery;
  };
  const Case cases[] = {
      {"lengths running out, the frame flag on",
       {{10, 0x4017, 0x00},
        {11, 0x4015, 0x0F},
        {12, 0x4000, 0x1F},
        {13, 0x4003, 0x18},
        {14, 0x4004, 0x1F},
        {15, 0x4007, 0x28},
        {16, 0x4008, 0x05},
        {17, 0x400B, 0x08},
        {18, 0x400C, 0x1F},
        {19, 0x400F, 0x10},
        {40000, 0x4003, 0x08}},
       7},
      {"a sample ending with its IRQ, the frame flag off",
       {{10, 0x4017, 0x40},
        {11, 0x4010, 0x8F},
        {12, 0x4012, 0x04},
        {13, 0x4013, 0x02},
        {14, 0x4015, 0x1F},
        {30000, 0x4015, 0x10},
        {30001, 0x4010, 0x4E},
        {30002, 0x4015, 0x10}},
       3},
      {"a looping sample, pulses playing, polled on odd cycles",
       {{10, 0x4017, 0x40},
        {11, 0x4015, 0x1F},
        {12, 0x4000, 0xBF},
        {13, 0x4002, 0x40},
        {14, 0x4003, 0x08},
        {15, 0x4010, 0x4C},
        {16, 0x4012, 0x00},
        {17, 0x4013, 0x04},
        {18, 0x4015, 0x1F},
        {50000, 0x4017, 0x80}},
       11},
      // Reads between which no frame step falls leave the unit behind the clock: the bytes
      // fetched meanwhile wait for it, and the fires that will end them ask for no fetch.
      {"the fastest looping sample, bytes waiting between reads",
       {{10, 0x4017, 0x40},
        {11, 0x4015, 0x1F},
        {12, 0x4010, 0x4F},
        {13, 0x4012, 0x00},
        {14, 0x4013, 0xFF},
        {15, 0x4015, 0x1F}},
       61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptedRun stepped = runScript(c.script, 80000, true, 5000, c.readEvery);
    EXPECT_GT(stepped.statusReads.size(), 1000u);
    const ScriptedRun jumped = runScript(c.script, 80000, false, 5000, c.readEvery);
    expectSameRun(stepped, jumped);
    EXPECT_GT(jumped.quietReads * 2, jumped.statusReads.size()) << "most reads are quiet";
    expectSameRun(stepped, runScript(c.script, 80000, false, 5000, c.readEvery, true));
  }
}

// Writes that leave no halt or length reload to settle take no whole step after them: the
// timers' run mixes their new outputs at the next cycle. Music played through $4011 writes
// (several hundred a frame), periods and duties changed while the channels play, and writes
// landing in the cycle before a timer fires must sound as stepped cycle by cycle; writes that
// do leave a latch (length loads, halt changes) go on settling in a whole step.
TEST(SoundUnitJumps, WritesWithoutLatchesSoundAsSteppedEveryCycle) {
  std::vector<ScriptedWrite> script = {{10, 0x4015, 0x0F}, {11, 0x4000, 0xBF}, {12, 0x4002, 0x10},
                                       {13, 0x4003, 0x08}, {14, 0x4004, 0x7F}, {15, 0x4006, 0x21},
                                       {16, 0x4007, 0x08}, {17, 0x4008, 0xFF}, {18, 0x400A, 0x11},
                                       {19, 0x400B, 0x08}, {20, 0x400C, 0x3F}, {21, 0x400E, 0x03},
                                       {22, 0x400F, 0x08}};
  std::uint64_t c = 40;
  for (int i = 0; i < 1500; ++i) {
    // A level every 37 to 49 cycles (a played sample), with now and then a period, a duty or
    // a volume change, and a halt change or a length load among them.
    script.push_back({c, 0x4011, static_cast<std::uint8_t>((i * 29) & 0x7F)});
    if (i % 7 == 3) script.push_back({c + 2, 0x4002, static_cast<std::uint8_t>(0x10 + i % 40)});
    if (i % 11 == 5) script.push_back({c + 3, 0x4004, static_cast<std::uint8_t>(0x30 | i % 16)});
    if (i % 13 == 1) script.push_back({c + 1, 0x400A, static_cast<std::uint8_t>(i % 50)});
    if (i % 17 == 9) script.push_back({c + 4, 0x400E, static_cast<std::uint8_t>(i % 16)});
    if (i % 97 == 50) script.push_back({c + 5, 0x4000, static_cast<std::uint8_t>(0x9F)});
    if (i % 97 == 60) script.push_back({c + 5, 0x4000, static_cast<std::uint8_t>(0xBF)});
    if (i % 89 == 70) script.push_back({c + 6, 0x4007, static_cast<std::uint8_t>(0x08)});
    c += 37 + static_cast<std::uint64_t>(i % 13);
  }
  std::stable_sort(
      script.begin(), script.end(),
      [](const ScriptedWrite& a, const ScriptedWrite& b) { return a.cycle < b.cycle; });
  ASSERT_LT(c, 79000u);
  expectSameRun(runScript(script, 80000, true), runScript(script, 80000, false));
}

// A sample register written again with what it holds takes no catch-up while the unit runs on
// its timers alone. An IRQ handler setting its next sample up again every few dozen cycles (an
// IRQ left pending: the handler runs back to back), written again while a looping sample plays,
// while a sample ends with its IRQ, and with each field changed now and then, must sound, fetch
// and raise its IRQ as stepped cycle by cycle.
TEST(SoundUnitJumps, SampleRegistersWrittenAgainSoundAsSteppedEveryCycle) {
  struct Case {
    const char* name;
    std::vector<ScriptedWrite> script;
    std::uint8_t rate;  // $4010 as the handler writes it
  };
  std::vector<Case> cases = {
      {"a looping sample, pulses playing",
       {{10, 0x4015, 0x01},
        {11, 0x4000, 0xBF},
        {12, 0x4002, 0x40},
        {13, 0x4003, 0x08},
        {14, 0x4010, 0x4C},
        {15, 0x4012, 0x08},
        {16, 0x4013, 0x03},
        {17, 0x4015, 0x11}},
       0x4C},
      {"a sample ending with its IRQ, started again",
       {{10, 0x4010, 0x8E}, {11, 0x4012, 0x08}, {12, 0x4013, 0x03}, {13, 0x4015, 0x10}},
       0x8E},
  };
  for (Case& c : cases) {
    const std::uint8_t rate = c.rate;
    std::uint64_t at = 40;
    for (int i = 0; i < 2000; ++i) {
      // $4012, $4013 and $4010 again, a few cycles apart, as the handler stores them; each
      // field changed for a stretch of some hundred writes now and then, and back.
      const bool otherAddress = (i / 150) % 3 == 1;
      const bool otherLength = (i / 170) % 3 == 2;
      std::uint8_t flags = rate;
      if ((i / 230) % 3 == 1) flags = static_cast<std::uint8_t>(rate ^ 0x01);  // another rate
      if (i % 307 == 150) flags = static_cast<std::uint8_t>(rate & 0x7F);      // IRQ off: cleared
      c.script.push_back({at, 0x4012, static_cast<std::uint8_t>(otherAddress ? 0x09 : 0x08)});
      c.script.push_back({at + 4, 0x4013, static_cast<std::uint8_t>(otherLength ? 0x02 : 0x03)});
      c.script.push_back({at + 9, 0x4010, flags});
      if (i % 97 == 40) c.script.push_back({at + 12, 0x4011, static_cast<std::uint8_t>(i & 0x7F)});
      if (i % 61 == 30) c.script.push_back({at + 14, 0x4015, 0x11});
      at += 29 + static_cast<std::uint64_t>(i % 7);
    }
    std::stable_sort(
        c.script.begin(), c.script.end(),
        [](const ScriptedWrite& a, const ScriptedWrite& b) { return a.cycle < b.cycle; });
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptedRun stepped = runScript(c.script, 80000, true);
    EXPECT_GT(stepped.fetches, 50u) << "the sample was not fetched";
    const ScriptedRun jumped = runScript(c.script, 80000, false);
    expectSameRun(stepped, jumped);
    // Most writes are of what the registers hold: those are marked quiet; the ones that set
    // the sample up, and each first write of a changed field, are not.
    EXPECT_GT(jumped.quietWrites * 2, c.script.size()) << "the writes again are quiet";
    EXPECT_LT(jumped.quietWrites + 30, c.script.size()) << "the changed ones are not";
  }
}

// Between catch-ups the output unit runs behind the clock and the bytes fetched meanwhile wait
// for it; past as many as can wait, a fetch catches it up. Caught up only at its writes and its
// end, a run must sound, fetch and end as the one stepped cycle by cycle.
TEST(SoundUnitJumps, FetchedBytesWaitForTheUnitThroughALongRunWithoutCatchUp) {
  const std::vector<ScriptedWrite> script = {
      {10, 0x4015, 0x01}, {11, 0x4000, 0xBF}, {12, 0x4002, 0x40}, {13, 0x4003, 0x08},
      {14, 0x4010, 0x4F}, {15, 0x4013, 0xFF}, {16, 0x4015, 0x11}};
  const ScriptedRun stepped = runScript(script, 90000, true, 90000);
  EXPECT_GT(stepped.fetches, 200u) << "too few fetches to fill the wait";
  expectSameRun(stepped, runScript(script, 90000, false, 90000));
}

// A muted noise channel shifts its register many fires at once; it must end where as many
// single timer fires end, in both modes, from any register a saved state may hold.
TEST(SoundUnitJumps, NoiseShiftsAtOnceAsFireByFire) {
  constexpr std::uint16_t kStarts[] = {1, 0x4A3D, 0x7FFF, 0x8001, 0xFFFF};
  for (const bool mode : {false, true}) {
    for (const std::uint16_t start : kStarts) {
      for (const std::uint32_t fires : {0u, 1u, 8u, 9u, 10u, 13u, 14u, 15u, 28u, 29u, 1000u}) {
        apu::NoiseChannel jumped(false);
        jumped.mode = mode;
        jumped.shiftRegister = start;
        jumped.shift(fires);
        apu::NoiseChannel stepped(false);
        stepped.mode = mode;
        stepped.shiftRegister = start;
        stepped.timerPeriod = 1;
        for (std::uint32_t i = 0; i < fires; ++i) {
          stepped.timerCounter = 1;
          stepped.tickTimer();
        }
        EXPECT_EQ(jumped.shiftRegister, stepped.shiftRegister)
            << "mode " << mode << ", register " << start << ", " << fires << " fires";
      }
    }
  }
}

// The heard noise's outputs worked out ahead follow the register fire by fire: every register
// (a loaded 16th bit included), both modes, over a run of changes and the shifts left over
// after the last, each fire before a change keeping bit 0 and the change's fire changing it.
TEST(SoundUnitJumps, NoiseLookaheadAsFireByFire) {
  for (const unsigned tap : {1u, 6u}) {
    for (std::uint32_t start = 0; start <= 0xFFFF; ++start) {
      apu::NoiseLookahead ahead(start, tap);
      ASSERT_TRUE(ahead.standsAt(start, tap));
      std::uint32_t r = start;
      for (int change = 0; change < 12; ++change) {
        const unsigned fires = ahead.firesToChange();
        ASSERT_GE(fires, 1u);
        ASSERT_LE(fires, 32u);
        for (unsigned k = 1; k <= fires; ++k) {
          const std::uint32_t before = r & 1;
          r = apu::NoiseChannel::shifted(r, tap);
          if (k < fires) {
            ASSERT_EQ(ahead.registerAfter(k), r) << "tap " << tap << ", register " << start;
            ASSERT_EQ(r & 1, before) << "tap " << tap << ", register " << start << ": fire " << k;
          } else if (fires < 32) {
            ASSERT_NE(r & 1, before) << "tap " << tap << ", register " << start << ": fire " << k;
          }
        }
        ahead.shift(fires);
        ASSERT_EQ(ahead.output(), r & 1);
        ASSERT_EQ(ahead.registerAfter(0), r) << "tap " << tap << ", register " << start;
        ASSERT_TRUE(ahead.standsAt(r, tap));
      }
    }
  }
}

TEST(BandLimitedSynth, StepRisesThenDecaysWithTheHighPass) {
  BandLimitedSynth synth;
  synth.configure(kCpuHz, 48000);
  synth.restart(0);
  synth.addStep(1000, 0.5);
  std::vector<float> out;
  synth.render(static_cast<std::uint64_t>(kCpuHz), out);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] > out[peak]) peak = i;
  }
  EXPECT_NEAR(out[peak], 0.5, 0.05);
  // Time constant 1 / (2 pi 20 Hz) = 382 samples.
  const std::size_t tau = 382;
  ASSERT_LT(peak + 3 * tau, out.size());
  EXPECT_NEAR(out[peak + tau] / out[peak], std::exp(-1.0), 0.02);
  EXPECT_NEAR(out[peak + 3 * tau] / out[peak], std::exp(-3.0), 0.02);
  EXPECT_NEAR(out.back(), 0.0, 1e-3);
}

TEST(BandLimitedSynth, ClampsAndHoldsBackTheLastSixteenSamples) {
  BandLimitedSynth synth;
  synth.configure(48000 * 4, 48000);
  synth.restart(0);
  synth.addStep(0, 3.0);
  std::vector<float> out;
  synth.render(4 * 16, out);  // 16 output samples: nothing final yet
  EXPECT_EQ(out.size(), 1u);
  synth.render(4 * 200, out);
  float top = 0;
  for (float v : out) top = std::max(top, v);
  EXPECT_EQ(top, 1.0f);
}

// The ring laid out as written: 64 cells by output sample number, each step's 32 taps added
// one at a time, wrapping at the end.
class PlainRingSynth {
 public:
  explicit PlainRingSynth(const BandLimitedSynth& like)
      : ratio_(like.ratio()), decay_(like.decay()), next_(like.nextIndex()) {}
  void addStep(std::uint64_t count, double delta) {
    const auto p = static_cast<std::int64_t>(std::floor(static_cast<double>(count) * ratio_ + 0.5));
    const float* k = BandLimitedSynth::kernel() + (p % 256) * BandLimitedSynth::kTaps;
    for (int i = 0; i < BandLimitedSynth::kTaps; ++i)
      ring_[(p / 256 - 15 + i) & 63] += k[i] * delta;
  }
  void render(std::uint64_t count, std::vector<float>& out) {
    const auto p = static_cast<std::int64_t>(std::floor(static_cast<double>(count) * ratio_ + 0.5));
    for (; next_ <= p / 256 - 16; ++next_) {
      integrator_ += ring_[next_ & 63];
      ring_[next_ & 63] = 0;
      highPass_ = highPass_ * decay_ + (integrator_ - previous_);
      previous_ = integrator_;
      out.push_back(static_cast<float>(std::clamp(highPass_, -1.0, 1.0)));
    }
  }
  std::array<double, 64> ring_{};

 private:
  double ratio_;
  double decay_;
  std::int64_t next_;
  double integrator_ = 0;
  double previous_ = 0;
  double highPass_ = 0;
};

// Steps at every phase and ring position, rendered now and then, against the plain ring: the
// same samples and the same ring, bit for bit, on this processor's path (four taps at a time
// where it can) and after the ring was saved and put back in the middle of it.
TEST(BandLimitedSynth, StepsSumAsThePlainRing) {
  BandLimitedSynth synth;
  synth.configure(kCpuHz, 48000);
  synth.restart(0);
  PlainRingSynth plain(synth);
  // The same steps through renderThenAddStep, which renders only what the ring needs room for,
  // with the taps four at a time where the processor can and one at a time.
  BandLimitedSynth batched = synth;
  BandLimitedSynth narrow = synth;
  narrow.useNarrowTaps();
  std::vector<float> got;
  std::vector<float> want;
  std::vector<float> batchedOut;
  std::vector<float> narrowOut;
  std::uint64_t count = 0;
  std::uint32_t seed = 12345;
  auto random = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int i = 0; i < 20000; ++i) {
    // Now and then a gap longer than the ring, which a step may follow only once rendered.
    const bool gap = random() % 97 == 0;
    count += gap ? 3000 : 1 + random() % 60;
    const double delta = (static_cast<double>(random() % 2001) - 1000.0) / 3000.0;
    if (random() % 3 == 0 || gap) {
      synth.render(count, got);
      plain.render(count, want);
    }
    synth.addStep(count, delta);
    plain.addStep(count, delta);
    batched.renderThenAddStep(count, delta, batchedOut);
    narrow.renderThenAddStep(count, delta, narrowOut);
    if (i == 10007) {
      // A saved ring and filter state make a synthesiser that goes on the same way.
      BandLimitedSynth loaded;
      loaded.configure(kCpuHz, 48000);
      loaded.setRing(synth.ring());
      loaded.setFilterState(synth.nextIndex(), synth.integrator(), synth.previousSum(),
                            synth.highPass());
      synth = loaded;
    }
  }
  synth.render(count + 5000, got);
  plain.render(count + 5000, want);
  batched.render(count + 5000, batchedOut);
  narrow.render(count + 5000, narrowOut);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(batchedOut.size(), want.size());
  ASSERT_EQ(narrowOut.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(batchedOut[i]), std::bit_cast<std::uint32_t>(want[i]))
        << "sample " << i << " through renderThenAddStep";
    ASSERT_EQ(std::bit_cast<std::uint32_t>(narrowOut[i]), std::bit_cast<std::uint32_t>(want[i]))
        << "sample " << i << " one tap at a time";
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
        << "sample " << i;
  }
  EXPECT_EQ(synth.ring(), plain.ring_);
  EXPECT_GT(got.size(), 10000u);
}

TEST(BandLimitedSynth, RejectsOutputRateNotBelowInput) {
  BandLimitedSynth synth;
  try {
    synth.configure(48000, 48000);
    FAIL() << "no error";
  } catch (const shared::CoreError& e) {
    EXPECT_EQ(e.code(), "core.invalidParams");
  }
}

class SpriteDmaTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(SpriteDmaTest, TakesCyclesByStartParity) {
  MasterScheduler scheduler;
  RdyWire rdy;
  CpuBus16 bus;
  RecordingMemory memory{scheduler};
  bus.mount(0x0000, 0x3FFF, &memory);
  Dma2a03 dma{bus, scheduler, rdy, kPeriod};
  const std::uint64_t start = GetParam();
  scheduler.advance(static_cast<ch::MasterTime>(start) * kPeriod + kPeriod / 2);
  dma.write(0x4014, 0x02);
  dma.write(0x4014, 0x03);  // ignored while busy
  ASSERT_TRUE(rdy.asserted());
  std::uint64_t c = start;
  while (rdy.asserted()) {
    ++c;
    scheduler.advance(kPeriod);
  }
  const std::uint64_t stolen = c - start - 1;
  EXPECT_EQ(stolen, start % 2 == 0 ? 513u : 514u) << "started on cycle " << start;
  ASSERT_EQ(memory.writes.size(), 256u);
  ASSERT_EQ(memory.reads.size(), 256u);
  EXPECT_EQ(memory.reads.front().address, 0x0200);
  EXPECT_EQ(memory.reads.back().address, 0x02FF);
  const std::uint64_t firstRead = static_cast<std::uint64_t>(memory.reads.front().time) / kPeriod;
  EXPECT_EQ(firstRead, start + (start % 2 == 0 ? 3 : 4));
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(memory.writes[i].address, 0x2004);
    EXPECT_EQ(memory.writes[i].value, i & 0xFF);
    if (i > 0) {
      EXPECT_EQ(memory.reads[i].time - memory.reads[i - 1].time, 2 * kPeriod);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parity, SpriteDmaTest, ::testing::Values(1000, 1001));

class FakeLines final : public ch::InputPortDevice {
 public:
  FakeLines(ch::BusValue answer, std::optional<ch::PadOccupancy> occupancy)
      : answer_(answer), occupancy_(occupancy) {}
  void writeLines(std::uint16_t address, std::uint8_t value) override {
    writes.push_back({address, value});
  }
  ch::BusValue readLines(std::uint16_t) override { return answer_; }
  std::optional<ch::PadOccupancy> padOccupancy() const override { return occupancy_; }
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;

 private:
  ch::BusValue answer_;
  std::optional<ch::PadOccupancy> occupancy_;
};

class ControllerPortTest : public SoundUnitTest {
 protected:
  ControllerPortTest() {
    pad.socket(0).plug(&joypad);
    pad.socket(1).plug(&joypad2);
  }
  Joypad joypad;
  Joypad joypad2;
  Pad2a03 pad;
  logic::hardware::PadApuPort padApu{pad, apu};
  logic::hardware::InputPort port{padApu};
};

TEST_F(ControllerPortTest, ReadsThePadSequenceWithAMergedDevice) {
  FakeLines lines(ch::BusValue{0x04, 0x06}, std::nullopt);  // drives bits 1-2: 0 and 1
  port.attach(&lines);
  joypad.setButtons(0x81);  // A and Right
  port.write(0x4016, 1);
  port.write(0x4016, 0);
  const int expected[] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 10; ++i) {
    const ch::BusValue v = port.read(0x4016);
    EXPECT_EQ(v.drivenMask, 0x1F) << "read " << i;
    EXPECT_EQ(v.value, expected[i] | 0x04) << "read " << i;
  }
  EXPECT_EQ(lines.writes.size(), 2u);
}

TEST_F(ControllerPortTest, OccupyingDeviceHidesThePad) {
  FakeLines mouse(ch::BusValue{0x08, 0x08}, ch::PadOccupancy{1, 1, true});
  FakeLines idle(ch::BusValue{0x10, 0x10}, ch::PadOccupancy{1, 0, false});
  port.attach(&mouse);
  port.attach(&idle);
  joypad2.setButtons(0x01);
  port.write(0x4016, 1);
  EXPECT_EQ(port.read(0x4017).value, 0x08) << "pad bit 0 not hidden or idle device read";
  EXPECT_EQ(port.read(0x4016).value, 0x08 | 0x00) << "port 0 shows the pad (no buttons)";
  ASSERT_EQ(port.padOccupants().size(), 1u);
  EXPECT_EQ(port.padOccupants()[0], (logic::hardware::PadOccupant{1, 1}));
}

TEST_F(ControllerPortTest, Write4017ReachesFrameCounterButNoStrobe) {
  joypad.setButtons(0x01);
  port.write(0x4016, 0);
  port.write(0x4017, 0x41);  // odd: no strobe; bit 6 inhibits the frame IRQ
  EXPECT_EQ(port.read(0x4016).value & 1, 0) << "the strobe latched the buttons";
  toCycle(100000);
  EXPECT_FALSE(irq.asserted()) << "$4017 did not reach the frame counter";
}

TEST(Pad2a03Test, SocketIndexAboveOneThrows) {
  Pad2a03 pad;
  EXPECT_THROW(pad.socket(2), shared::CoreError);
  EXPECT_EQ(pad.read(0x4016), (ch::BusValue{0, 0x1F}));
}

}  // namespace
}  // namespace velbra
