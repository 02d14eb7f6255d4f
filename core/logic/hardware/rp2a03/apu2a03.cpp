#include "logic/hardware/rp2a03/apu2a03.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "logic/hardware/rp2a03/apu_sample_fetch.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

namespace ch = contracts::hardware;
using namespace apu_fetch;

namespace {

// About nine seconds of CPU cycles: far more than the unit ever lags the clock between touches
// (the frame counter's events alone touch it every few thousand cycles), and a catch-up that
// a saved state can demand stays bounded.
constexpr std::uint64_t kMaxCyclesBehind = std::uint64_t{1} << 24;

constexpr std::uint32_t kFrameTables[2][2][6] = {
    {{7457, 14913, 22371, 29828, 29829, 29830}, {7457, 14913, 22371, 29829, 37281, 37282}},
    {{8313, 16627, 24939, 33252, 33253, 33254}, {8313, 16627, 24939, 33253, 41565, 41566}}};
constexpr std::uint8_t kClockKind[6] = {1, 2, 1, 0, 2, 0};

// The sound section's own flag in its mode word, above the caller's extras: bytes fetched
// ahead of the output unit follow the section's events.
constexpr std::uint32_t kBytesAheadFlag = 1u << 31;

// The triangle, noise and sample half of the mixer for every output they can give, indexed by
// t | n << 4 | d << 8 (the mix key above the pulses' five bits). Built once per process with
// the arithmetic a level change used to do, so a change reads the same bits instead of paying
// five divisions.
struct TndLevels {
  double level[16 * 16 * 128];
  TndLevels() {
    for (std::uint32_t d = 0; d < 128; ++d) {
      for (std::uint32_t n = 0; n < 16; ++n) {
        for (std::uint32_t t = 0; t < 16; ++t) {
          const double x = n / 12241.0 + t / 8227.0 + d / 22638.0;
          level[t | n << 4 | d << 8] = x <= 0 ? 0.0 : 159.79 / (1.0 / x + 100.0);
        }
      }
    }
  }
};

const double* tndLevels() {
  static const TndLevels table;  // thread-safe one-time construction
  return table.level;
}

}  // namespace

Apu2a03::Apu2a03(CpuBus16& bus, MasterScheduler& scheduler, IrqWire& irq, RdyWire& rdy,
                 std::int64_t period, double cpuHz, bool pal)
    : bus_(bus),
      scheduler_(scheduler),
      irq_(irq),
      rdy_(rdy),
      period_(period),
      pal_(pal),
      noise_(pal),
      sample_(pal) {
  if (period < 2) {
    throw shared::CoreError("hardware.invalidArgument", "CPU 周期的主时钟周期数必须大于 1");
  }
  synth_.configure(cpuHz, kOutputRate);
  tables_ = kFrameTables[pal ? 1 : 0];
  frameSource_ = irq_.addSource();
  sampleSource_ = irq_.addSource();
  rdySource_ = rdy_.addSource();
  pulseTable_[0] = 0;
  for (int n = 1; n <= 30; ++n) pulseTable_[n] = 95.88 / (8128.0 / n + 100.0);
  tndTable_ = tndLevels();
  samples_.reserve(kMaxBufferedSamples + 2048);
}

// Between the frame sequence's steps, the delayed $4017 write, the sample's start and a
// write's one-cycle-late latches, only the channel timers act: the unit runs from one audible
// timer fire to the next, and a muted timer jumps the whole run at once.
void Apu2a03::catchUp(ch::MasterTime time) {
  runTo(time);
  renderSamples();
}

void Apu2a03::runTo(ch::MasterTime time) {
  if (synth_.wide()) {
    catchUpWide(time);
  } else {
    catchUpNarrow(time);
  }
  forgetQuiet();
}

// Its own events leave the samples to the next catch-up from outside (the frame's end takes
// them) unless half the synthesis ring is waiting: a state saved in between still holds them.
void Apu2a03::runFromEvent(ch::MasterTime time) {
  runTo(time);
  if (synth_.firstUnrendered(cycle_) - synth_.nextIndex() >= BandLimitedSynth::kRingSize / 2) {
    renderSamples();
  }
}

void Apu2a03::renderSamples() {
  synth_.render(cycle_, samples_);
  if (samples_.size() > kMaxBufferedSamples) {
    samples_.erase(samples_.begin(),
                   samples_.end() - static_cast<std::ptrdiff_t>(kMaxBufferedSamples));
  }
}

// Built for 256-bit vectors where the processor has them: the taps' sums four at a time in line,
// without a call per level change.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::flatten]]
#else
[[gnu::flatten]]
#endif
void Apu2a03::catchUpWide(ch::MasterTime time) {
  catchUpRun<true>(time);
}

[[gnu::flatten]] void Apu2a03::catchUpNarrow(ch::MasterTime time) {
  catchUpRun<false>(time);
}

