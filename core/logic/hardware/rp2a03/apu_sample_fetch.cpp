// The sound unit's sample fetch: a load or reload asked for (requestFetch), its need carried
// by the frame slot's event, its own tag there or the scheduler's alarm (reschedule), the halt,
// the read made by an event or by the CPU's held loop (placeFetch, readFetch), and the fetches
// a stop cuts short (cutFetches).

#include "logic/hardware/rp2a03/apu2a03.hpp"

#include <algorithm>
#include <cstdint>

#include "logic/hardware/rp2a03/apu_sample_fetch.hpp"
#include "logic/hardware/rp2a03/dma_read.hpp"

namespace velbra::logic::hardware {

namespace ch = contracts::hardware;
using namespace apu_fetch;

// Without claims (no CPU to hold) RDY rises at the request and the read comes three cycles
// on. With them the DMA follows the chip: even CPU cycles are get cycles, odd ones put cycles
// (the sprite copy's parity). The DMA halts the CPU (a load from a $4015 start on a get
// cycle, a reload on a put cycle), spends a dummy cycle, aligns if needed and reads on the
// next get cycle: three cycles for a load, four for a reload. The request's step is CPU cycle
// `cycle` - 1, so `cycle` is the first cycle RDY can hold.
void Apu2a03::requestFetch(bool load, std::uint64_t cycle, ch::MasterTime now) {
  if (claims_ != nullptr) claims_->disarmRead();  // a read under way gives way too
  if (sampleFetchEvent_ != 0) {
    // A cut fetch still holding the CPU gives way to this one.
    const auto pending = scheduler_.pending(sampleFetchEvent_);
    if (pending && pending->tag == kCutEndTag) rdy_.set(rdySource_, false);
    scheduler_.cancel(sampleFetchEvent_);
    sampleFetchEvent_ = 0;
  }
  fetchRetries_ = 0;
  if (claims_ == nullptr) {
    rdy_.set(rdySource_, true);
    sampleFetchEvent_ =
        scheduler_.schedule(midCycle(static_cast<std::int64_t>(cycle) + 3), *this, kFetchTag);
    return;
  }
  auto halt = static_cast<std::int64_t>(cycle);
  if ((halt & 1) != (load ? 0 : 1)) ++halt;
  const std::int64_t fetch = fetchCycleAfterHalt(halt);
  claimFetch(fetch);
  // Asked for at or past the halt attempt's own time (the frame event waits for a reload's
  // put cycle, see reschedule), RDY falls now, as that event would.
  if (halt == static_cast<std::int64_t>(cycle) || now >= midCycle(halt - 1)) {
    rdy_.set(rdySource_, true);
    placeFetch(midCycle(fetch));
  } else {
    sampleFetchEvent_ = scheduler_.schedule(midCycle(halt - 1), *this, kHaltTag);
  }
}

// No fetch holds the bus, nor a read or a release of RDY left to the CPU's held loop.
void Apu2a03::releaseClaims() {
  if (claims_ == nullptr) return;
  claims_->release(DmaBusClaims::kSample);
  claims_->dropRdyRelease();
  claims_->disarmRead();
}

void Apu2a03::placeFetch(ch::MasterTime at) {
  if (claims_ != nullptr && claims_->cpuRunning()) {
    claims_->armRead(at, *this);
    return;
  }
  sampleFetchEvent_ = scheduler_.schedule(at, *this, kFetchTag);
}

void Apu2a03::keepArmedRead(ch::MasterTime at) {
  sampleFetchEvent_ = scheduler_.schedule(at, *this, kFetchTag);
}

// The fetch's read cycle is the DMA's; the held cycles before it repeat the CPU's read.
void Apu2a03::claimFetch(std::int64_t cycle) {
  if (claims_ == nullptr) return;
  claims_->claim(DmaBusClaims::kSample, period_ * cycle, period_ * (cycle + 1));
}

void Apu2a03::reschedule(bool forecast) {
  needForecast_ = forecast;
  std::uint64_t best = UINT64_MAX;
  if (mode_ == 0 && !irqInhibit_) {
    best = cycle_ + tables_[0][std::max<std::uint32_t>(step_, 3)] - cycleInSequence_;
  }
  if (frameWriteDelay_ > 0) {
    best = std::min<std::uint64_t>(best, cycle_ + static_cast<std::uint64_t>(frameWriteDelay_));
  }
  std::uint64_t reload = UINT64_MAX;
  if (const std::uint32_t need = forecast ? sample_.needAfterFetch() : sample_.nextNeed();
      need > 0) {
    // A reload asked for in a step ending on a get cycle halts a cycle later: the catch-up
    // waits for that halt, so that the request and the halt come in one event.
    const std::uint64_t at = cycle_ + need;
    if (sample_.bufferEmpty) {
      best = std::min(best, at);
    } else {
      reload = reloadHaltCycle(at);
    }
  }
  auto timeOf = [this](std::uint64_t cycle) {
    return cycle == UINT64_MAX ? INT64_MAX : midCycle(static_cast<std::int64_t>(cycle) - 1);
  };
  ch::MasterTime when = timeOf(best);
  // A late clear: just after the reads of its cycle, before the CPU samples the line.
  if (frameIrqClearAt_ != 0) {
    when = std::min(when, midCycle(static_cast<std::int64_t>(frameIrqClearAt_) - 1) + 1);
  }
  const ch::MasterTime reloadWhen = timeOf(reload);
  if (reloadWhen >= when) {
    dropNeedAlarm();
    placeFrameEvent(when, kFrameTag);
    return;
  }
  if (claims_ != nullptr && claims_->cpuRunning()) {
    needAlarm_ = true;
    needAlarmAt_ = reloadWhen;
    // At the access of the CPU cycle before the halt: a plain access there may pass it, and
    // the next cycle, where the halt takes, rings it.
    scheduler_.setAlarm(reloadWhen, *this, kNeedAlarmTag, period_ - period_ / 2 + 1);
    // The frame counter's event stands as it is when it is the same.
    const bool same =
        frameEvent_ != 0 ? frameEventAt_ == when && frameEventTag_ == kFrameTag : when == INT64_MAX;
    if (!same) placeFrameEvent(when, kFrameTag);
    return;
  }
  dropNeedAlarm();
  placeFrameEvent(reloadWhen, kNeedTag);
}

void Apu2a03::placeFrameEvent(ch::MasterTime when, std::int32_t tag) {
  // The event standing at that time with that tag stays: a write between two of the unit's
  // steps (a level, a period) leaves the frame slot where it was.
  if (frameEvent_ != 0 && frameEventAt_ == when && frameEventTag_ == tag) return;
  scheduler_.cancel(frameEvent_);
  frameEvent_ = 0;
  if (when == INT64_MAX) return;
  frameEvent_ = scheduler_.schedule(when, *this, tag);
  frameEventAt_ = when;
  frameEventTag_ = tag;
}

void Apu2a03::dropNeedAlarm() {
  if (!needAlarm_) return;
  needAlarm_ = false;
  scheduler_.clearAlarm();
}

// The need's alarm back in the frame slot, where it stands before the frame counter's event.
void Apu2a03::cpuRunEnds() {
  if (!needAlarm_) return;
  dropNeedAlarm();
  // Passed by the run's last cycle: due now, before the next run's first.
  if (needAlarmAt_ < scheduler_.now()) {
    onEvent(needAlarmAt_, kNeedAlarmTag);
    return;
  }
  placeFrameEvent(needAlarmAt_, kNeedTag);
}

// A reload whose request comes in the cycle this event reaches: when the unit, run from where
// it stands, would empty its buffer in that very cycle and ask for the byte, the fetch is
// asked for now without the run. The output unit takes the byte when a catch-up gets there
// (see SampleChannel::takeAhead); what the fetch logic shows ($4015, the IRQ) is up to date.
bool Apu2a03::arrangeReload(ch::MasterTime time) {
  // (A start still in its delay asks for nothing while the buffer is full.)
  if (sample_.fetchInProgress || sample_.bytesRemaining == 0 || sample_.bufferEmpty ||
      sample_.aheadCount >= apu::SampleChannel::kAhead) {
    return false;
  }
  const std::uint64_t request = cycle_ + sample_.nextNeed();
  if (reloadHaltCycle(request) != cycleAt(time)) return false;
  sample_.fetchInProgress = true;
  requestFetch(false, request, time);
  // A byte that leaves the sample playing will wait for the unit: the need after it is known
  // now, and its fetch leaves the event as it stands.
  reschedule(!sample_.lastByteNext());
  return true;
}

void Apu2a03::onEvent(ch::MasterTime time, std::int32_t tag) {
  switch (tag) {
    case kNeedAlarmTag:
      needAlarm_ = false;
      if (!arrangeReload(time)) runFrameSlot(time);
      break;
    case kNeedTag:
      frameEvent_ = 0;
      if (!arrangeReload(time)) runFrameSlot(time);
      break;
    case kFrameTag:
      frameEvent_ = 0;
      runFrameSlot(time);
      break;
    case kHaltTag: {
      // RDY falls for the halt cycle; the read follows on the get cycle after the dummy one.
      sampleFetchEvent_ = 0;
      rdy_.set(rdySource_, true);
      const std::int64_t halt = time / period_ + 1;
      placeFetch(midCycle(fetchCycleAfterHalt(halt)));
      break;
    }
    case kFetchTag:
      sampleFetchEvent_ = 0;
      readFetch(time);
      break;
    case kCutHaltTag:
      // The halt of a fetch already cut: RDY falls for that one cycle.
      sampleFetchEvent_ = 0;
      rdy_.set(rdySource_, true);
      fetchRetries_ = 0;
      sampleFetchEvent_ = scheduler_.schedule(time + period_, *this, kCutEndTag);
      break;
    case kCutEndTag:
      // A cut fetch does not retry its halt: with the CPU writing then, it takes no cycle.
      sampleFetchEvent_ = 0;
      rdy_.set(rdySource_, false);
      break;
    default:
      rdyReleaseEvent_ = 0;
      rdy_.set(rdySource_, false);
      break;
  }
}

void Apu2a03::readFetch(ch::MasterTime time) {
  // The halt only succeeds on a read: a CPU still writing, or halted less than two
  // cycles ago, pushes the read to a later get cycle.
  if (claims_ != nullptr && fetchRetries_ < kMostFetchRetries) {
    const std::int64_t cycle = time / period_;
    if (!claims_->holding() || claims_->heldSince() / period_ + 2 > cycle) {
      ++fetchRetries_;
      claimFetch(cycle + 2);
      placeFetch(time + 2 * period_);
      return;
    }
  }
  // A byte that leaves the sample playing changes only what the output unit reads at its
  // next timer fire, and what a frame step may act on. With the unit still to empty the
  // buffer this byte is for, it waits for the unit there; with no fire before this cycle
  // the unit takes it where it stands, without a catch-up of a few cycles first.
  const bool lastByte = sample_.lastByteNext();
  // The need after this byte, forecast as its request was made, holds whichever way the
  // byte goes in.
  const bool needsReschedule = lastByte || !needForecast_;
  needForecast_ = false;
  if (!lastByte && !sample_.bufferEmpty && sample_.aheadCount < apu::SampleChannel::kAhead) {
    const std::uint8_t byte = dmaRead(bus_, claims_, sample_.currentAddress);
    // A read of $4015 under the held CPU caught the unit up.
    if (sample_.bufferEmpty) {
      sample_.deliver(byte);
    } else {
      sample_.takeAhead(byte);
    }
  } else {
    if (lastByte || !quietUntil(cycleAt(time))) runFromEvent(time);
    sample_.deliver(dmaRead(bus_, claims_, sample_.currentAddress));
    irq_.set(sampleSource_, sample_.irqFlag);  // a byte changes no frame flag
  }
  forgetQuiet();  // bytes left, the buffer or the bytes waiting moved
  // RDY lets go as the read cycle ends: with the CPU's held loop running, the loop does it
  // when its clock gets there, with no event of its own.
  if (claims_ != nullptr && claims_->heldLoop()) {
    claims_->releaseRdyAt(time + period_ - period_ / 2, rdy_, rdySource_);
  } else {
    rdyReleaseEvent_ = scheduler_.schedule(time + period_ - period_ / 2, *this, kRdyReleaseTag);
  }
  // The last byte, taken by the output unit at once (a one-byte sample): the fetch logic
  // still sees bytes remaining and starts a reload that it cuts short. (Late G and H chips,
  // made from some time in 1990, also fetch the byte again when it ends in the reload's
  // own APU cycle; these are the earlier chips.)
  if (sample_.bytesRemaining == 0) cutStaleReload();
  if (needsReschedule) reschedule();
}

// Turning the sample off reaches the fetch logic two cycles late: a fetch that halts two or
// more cycles after the write is cut short after its halt cycle and reads nothing; one whose
// halt comes sooner (the next cycle, or this write cycle, where the halt fails and comes a
// cycle later) has already started and runs whole. Only with the CPU's side wired: without
// it there is no halt to keep.
void Apu2a03::cutFetches() {
  if (claims_ == nullptr || claims_->readArmed()) return;  // an armed read is the fetch's
  if (sampleFetchEvent_ != 0) {
    const auto pending = scheduler_.pending(sampleFetchEvent_);
    if (pending && (pending->tag == kFetchTag ||
                    (pending->tag == kHaltTag &&
                     pending->time / period_ + 1 <= static_cast<std::int64_t>(cycle_)))) {
      return;
    }
    scheduler_.cancel(sampleFetchEvent_);
    sampleFetchEvent_ = 0;
    claims_->release(DmaBusClaims::kSample);
    sample_.fetchInProgress = false;
    fetchRetries_ = 0;
    if (pending && pending->tag == kHaltTag) {
      sampleFetchEvent_ = scheduler_.schedule(pending->time, *this, kCutHaltTag);
    } else {
      // RDY is already up: the CPU, writing now, is halted on its next cycle.
      sampleFetchEvent_ =
          scheduler_.schedule(midCycle(static_cast<std::int64_t>(cycle_)), *this, kCutEndTag);
    }
    return;
  }
  // Within the delay the channel would still ask for a buffer the output unit empties. (A
  // load cannot be about to start: the CPU writes $4015 at most every other cycle, and an
  // RMW's two writes cannot start the sample and stop it.)
  cutStaleReload();
}

// A buffer that the output unit empties within the delay, with the fetch logic still seeing
// bytes remaining, starts a reload that is cut short. The stop came in cycle_ - 1; the
// reload, asked for in a later step, would halt on the put cycle from `request` on, and only
// a halt two or three cycles after the stop (the stop in the APU cycle before the reload's)
// is reached.
void Apu2a03::cutStaleReload() {
  if (claims_ == nullptr || sample_.bufferEmpty || sample_.bitsRemaining != 1) return;
  const std::uint64_t request = cycle_ + apu::cyclesToFire(sample_.timerCounter);
  if ((request | 1) <= cycle_ + kStatusDelay) cutReloadAt(request);
}

// A reload asked for in step `request` that only keeps its halt cycle (see requestFetch).
void Apu2a03::cutReloadAt(std::uint64_t request) {
  scheduler_.cancel(sampleFetchEvent_);
  auto halt = static_cast<std::int64_t>(request);
  if ((halt & 1) == 0) ++halt;
  fetchRetries_ = 0;
  sampleFetchEvent_ = scheduler_.schedule(midCycle(halt - 1), *this, kCutHaltTag);
}

}  // namespace velbra::logic::hardware
