#pragma once
// The 2A03 sound unit at $4000-$4017: frame sequencer, five channels, the non-linear mixer
// and the band-limited output. It runs only when caught up (register access, catchUp, or one
// of its own events), keeping at most three events so that IRQ, RDY and the delayed $4017
// write land on their exact cycle; a catch-up jumps from one channel or sequencer event to
// the next instead of stepping every cycle. A sample reload is asked for and fetched on its own
// cycles without a catch-up; its byte waits for the output unit, which runs behind the clock.
// While the CPU runs, a reload's need is the scheduler's alarm and the fetch's read is left to
// the CPU's held loop, neither taking a queued event; both go back to events when the run ends.
//
// Where things live:
//   apu2a03.cpp           registers, frame sequencer, the catch-up, mixer, state
//   apu_sample_fetch.cpp  the sample fetch: its request, need, halt, read and cuts
//   apu_sample_fetch.hpp  the fetch's event tags and delays
//
// Fast paths, each with its reference and the tests that prove them equal:
//   - The catch-up jumps from one timer fire, sequencer step or write latch to the next
//     (runTimers), muted timers over a whole run; reference: step() every cycle. Proof:
//     SoundUnitJumps.CatchingUpEveryCycleChangesNothing and
//     SoundUnitJumps.BusyChannelsInRunsSoundAsSteppedEveryCycle.
//   - A $4015 read with the frame flag clear and the unit running on its timers alone up to
//     the read (no step, latch, delayed write, nor a sample fire that may ask for a fetch: the
//     one ending a byte while bytes are left to play and none fetched ahead waits,
//     quietHorizon) reads the status where the unit stands, without a catch-up;
//     reference: the catch-up first. Proof: SoundUnitJumps.StatusPolledAsSteppedEveryCycle,
//     the fc_golden tables.
//   - That span is worked out once as a horizon in master time and kept until the unit next
//     changes (quietForRegistersAt, forgetQuiet), so that a poll costs a compare, and the
//     status with it (quietStatus_); reference: the horizon and the status worked out again
//     at each access. Proof: the same tests.
//   - Within that horizon, with the frame flag clear, a $4015 read has no effect and answers the
//     status kept: the reads a CPU's poll loop makes there are promised (repeatReadsUntil) and
//     passed over; reference: each read made. Proof:
//     SoundUnitJumps.StatusPolledAsSteppedEveryCycle (its promised runs),
//     CpuCoreRunUntil.PromisedPollReadsPassUpToEveryBound. Such a read is marked quiet
//     (BusValue::quiet): it moves no line, event or fetch, which the same test checks of each.
//   - A write that leaves no halt or length reload to settle (a $4011 level, a period, a duty)
//     costs no whole step after it: the timers' run mixes its new outputs at the next cycle,
//     where the step would (mixDue_); reference: the whole step. Proof:
//     SoundUnitJumps.WritesWithoutLatchesSoundAsSteppedEveryCycle, the fc_golden sound hashes
//     (every program's 600 frames).
//   - A $4010-$4013 write that leaves the channel's fields as they are, with the unit running on
//     its timers alone up to it (quietHorizon), takes no catch-up and places no event
//     (sampleWriteChangesNothing); reference: the catch-up, the write and reschedule. Proof:
//     SoundUnitJumps.SampleRegistersWrittenAgainSoundAsSteppedEveryCycle, the fc_golden sound
//     hashes (snow's IRQ handler writes them again some 1,500 times a frame). Such a write is
//     marked quiet (MappedBus::markWriteQuiet), so that the lagging run's hook is not called
//     after it (see BasicCpu6502::RunHook).
//   - A register write leaves the samples to the next catch-up from outside (runFromEvent), and
//     the frame slot's event standing at the time and tag reschedule wants stays
//     (placeFrameEvent); reference: rendering after each write, the event placed afresh. Proof:
//     the SoundUnitJumps cases, the fc_golden sound hashes, the DmaBus cases.
//   - A reload whose request falls in the cycle an event reaches is asked for without a
//     catch-up, its byte waiting for the output unit (arrangeReload, SampleChannel::takeAhead);
//     reference: running the unit there. Proof:
//     SoundUnitJumps.FetchedBytesWaitForTheUnitThroughALongRunWithoutCatchUp and the
//     saved-state cases of SoundUnitTest.
//   - While the CPU runs, the reload's need is the scheduler's alarm and the read is made by the
//     CPU's held loop (apu_sample_fetch.cpp); reference: the need and the read as events.
//     Proof: DmaBus.SampleFetchesRunTheSameHoweverTheRunsAreCut and the other DmaBus cases.
//   - The synthesis renders its samples in runs up to the ring's end, clamped by one minimum
//     and one maximum (band_limited_synth.cpp); reference: the plain ring, a sample at a time
//     with std::clamp. Proof: BandLimitedSynth.StepsSumAsThePlainRing and
//     BandLimitedSynth.ClampsAndHoldsBackTheLastSixteenSamples, the fc_golden sound hashes.
// The fetch's timing (halt on a put or get cycle, dummy and alignment cycles, 3 cycles for a
// load, 4 for a reload; a stop reaching the fetch logic 2 cycles late) follows the NESdev wiki,
// "APU DMC" and "DMA"; the frame sequencer's steps "APU Frame Counter".