template <bool kWide>
void Apu2a03::catchUpRun(ch::MasterTime time) {
  const std::uint64_t target = cycleAt(time);
  while (cycle_ < target) {
    const std::uint64_t room = target - cycle_;
    const std::uint32_t timersOnly = timerOnlyCycles();
    if (timersOnly >= room) {
      runTimers<kWide>(static_cast<std::uint32_t>(room));
      break;
    }
    if (timersOnly > 0) runTimers<kWide>(timersOnly);
    step();
  }
}

// True when the unit would run from cycle_ to `target` on its timers alone, with no fire of the
// sample timer.
bool Apu2a03::quietUntil(std::uint64_t target) const {
  if (target <= cycle_) return true;
  const std::uint64_t span = target - cycle_;
  return timerOnlyCycles() >= span && apu::cyclesToFire(sample_.timerCounter) > span;
}

// Sample fires that may ask for a fetch: only the one that ends the output unit's byte, none
// while no bytes are left to play (which only a fetch or a write changes), and only one that
// finds no fetched byte waiting: the fires ending the bytes that wait take them in turn instead
// (SampleChannel::runOutput). The others move the level alone, which neither $4015 nor a
// register shows.
std::uint64_t Apu2a03::cyclesToFetchingFire() const {
  if (sample_.bytesRemaining == 0) return UINT64_MAX;
  std::uint64_t at = apu::cyclesToFire(sample_.timerCounter);
  if (apu::regularReload(sample_.timerPeriod)) {
    if (sample_.bitsRemaining > 1) {
      at += std::uint64_t{sample_.bitsRemaining - 1} * sample_.timerPeriod;
    }
    at += std::uint64_t{8} * sample_.aheadCount * sample_.timerPeriod;
  }
  return at;
}

bool Apu2a03::noSampleFetchBefore(ch::MasterTime until) const {
  if (sample_.startDelay != 0 || sample_.fetchRequested || sample_.fetchInProgress) return false;
  if (claims_ != nullptr && (claims_->claimMeets(DmaBusClaims::kSample, scheduler_.now(), until) ||
                             claims_->readArmed())) {
    return false;
  }
  const std::uint64_t fire = cyclesToFetchingFire();
  return fire == UINT64_MAX ||
         period_ * static_cast<ch::MasterTime>(cycle_ + fire) - period_ / 2 > until;
}

// The unit runs quiet for its registers up to cycle_ + span: on its timers alone, with no
// sample fire that may ask for a fetch. The result is the first master time whose cycle
// (cycleAt) lies past that.
ch::MasterTime Apu2a03::quietHorizon() const {
  const std::uint64_t span = std::min<std::uint64_t>(timerOnlyCycles(), cyclesToFetchingFire() - 1);
  return period_ * static_cast<ch::MasterTime>(cycle_ + span + 1) - period_ / 2;
}

std::uint8_t Apu2a03::statusBits() const {
  std::uint8_t v = 0;
  if (pulse1_.length.counter > 0) v |= 0x01;
  if (pulse2_.length.counter > 0) v |= 0x02;
  if (triangle_.length.counter > 0) v |= 0x04;
  if (noise_.length.counter > 0) v |= 0x08;
  if (sample_.bytesRemaining > 0) v |= 0x10;
  if (sample_.irqFlag) v |= 0x80;
  return v;
}

// Cycles before the next one that needs a whole step.
std::uint32_t Apu2a03::timerOnlyCycles() const {
  if (settling_ || wholeSteps_) return 0;
  const std::uint32_t stepAt = tables_[mode_][step_];
  std::uint32_t next = cycleInSequence_ + 1 >= stepAt ? 1 : stepAt - cycleInSequence_;
  if (frameWriteDelay_ > 0) next = std::min(next, static_cast<std::uint32_t>(frameWriteDelay_));
  if (frameIrqClearAt_ != 0) {
    next = std::min(next, frameIrqClearAt_ > cycle_
                              ? static_cast<std::uint32_t>(frameIrqClearAt_ - cycle_)
                              : 1u);
  }
  if (sample_.startDelay > 0) next = std::min(next, sample_.startDelay);
  return next - 1;
}

// `cycles` steps in which no frame step, delayed write or sample start falls: the counters
// move, the timers fire, and the mixer follows the fires that can change what it hears.
// Each heard timer is held as the cycle of its next fire; a timer whose fires change nothing
// audible (a muted pulse or noise, a halted triangle) jumps the whole run at the end. What
// mutes a channel changes only in a whole step, so it holds for the run.
template <bool kWide>
void Apu2a03::runTimers(std::uint32_t cycles) {
  if (!apu::regularReload(noise_.timerPeriod) || !apu::regularReload(sample_.timerPeriod)) {
    // A period no running unit has (a loaded state's): the timers step as they do per cycle.
    for (std::uint32_t i = 0; i < cycles; ++i) step();
    return;
  }
  cycleInSequence_ += cycles;
  if (frameWriteDelay_ > 0) frameWriteDelay_ -= static_cast<std::int32_t>(cycles);
  if (clockGuard_ > 0)
    clockGuard_ = std::max<std::int32_t>(0, clockGuard_ - static_cast<std::int32_t>(cycles));
  if (sample_.startDelay > 0) sample_.startDelay -= cycles;

  constexpr std::uint64_t kNever = UINT64_MAX;
  const std::uint64_t end = cycle_ + cycles;
  // Heard, a pulse sounds its volume on the duty's 1 steps and the noise on a 0 in bit 0.
  const std::uint32_t volume1 = pulse1_.envelope.output();
  const std::uint32_t volume2 = pulse2_.envelope.output();
  const bool pulse1Heard = volume1 != 0 && !pulse1_.gatedOff();
  const bool pulse2Heard = volume2 != 0 && !pulse2_.gatedOff();
  const bool triangleHeard = triangle_.stepping();
  const bool noiseHeard = !noise_.muted();
  const std::uint32_t every1 = pulse1_.timerPeriod * 2 + 2;
  const std::uint32_t every2 = pulse2_.timerPeriod * 2 + 2;
  const std::uint32_t everyTriangle = triangle_.timerPeriod + 1;
  const std::uint32_t everyNoise = noise_.timerPeriod;
  const std::uint32_t everySample = sample_.timerPeriod;
  std::uint64_t at1 = pulse1Heard ? cycle_ + apu::cyclesToFire(pulse1_.timerCounter) : kNever;
  std::uint64_t at2 = pulse2Heard ? cycle_ + apu::cyclesToFire(pulse2_.timerCounter) : kNever;
  std::uint64_t atTriangle =
      triangleHeard ? cycle_ + apu::cyclesToFire(triangle_.timerCounter) : kNever;
  // The heard noise is held as the fire that next changes its output (noiseFires fires on
  // from the next one): the fires between shift the register without being heard. Its coming
  // outputs are worked out ahead, and kept from one run to the next while they stand where the
  // register does.
  const unsigned noiseTap = noise_.mode ? 6 : 1;
  std::uint32_t noiseFires = 1;
  std::uint64_t atNoise = kNever;
  if (noiseHeard) {
    if (!noiseAhead_.standsAt(noise_.shiftRegister, noiseTap)) {
      noiseAhead_ = apu::NoiseLookahead(noise_.shiftRegister, noiseTap);
    }
    noiseFires = noiseAhead_.firesToChange();
    atNoise = cycle_ + apu::cyclesToFire(noise_.timerCounter) +
              std::uint64_t{noiseFires - 1} * noise_.timerPeriod;
  }
  std::uint64_t atSample = cycle_ + apu::cyclesToFire(sample_.timerCounter);
  const std::uint32_t volumeNoise = noise_.envelope.output();
  const std::uint8_t* duty1 = apu::kDutyTable + pulse1_.duty * 8;
  const std::uint8_t* duty2 = apu::kDutyTable + pulse2_.duty * 8;
  std::uint32_t out1 = pulse1Heard && duty1[pulse1_.sequenceStep] != 0 ? volume1 : 0;
  std::uint32_t out2 = pulse2Heard && duty2[pulse2_.sequenceStep] != 0 ? volume2 : 0;
  // The mix key above the pulses' sum: triangle, noise and sample outputs at bits 5, 9 and 13.
  std::uint32_t others = tndKey();
  std::uint32_t pulses = out1 + out2;
  std::uint32_t lastKey = lastKey_;
  double lastLevel = lastLevel_;
  const bool mixDue = mixDue_;
  mixDue_ = false;
  auto fireSample = [&](std::uint64_t now) {
    const bool fetch = sample_.fireTimer();
    others = (others & ~(127u << 13)) | sample_.output() << 13;
    atSample += everySample;
    if (fetch) [[unlikely]] {
      sample_.fetchRequested = false;
      sample_.fetchInProgress = true;
      requestFetch(sample_.fetchIsLoad, now, scheduler_.now());
    }
  };
  auto fireNoise = [&] {
    noiseAhead_.shift(noiseFires);
    others = (others & ~(15u << 9)) | (noiseAhead_.output() != 0 ? 0 : volumeNoise << 9);
    noiseFires = noiseAhead_.firesToChange();
    atNoise += std::uint64_t{noiseFires} * everyNoise;
  };
  auto mixAt = [&](std::uint64_t now) {
    const std::uint32_t key = pulses | others;
    if (key != lastKey) {
      const double level = levelOf(key);
      synth_.renderThenAddStep<kWide>(now, level - lastLevel, samples_);
      lastLevel = level;
      lastKey = key;
    }
  };
  // The sample and noise timers, the busiest at their high rates, fire on their own up to the
  // next pulse or triangle fire: only then are those looked at.
  std::uint64_t nextTone = std::min(std::min(at1, at2), atTriangle);
  // A write's new outputs are heard from the next cycle, as its whole step would mix them; a
  // fire in that cycle mixes them with its own change, as the step does.
  if (mixDue && std::min(nextTone, std::min(atSample, atNoise)) != cycle_ + 1) mixAt(cycle_ + 1);
  for (;;) {
    const std::uint64_t stop = std::min(nextTone, end + 1);
    for (;;) {
      const std::uint64_t now = std::min(atSample, atNoise);
      if (now >= stop) break;
      if (atNoise == now) fireNoise();
      if (atSample == now) fireSample(now);
      mixAt(now);
    }
    const std::uint64_t now = nextTone;
    if (now > end) break;
    if (at1 == now) {
      pulse1_.sequenceStep = (pulse1_.sequenceStep + 1) & 7;
      out1 = duty1[pulse1_.sequenceStep] != 0 ? volume1 : 0;
      at1 += every1;
    }
    if (at2 == now) {
      pulse2_.sequenceStep = (pulse2_.sequenceStep + 1) & 7;
      out2 = duty2[pulse2_.sequenceStep] != 0 ? volume2 : 0;
      at2 += every2;
    }
    if (atTriangle == now) {
      triangle_.sequenceStep = (triangle_.sequenceStep + 1) & 31;
      others = (others & ~(15u << 5)) | std::uint32_t{apu::kTriangleTable[triangle_.sequenceStep]}
                                            << 5;
      atTriangle += everyTriangle;
    }
    pulses = out1 + out2;
    if (atNoise == now) fireNoise();
    if (atSample == now) fireSample(now);
    mixAt(now);
    nextTone = std::min(std::min(at1, at2), atTriangle);
  }
  lastKey_ = lastKey;
  lastLevel_ = lastLevel;
  cycle_ = end;
  // Heard timers keep what is left to their next fire; the others jump the whole run.
  auto left = [end](std::uint64_t at) { return static_cast<std::uint32_t>(at - end); };
  if (pulse1Heard) {
    pulse1_.timerCounter = left(at1);
  } else {
    pulse1_.sequenceStep =
        (pulse1_.sequenceStep + apu::jumpTimer(pulse1_.timerCounter, every1, cycles)) & 7;
  }
  if (pulse2Heard) {
    pulse2_.timerCounter = left(at2);
  } else {
    pulse2_.sequenceStep =
        (pulse2_.sequenceStep + apu::jumpTimer(pulse2_.timerCounter, every2, cycles)) & 7;
  }
  if (triangleHeard) {
    triangle_.timerCounter = left(atTriangle);
  } else {
    apu::jumpTimer(triangle_.timerCounter, everyTriangle, cycles);
  }
  if (noiseHeard) {
    // The fires after the last heard one up to the end shift the register too.
    const std::uint64_t nextFire = atNoise - std::uint64_t{noiseFires - 1} * everyNoise;
    const std::uint64_t fired = nextFire <= end ? 1 + (end - nextFire) / everyNoise : 0;
    if (fired > 0) noiseAhead_.shift(static_cast<unsigned>(fired));
    noise_.shiftRegister = static_cast<std::uint16_t>(noiseAhead_.registerAfter(0));
    noise_.timerCounter = left(nextFire + fired * everyNoise);
  } else {
    noise_.shift(apu::jumpTimer(noise_.timerCounter, everyNoise, cycles));
  }
  sample_.timerCounter = left(atSample);
}