#include <cstdint>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "logic/hardware/kernel/dma_bus_claims.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/rp2a03/apu_channels.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/sound/band_limited_synth.hpp"

namespace velbra::logic::hardware {

class Apu2a03 final : public contracts::hardware::Device,
                      public contracts::hardware::EventListener,
                      private DmaBusClaims::CpuRunPartner {
 public:
  static constexpr double kOutputRate = 48000.0;
  static constexpr std::size_t kMaxBufferedSamples = 48000;

  // Throws CoreError "hardware.invalidArgument" when period < 2.
  Apu2a03(CpuBus16& bus, MasterScheduler& scheduler, IrqWire& irq, RdyWire& rdy,
          std::int64_t period, double cpuHz, bool pal);

  contracts::hardware::BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  // $4015 only: within the quiet horizon, the frame flag clear.
  std::int64_t repeatReadsUntil(std::uint16_t address) override;
  void reset(bool hard) override;
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  void catchUp(contracts::hardware::MasterTime time);
  // Every catch-up from now on runs a whole step each cycle, the reference the runs are proved
  // against (as BandLimitedSynth::useNarrowTaps does for the taps).
  void stepEveryCycle() {
    wholeSteps_ = true;
    forgetQuiet();
  }
  // Swaps the accumulated samples into `out`; its old contents are discarded.
  void takeSamples(std::vector<float>& out);
  // Puts samples taken earlier back in front of any produced since (a refused state load
  // must not lose them).
  void restoreSamples(std::vector<float> samples);
  void setClockRate(double cpuHz);
  void releaseLines();
  // With claims, a sample fetch marks its cycle as the DMA's (see DmaBusClaims).
  void setDmaClaims(DmaBusClaims* claims) {
    claims_ = claims;
    if (claims_ != nullptr) claims_->setRunPartner(this);
  }

  // "APU_" section. `extras` flags fields the caller writes right after the section; they
  // ride in the frame-counter mode word above its bit 0, which earlier states left clear.
  void saveState(contracts::hardware::StateBytes& out, std::uint32_t extras = 0) const;
  // Returns the extras flagged. Throws CoreError "hardware.stateCorrupt" for a wrong tag, short
  // data, an out-of-range frame counter or an extra outside `known`.
  std::uint32_t loadState(contracts::hardware::StateReader& in, std::uint32_t known = 0);

  std::uint64_t cycle() const { return cycle_; }
  bool frameIrq() const { return frameIrq_; }
  const apu::PulseChannel& pulse1() const { return pulse1_; }
  const apu::SampleChannel& sampleChannel() const { return sample_; }
  // No sample fetch is under way or asked for, none claims the bus from now to master time
  // `until`, and none can be asked for before then without a register write: no start is
  // counting down and the first sample fire that may ask for one (cyclesToFetchingFire) comes
  // later.
  bool noSampleFetchBefore(contracts::hardware::MasterTime until) const;

 private:
  void step();
  std::uint32_t timerOnlyCycles() const;
  bool quietUntil(std::uint64_t target) const;
  // Whether the unit runs quiet for its registers (quietHorizon) up to cycleAt(now), from the
  // horizon kept since the unit last changed.
  bool quietForRegistersAt(contracts::hardware::MasterTime now) {
    if (now < quietBefore_) return true;
    quietBefore_ = quietHorizon();
    quietStatus_ = statusBits();
    return now < quietBefore_;
  }
  // $4015 but for the frame flag (bit 6) and the inner bus's bit 5.
  std::uint8_t statusBits() const;
  contracts::hardware::MasterTime quietHorizon() const;
  // Cycles from cycle_ to the first sample fire that may ask for a fetch (1: the next cycle).
  std::uint64_t cyclesToFetchingFire() const;
  // Whatever the horizon rests on may have changed: it is worked out again when next asked.
  void forgetQuiet() { quietBefore_ = 0; }
  // The cycles the unit has run by master time `time`.
  std::uint64_t cycleAt(contracts::hardware::MasterTime time) const {
    return static_cast<std::uint64_t>((time + period_ / 2) / period_);
  }
  // The catch-up without its samples rendered (runTo), and as its own events do it.
  void runTo(contracts::hardware::MasterTime time);
  void runFromEvent(contracts::hardware::MasterTime time);
  void renderSamples();
  // The catch-up in two builds, for processors with 256-bit vectors and without: the first
  // sums the synthesis taps in line.
  void catchUpWide(contracts::hardware::MasterTime time);
  void catchUpNarrow(contracts::hardware::MasterTime time);
  template <bool kWide>
  void catchUpRun(contracts::hardware::MasterTime time);
  template <bool kWide>
  void runTimers(std::uint32_t cycles);
  void clockQuarter();
  void clockHalf();
  void updateIrq();
  // With `forecast`, a reload is under way whose byte will wait for the unit: the sample's
  // need is the one after it.
  void reschedule(bool forecast = false);
  void applyLateClear();
  void mix();
  void mixLevel(std::uint32_t key);
  // The mixer's key: the pulses' sum in bits 0-4, the triangle, noise and sample outputs from
  // bits 5, 9 and 13 (tndKey alone); its level is a lookup in each half's table.
  // A register's change itself, with the unit caught up to the write.
  void writeRegister(std::uint16_t address, std::uint8_t value);
  // A $4010-$4013 write would leave every field of the channel as it is.
  bool sampleWriteChangesNothing(std::uint16_t address, std::uint8_t value) const;
  // write() but for the sample-register writes that change nothing: the rest, out of line.
  void writeChanging(std::uint16_t address, std::uint8_t value);
  std::uint32_t tndKey() const {
    return triangle_.output() << 5 | noise_.output() << 9 | sample_.output() << 13;
  }
  std::uint32_t mixKey() const { return (pulse1_.output() + pulse2_.output()) | tndKey(); }
  double levelOf(std::uint32_t key) const { return pulseTable_[key & 31] + tndTable_[key >> 5]; }
  void claimFetch(std::int64_t cycle);
  void runFrameSlot(contracts::hardware::MasterTime time);
  // The read of a fetch whose halt has come, at `at`: armed for the CPU's held loop while the
  // CPU runs, an event otherwise.
  void placeFetch(contracts::hardware::MasterTime at);
  void readFetch(contracts::hardware::MasterTime time);
  void takeArmedRead(contracts::hardware::MasterTime at) override { readFetch(at); }
  void keepArmedRead(contracts::hardware::MasterTime at) override;
  void cpuRunEnds() override;
  // The frame slot's event at `when` with `tag`, or none for INT64_MAX.
  void placeFrameEvent(contracts::hardware::MasterTime when, std::int32_t tag);
  void dropNeedAlarm();
  void releaseClaims();
  // Out of line: a rare call from the catch-up, whose flattened loop should not carry it.
  // `now`: the time it is asked for (the clock's unless the CPU rang the need's alarm early).
  [[gnu::noinline]] void requestFetch(bool load, std::uint64_t cycle,
                                      contracts::hardware::MasterTime now);
  bool arrangeReload(contracts::hardware::MasterTime time);
  void cutFetches();
  void cutStaleReload();
  void cutReloadAt(std::uint64_t request);
  // After the halt cycle, a dummy cycle; the read on the next get (even) cycle.
  static std::int64_t fetchCycleAfterHalt(std::int64_t halt) {
    return (halt + 2 + 1) & ~std::int64_t{1};
  }
  // The cycle the event of a reload asked for in step `request` waits for: with the CPU's side
  // wired, a request ending on a get cycle halts on the put cycle after it.
  std::uint64_t reloadHaltCycle(std::uint64_t request) const {
    return claims_ != nullptr && (request & 1) == 0 ? request + 1 : request;
  }
  contracts::hardware::MasterTime midCycle(std::int64_t cycle) const {
    return period_ * cycle + (period_ + 1) / 2;
  }

  CpuBus16& bus_;
  MasterScheduler& scheduler_;  // final: its calls are direct
  IrqWire& irq_;
  RdyWire& rdy_;
  std::int64_t period_;
  bool pal_;
  std::uint32_t frameSource_;
  std::uint32_t sampleSource_;
  std::uint32_t rdySource_;
  DmaBusClaims* claims_ = nullptr;
  // Times a fetch has waited for the CPU to stop writing (not saved; bounded so that a CPU
  // that never reads cannot keep the sample waiting).
  std::uint32_t fetchRetries_ = 0;
  // The frame event or the alarm already stands for the need after the fetch under way (not
  // saved: a loaded state's fetch schedules it again).
  bool needForecast_ = false;
  const std::uint32_t (*tables_)[6];

  apu::PulseChannel pulse1_{true};
  apu::PulseChannel pulse2_{false};
  apu::TriangleChannel triangle_;
  apu::NoiseChannel noise_;
  apu::SampleChannel sample_;
  // The heard noise's coming outputs (not saved: worked out again from the register).
  apu::NoiseLookahead noiseAhead_;

  std::uint64_t cycle_ = 0;
  std::uint32_t mode_ = 0;
  std::uint32_t step_ = 0;
  std::uint32_t cycleInSequence_ = 0;
  bool irqInhibit_ = false;
  bool frameIrq_ = false;
  // The cycle the frame IRQ flag last rose (not saved: a read in that same cycle cannot
  // follow a load).
  std::uint64_t frameIrqRise_ = UINT64_MAX;
  // A $4015 read in a get cycle clears the flag only as the next (put) cycle ends: that
  // cycle's number, 0 for none.
  std::uint64_t frameIrqClearAt_ = 0;
  std::uint8_t lastFrameWrite_ = 0;
  std::int32_t frameWriteDelay_ = 0;
  std::int32_t clockGuard_ = 0;
  // A reset, a load, or a write that left a latch to settle, since the last whole step: the
  // next cycle settles the latches (halt and length reloads act one cycle late) and mixes the
  // new outputs in a whole step.
  bool settling_ = true;
  // A write that left no latch to settle: the next cycle only mixes the new outputs, which the
  // timers' run does at that cycle (runTimers) rather than a whole step.
  bool mixDue_ = false;
  bool wholeSteps_ = false;  // see stepEveryCycle
  // Master times before this one reach a cycle up to which the unit, left alone, runs quiet
  // for its registers (quietHorizon); 0 once anything that rests on (the unit's cycle,
  // sequencer, latches, the sample's timer, bits and bytes) may have moved (not saved).
  contracts::hardware::MasterTime quietBefore_ = 0;
  // statusBits() as the horizon was worked out: what changes it (a length clock, a write, a
  // fetch's byte) forgets the horizon too.
  std::uint8_t quietStatus_ = 0;
  // What the last $4015 read gave (not saved: a CPU's poll asks only right after a read in the
  // same run).
  std::uint8_t lastStatus_ = 0;
  // Whether a halt or length reload written waits for the next cycle.
  bool latchesPending() const {
    return pulse1_.length.latchPending() || pulse2_.length.latchPending() ||
           triangle_.length.latchPending() || noise_.length.latchPending();
  }

  BandLimitedSynth synth_;
  double lastLevel_ = 0;
  std::uint32_t lastKey_ = 0;
  double pulseTable_[31];
  const double* tndTable_;  // shared, by t | n << 4 | d << 8

  contracts::hardware::EventId frameEvent_ = 0;
  // The frame slot event's time and tag as placed (valid while frameEvent_ is not 0).
  contracts::hardware::MasterTime frameEventAt_ = 0;
  std::int32_t frameEventTag_ = -1;
  // While the CPU runs, a reload's need rings the scheduler's alarm instead of taking the frame
  // slot, whose event then stands for the frame counter alone (not saved: handed back as the
  // slot's event when the run ends).
  bool needAlarm_ = false;
  contracts::hardware::MasterTime needAlarmAt_ = 0;
  contracts::hardware::EventId sampleFetchEvent_ = 0;
  contracts::hardware::EventId rdyReleaseEvent_ = 0;

  std::vector<float> samples_;
};

}  // namespace velbra::logic::hardware