void Apu2a03::step() {
  ++cycleInSequence_;
  ++cycle_;
  bool flagSet = false;
  if (cycleInSequence_ >= tables_[mode_][step_]) {
    if (mode_ == 0 && step_ >= 3) {
      if (irqInhibit_) {
        // Inhibited, the flag still shows in $4015 for the first two of its three cycles,
        // without reaching the IRQ line; the third clears it.
        frameIrq_ = step_ < 5;
      } else if (!frameIrq_) {
        frameIrq_ = true;
        frameIrqRise_ = cycle_;
      }
      flagSet = frameIrq_;
      updateIrq();
    }
    const std::uint8_t kind = kClockKind[step_];
    if (kind != 0 && clockGuard_ == 0) {
      if (kind == 2) {
        clockHalf();
      } else {
        clockQuarter();
      }
      clockGuard_ = 2;
    }
    if (++step_ > 5) {
      step_ = 0;
      cycleInSequence_ = 0;
    }
  }
  // A read's late clear loses to the sequence setting the flag in that cycle; otherwise it
  // lands after the cycle's reads (see applyLateClear), at the latest here.
  if (frameIrqClearAt_ != 0) [[unlikely]] {
    if (flagSet && cycle_ == frameIrqClearAt_) {
      frameIrqClearAt_ = 0;
    } else if (cycle_ > frameIrqClearAt_) {
      applyLateClear();
    }
  }
  if (frameWriteDelay_ > 0 && --frameWriteDelay_ == 0) {
    step_ = 0;
    cycleInSequence_ = 0;
    mode_ = lastFrameWrite_ >> 7;
    if (mode_ == 1 && clockGuard_ == 0) {
      clockHalf();
      clockGuard_ = 2;
    }
  }
  if (clockGuard_ > 0) --clockGuard_;

  pulse1_.length.tickLatches();
  pulse2_.length.tickLatches();
  triangle_.length.tickLatches();
  noise_.length.tickLatches();
  pulse1_.tickTimer();
  pulse2_.tickTimer();
  triangle_.tickTimer();
  noise_.tickTimer();
  sample_.tick();

  if (sample_.fetchRequested) [[unlikely]] {
    sample_.fetchRequested = false;
    sample_.fetchInProgress = true;
    requestFetch(sample_.fetchIsLoad, cycle_, scheduler_.now());
  }
  mix();
  settling_ = false;
  mixDue_ = false;
}

void Apu2a03::clockQuarter() {
  pulse1_.envelope.clock(pulse1_.length.haltEffective);
  pulse2_.envelope.clock(pulse2_.length.haltEffective);
  noise_.envelope.clock(noise_.length.haltEffective);
  triangle_.clockLinear();
}

void Apu2a03::clockHalf() {
  clockQuarter();
  pulse1_.length.clockHalf();
  pulse2_.length.clockHalf();
  triangle_.length.clockHalf();
  noise_.length.clockHalf();
  pulse1_.clockSweep();
  pulse2_.clockSweep();
}

void Apu2a03::mix() {
  const std::uint32_t key = mixKey();
  if (key != lastKey_) mixLevel(key);
}

void Apu2a03::mixLevel(std::uint32_t key) {
  const double level = levelOf(key);
  // The ring holds only a few samples past the last rendered one.
  synth_.renderThenAddStep(cycle_, level - lastLevel_, samples_);
  lastLevel_ = level;
  lastKey_ = key;
}

void Apu2a03::updateIrq() {
  irq_.set(frameSource_, frameIrq_ && !irqInhibit_);
  irq_.set(sampleSource_, sample_.irqFlag);
}

void Apu2a03::applyLateClear() {
  frameIrqClearAt_ = 0;
  forgetQuiet();
  if (frameIrq_) {
    frameIrq_ = false;
    updateIrq();
  }
}

// The frame slot's due time (or the need's, when no reload could be arranged at it): the unit
// runs there and places what comes next.
void Apu2a03::runFrameSlot(ch::MasterTime time) {
  runFromEvent(time);
  if (frameIrqClearAt_ != 0 && cycle_ >= frameIrqClearAt_) applyLateClear();
  reschedule();
}

ch::BusValue Apu2a03::read(std::uint16_t address) {
  if (address != 0x4015) return ch::kUndriven;
  // The status changes only in whole steps (length clocks, the frame flag), at writes and at
  // fetches, which run the unit or keep their own counts current: over a span the timers run
  // alone, with no sample fire to ask for a fetch, it reads the same from where the unit
  // stands. A set frame flag, which the read clears on a cycle of its own, catches it up.
  // Within the horizon the status is the one worked out with it (quietStatus_).
  const ch::MasterTime now = scheduler_.now();
  const bool flagFree = !frameIrq_ && frameIrqClearAt_ == 0;
  std::uint8_t v;
  // Within the horizon the read runs nothing and clears nothing: it is quiet.
  const bool quiet = flagFree && now < quietBefore_;
  if (quiet) {
    v = quietStatus_;
  } else {
    if (!flagFree || !quietForRegistersAt(now)) catchUp(now);
    v = statusBits();
    if (frameIrq_) v |= 0x40;
  }
  // A flag set in the very cycle of the read reads back as 1 but stays set. Otherwise the
  // read clears it as the APU enters its next get cycle: at once from a put cycle, a cycle
  // later from a get cycle. This step is CPU cycle cycle_ - 1, and even CPU cycles are get
  // cycles (see requestFetch).
  if (frameIrq_ && frameIrqRise_ != cycle_) {
    if ((cycle_ & 1) == 0) {
      frameIrq_ = false;
      updateIrq();
    } else {
      frameIrqClearAt_ = cycle_ + 1;
      forgetQuiet();
      reschedule();
    }
  }
  // An internal register: the value reaches the CPU's inner bus but not the pins (the
  // external data bus), and bit 5, which it leaves undriven, is the inner bus's. The two
  // differ only after a DMA that halted this read drove the pins.
  const std::uint8_t inner =
      claims_ != nullptr ? claims_->innerBus(bus_.lastValue()) : bus_.lastValue();
  v |= inner & 0x20;
  bus_.keepExternalValue();
  lastStatus_ = v;
  return ch::BusValue{v, 0xFF, quiet};
}

// A read within the quiet horizon with the frame flag clear answers quietStatus_ and clears
// nothing; bit 5 is the inner bus's, the pins' while no DMA holds it: the address's high byte,
// which a poll's absolute read leaves on them.
std::int64_t Apu2a03::repeatReadsUntil(std::uint16_t address) {
  const auto pins = static_cast<std::uint8_t>(address >> 8);
  if (address != 0x4015 || frameIrq_ || frameIrqClearAt_ != 0 ||
      (claims_ != nullptr && claims_->innerBusHeld()) || scheduler_.now() >= quietBefore_ ||
      (quietStatus_ | (pins & 0x20)) != lastStatus_) {
    return kNoRepeat;
  }
  return quietBefore_;
}

// In line: snow's IRQ handler writes the sample registers again some 1,500 times a frame.
[[gnu::always_inline]] inline bool Apu2a03::sampleWriteChangesNothing(std::uint16_t address,
                                                                      std::uint8_t value) const {
  switch (address & 3) {
    case 0: {
      const bool irqEnabled = (value & 0x80) != 0;
      return irqEnabled == sample_.irqEnabled && ((value & 0x40) != 0) == sample_.loop &&
             apu::kSampleRates[sample_.pal][value & 15] == sample_.timerPeriod &&
             (irqEnabled || !sample_.irqFlag);
    }
    case 1:
      return (value & 0x7F) == sample_.level;
    case 2:
      return 0xC000 + value * 64 == sample_.sampleAddress;
    default:
      return value * 16 + 1 == sample_.sampleLength;
  }
}

void Apu2a03::write(std::uint16_t address, std::uint8_t value) {
  // A sample register written again with what it holds (an IRQ handler setting the next
  // sample up as the last) changes nothing now or later: while the unit runs on its timers
  // alone up to the write, it owes the write no catch-up and no new events. Tested first,
  // with the rest out of line, so that such a write costs a few compares.
  if ((address & 0xFFFC) == 0x4010 && !needForecast_ && sampleWriteChangesNothing(address, value) &&
      quietForRegistersAt(scheduler_.now())) {
    bus_.markWriteQuiet();
    return;
  }
  writeChanging(address, value);
}

[[gnu::noinline]] void Apu2a03::writeChanging(std::uint16_t address, std::uint8_t value) {
  if (address > 0x4017 || address == 0x4014 || address == 0x4016) return;
  // The samples are left to the next catch-up from outside, as after the unit's own events.
  runFromEvent(scheduler_.now());
  writeRegister(address, value);
  // A latch left to settle takes a whole step; new outputs alone are mixed by the timers' run.
  if (settling_ || latchesPending()) {
    settling_ = true;
    mixDue_ = false;
  } else {
    mixDue_ = true;
  }
}

void Apu2a03::writeRegister(std::uint16_t address, std::uint8_t value) {
  forgetQuiet();
  const int reg = address & 3;
  if (address < 0x4004) {
    pulse1_.write(reg, value);
  } else if (address < 0x4008) {
    pulse2_.write(reg, value);
  } else if (address < 0x400C) {
    triangle_.write(reg, value);
  } else if (address < 0x4010) {
    noise_.write(reg, value);
  } else if (address < 0x4014) {
    sample_.write(reg, value);
    updateIrq();
    reschedule();
  } else if (address == 0x4015) {
    pulse1_.length.setEnabled((value & 1) != 0);
    pulse2_.length.setEnabled((value & 2) != 0);
    triangle_.length.setEnabled((value & 4) != 0);
    noise_.length.setEnabled((value & 8) != 0);
    const bool playing = sample_.bytesRemaining > 0;
    // With the CPU's side wired the start always takes two cycles: the load's halt then
    // falls on the get cycle of the second APU cycle after the write.
    sample_.setEnabled((value & 0x10) != 0, claims_ != nullptr || (cycle_ & 1) != 0 ? 2 : 3);
    if (playing && (value & 0x10) == 0) cutFetches();
    sample_.irqFlag = false;
    updateIrq();
    reschedule();
  } else {
    lastFrameWrite_ = value;
    frameWriteDelay_ = (cycle_ & 1) != 0 ? 4 : 3;
    irqInhibit_ = (value & 0x40) != 0;
    if (irqInhibit_) frameIrq_ = false;
    updateIrq();
    reschedule();
  }
}

void Apu2a03::reset(bool hard) {
  if (!hard) catchUp(scheduler_.now());
  settling_ = true;
  forgetQuiet();
  for (ch::EventId* id : {&frameEvent_, &sampleFetchEvent_, &rdyReleaseEvent_}) {
    scheduler_.cancel(*id);
    *id = 0;
  }
  dropNeedAlarm();
  rdy_.set(rdySource_, false);
  releaseClaims();
  pulse1_.reset(hard);
  pulse2_.reset(hard);
  triangle_.reset(hard);
  noise_.reset(hard);
  sample_.reset(hard);
  frameIrq_ = false;
  frameIrqClearAt_ = 0;
  updateIrq();
  if (hard) {
    cycle_ = static_cast<std::uint64_t>((scheduler_.now() + period_ / 2) / period_);
    mode_ = 0;
    irqInhibit_ = false;
    synth_.restart(cycle_);
    samples_.clear();
  }
  step_ = 0;
  cycleInSequence_ = 0;
  clockGuard_ = 0;
  frameWriteDelay_ = 2;
  lastFrameWrite_ = static_cast<std::uint8_t>((irqInhibit_ ? 0x40 : 0) | (mode_ ? 0x80 : 0));
  if (hard) {
    // The level is recomputed without a step: power-on is silent, not a click.
    lastKey_ = mixKey();
    lastLevel_ = levelOf(lastKey_);
  } else {
    mix();
    synth_.render(cycle_, samples_);
  }
  reschedule();
}

void Apu2a03::takeSamples(std::vector<float>& out) {
  out.clear();
  out.swap(samples_);
  if (samples_.capacity() < kMaxBufferedSamples) samples_.reserve(kMaxBufferedSamples + 2048);
}

void Apu2a03::restoreSamples(std::vector<float> samples) {
  samples.insert(samples.end(), samples_.begin(), samples_.end());
  samples_.swap(samples);
}

void Apu2a03::setClockRate(double cpuHz) {
  catchUp(scheduler_.now());
  BandLimitedSynth fresh;
  fresh.configure(cpuHz, kOutputRate);
  synth_ = fresh;
  synth_.restart(cycle_);
}

void Apu2a03::releaseLines() {
  for (ch::EventId* id : {&frameEvent_, &sampleFetchEvent_, &rdyReleaseEvent_}) {
    scheduler_.cancel(*id);
    *id = 0;
  }
  needForecast_ = false;
  dropNeedAlarm();
  irq_.set(frameSource_, false);
  irq_.set(sampleSource_, false);
  rdy_.set(rdySource_, false);
  releaseClaims();
}

void Apu2a03::saveState(ch::StateBytes& out, std::uint32_t extras) const {
  ch::appendTag(out, "APU_");
  pulse1_.save(out);
  pulse2_.save(out);
  triangle_.save(out);
  noise_.save(out);
  sample_.save(out);
  ch::appendU64(out, cycle_);
  ch::appendU32(out, mode_ | extras << 1 | (sample_.aheadCount != 0 ? kBytesAheadFlag : 0));
  ch::appendU32(out, step_);
  ch::appendU32(out, cycleInSequence_);
  ch::appendBool(out, irqInhibit_);
  // 2: set, with a read's clear due after the next cycle's reads.
  ch::appendByte(out, frameIrq_ ? (frameIrqClearAt_ > cycle_ ? 2 : 1) : 0);
  ch::appendByte(out, lastFrameWrite_);
  ch::appendU32(out, static_cast<std::uint32_t>(frameWriteDelay_));
  ch::appendU32(out, static_cast<std::uint32_t>(clockGuard_));
  for (double v : synth_.ring()) ch::appendU64(out, std::bit_cast<std::uint64_t>(v));
  ch::appendU64(out, static_cast<std::uint64_t>(synth_.nextIndex()));
  ch::appendU64(out, std::bit_cast<std::uint64_t>(synth_.integrator()));
  ch::appendU64(out, std::bit_cast<std::uint64_t>(synth_.previousSum()));
  ch::appendU64(out, std::bit_cast<std::uint64_t>(synth_.highPass()));
  ch::appendU64(out, std::bit_cast<std::uint64_t>(lastLevel_));
  ch::appendU32(out, lastKey_);
  ch::appendEvent(out, scheduler_, frameEvent_);
  ch::appendEvent(out, scheduler_, sampleFetchEvent_);
  // A release left to the CPU's held loop comes within the CPU's own read, before any state
  // can be taken: only the event form is ever pending here.
  ch::appendEvent(out, scheduler_, rdyReleaseEvent_);
  if (sample_.aheadCount != 0) {
    ch::appendByte(out, static_cast<std::uint8_t>(sample_.aheadCount));
    for (std::uint32_t i = 0; i < sample_.aheadCount; ++i)
      ch::appendByte(out, sample_.aheadByte(i));
  }
}

std::uint32_t Apu2a03::loadState(ch::StateReader& in, std::uint32_t known) {
  in.expectTag("APU_");
  settling_ = true;
  forgetQuiet();
  pulse1_.load(in);
  pulse2_.load(in);
  triangle_.load(in);
  noise_.load(in);
  sample_.load(in);
  cycle_ = in.readU64();
  // Caught up lazily, the unit lags the clock; a state lagging far more than any run leaves
  // it, or ahead of the clock, would make the next catch-up hang or overflow.
  const auto nowCycle = static_cast<std::uint64_t>((scheduler_.now() + period_ / 2) / period_);
  if (cycle_ > nowCycle + 2 || nowCycle - cycle_ > kMaxCyclesBehind) {
    throw ch::stateCorruptError("APU 的时间超出合理范围");
  }
  const std::uint32_t modeWord = in.readU32();
  const std::uint32_t mode = modeWord & 1;
  const bool bytesAhead = (modeWord & kBytesAheadFlag) != 0;
  const std::uint32_t extras = (modeWord & ~kBytesAheadFlag) >> 1;
  const std::uint32_t step = in.readU32();
  if ((extras & ~known) != 0 || step > 5) {
    throw ch::stateCorruptError("APU 的帧计数器状态超出合理范围");
  }
  mode_ = mode;
  step_ = step;
  cycleInSequence_ = in.readU32();
  irqInhibit_ = in.readU8() != 0;
  const std::uint8_t frameIrq = in.readU8();
  frameIrq_ = frameIrq != 0;
  frameIrqClearAt_ = frameIrq == 2 ? cycle_ + 1 : 0;
  lastFrameWrite_ = in.readU8();
  frameWriteDelay_ = static_cast<std::int32_t>(in.readU32());
  clockGuard_ = static_cast<std::int32_t>(in.readU32());
  std::array<double, BandLimitedSynth::kRingSize> ring;
  for (double& v : ring) v = std::bit_cast<double>(in.readU64());
  synth_.setRing(ring);
  const auto next = static_cast<std::int64_t>(in.readU64());
  // The output sample index follows the cycle count within the synthesis ring.
  const std::int64_t due = synth_.firstUnrendered(cycle_);
  if (next > due + BandLimitedSynth::kRingSize || next < due - BandLimitedSynth::kRingSize) {
    throw ch::stateCorruptError("APU 的时间超出合理范围");
  }
  const double integrator = std::bit_cast<double>(in.readU64());
  const double previous = std::bit_cast<double>(in.readU64());
  const double highPass = std::bit_cast<double>(in.readU64());
  synth_.setFilterState(next, integrator, previous, highPass);
  lastLevel_ = std::bit_cast<double>(in.readU64());
  lastKey_ = in.readU32();
  for (ch::EventId* id : {&frameEvent_, &sampleFetchEvent_, &rdyReleaseEvent_}) {
    scheduler_.cancel(*id);
    *id = 0;
  }
  dropNeedAlarm();
  frameEvent_ = in.restoreEvent(scheduler_, *this);
  if (const auto pending = scheduler_.pending(frameEvent_)) {
    frameEventAt_ = pending->time;
    frameEventTag_ = pending->tag;
  }
  sampleFetchEvent_ = in.restoreEvent(scheduler_, *this);
  rdyReleaseEvent_ = in.restoreEvent(scheduler_, *this);
  if (bytesAhead) {
    // Only a full buffer, with more to play, has bytes waiting behind it.
    const std::uint32_t count = in.readU8();
    if (count == 0 || count > apu::SampleChannel::kAhead || sample_.bufferEmpty ||
        sample_.bytesRemaining == 0) {
      throw ch::stateCorruptError("APU 的取样缓冲无效");
    }
    for (std::uint32_t i = 0; i < count; ++i) sample_.restoreAhead(in.readU8());
  }
  // The sample fetch holds the CPU from its halt to its release event: a pending halt
  // attempt has not lowered it yet.
  bool held = rdyReleaseEvent_ != 0;
  std::optional<ch::PendingEvent> fetch;
  if (sampleFetchEvent_ != 0) {
    fetch = scheduler_.pending(sampleFetchEvent_);
    if (!fetch || fetch->tag < kFetchTag || fetch->tag > kCutEndTag ||
        fetch->tag == kRdyReleaseTag) {
      throw ch::stateCorruptError("APU 的取样事件无效");
    }
    held = held || fetch->tag == kFetchTag || fetch->tag == kCutEndTag;
  }
  rdy_.set(rdySource_, held);
  fetchRetries_ = 0;
  needForecast_ = false;
  frameIrqRise_ = UINT64_MAX;
  releaseClaims();
  if (fetch) {
    if (fetch->tag == kFetchTag) claimFetch(fetch->time / period_);
    if (fetch->tag == kHaltTag) {
      claimFetch(fetchCycleAfterHalt(fetch->time / period_ + 1));
    }
  }
  samples_.clear();
  return extras;
}

}  // namespace velbra::logic::hardware
