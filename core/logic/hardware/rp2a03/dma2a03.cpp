#include "logic/hardware/rp2a03/dma2a03.hpp"

#include <cstdint>

#include "logic/hardware/rp2a03/apu2a03.hpp"
#include "logic/hardware/rp2a03/dma_read.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

namespace ch = contracts::hardware;

Dma2a03::Dma2a03(CpuBus16& bus, ch::Scheduler& scheduler, RdyWire& rdy, std::int64_t period)
    : bus_(bus), scheduler_(scheduler), rdy_(rdy), period_(period) {
  if (period <= 0) {
    throw shared::CoreError("hardware.invalidArgument", "CPU 周期的主时钟周期数必须大于 0");
  }
  rdySource_ = rdy_.addSource();
}

// The copy's cycles from the get before the event's put until RDY is released.
void Dma2a03::claimFrom(ch::MasterTime eventTime) {
  if (claims_ == nullptr) return;
  const ch::MasterTime cycleStart = eventTime - eventTime % period_;
  claims_->claim(DmaBusClaims::kSprite, cycleStart - period_, INT64_MAX);
}

void Dma2a03::scheduleFirst(std::int64_t writeCycle) {
  std::int64_t c = writeCycle;
  if ((c & 1) != 0) ++c;  // the copy starts on an even cycle
  const ch::MasterTime first = period_ * (c + 3) + period_ / 2;
  event_ = scheduler_.schedule(first, *this, 0);
  claimFrom(first);
}

void Dma2a03::write(std::uint16_t, std::uint8_t value) {
  const std::int64_t cycle = scheduler_.now() / period_;
  if (busy_) {
    // The halt only succeeds on a read cycle: a write on the very next cycle (the second
    // write of INC $4014) finds the CPU not yet held, sets the page again and starts the copy
    // from there. Once the CPU has been held, a write cannot come before the copy ends.
    if (index_ != 0 || cycle != startCycle_ + 1) return;
    scheduler_.cancel(event_);
    sourceBase_ = static_cast<std::uint16_t>(value << 8);
    startCycle_ = cycle;
    scheduleFirst(cycle);
    return;
  }
  sourceBase_ = static_cast<std::uint16_t>(value << 8);
  busy_ = true;
  index_ = 0;
  startCycle_ = cycle;
  rdy_.set(rdySource_, true);
  scheduleFirst(cycle);
}

void Dma2a03::onEvent(ch::MasterTime time, std::int32_t tag) {
  event_ = 0;
  if (tag == 1) {
    busy_ = false;
    rdy_.set(rdySource_, false);
    if (claims_ != nullptr) claims_->release(DmaBusClaims::kSprite);
    return;
  }
  // A sample fetch takes precedence over the copy's get: the copy waits one get/put pair.
  if (claims_ != nullptr && (claims_->claimedBy(DmaBusClaims::kSample, time - period_) ||
                             claims_->claimedBy(DmaBusClaims::kSample, time))) {
    event_ = scheduler_.schedule(time + 2 * period_, *this, 0);
    return;
  }
  if (index_ == 0 && copyAtOnce(time)) return;
  const std::uint8_t byte =
      dmaRead(bus_, claims_, static_cast<std::uint16_t>(sourceBase_ + index_));
  bus_.write(0x2004, byte);
  ++index_;
  if (index_ <= 255) {
    event_ = scheduler_.schedule(time + 2 * period_, *this, 0);
  } else {
    event_ = scheduler_.schedule(time + period_ - period_ / 2, *this, 1);
  }
}

// The gets read plain memory (work RAM cannot change while the CPU is held; the chip's
// registers answer no get while the held read is elsewhere), no sample fetch is asked for
// until a few cycles past the release, so none pushes a put back, and the picture unit takes
// the puts at once: what 256 get/put pairs leave. A sample fetch asked for within the copy
// (a sample playing) leaves the puts before it at once, with the same margin before the next
// put, which goes on events as before.
bool Dma2a03::copyAtOnce(ch::MasterTime time) {
  const ch::MasterTime step = 2 * period_;
  const ch::MasterTime last = time + 255 * step;
  const ch::MasterTime release = last + period_ - period_ / 2;
  if (oamTarget_ == nullptr || sound_ == nullptr || claims_ == nullptr || sourceBase_ >= 0x2000 ||
      bus_.probe() != nullptr) {
    return false;
  }
  std::uint32_t count = 256;
  if (!sound_->noSampleFetchBefore(release + 4 * period_)) {
    // The most puts whose next one (at time + count * step) still lies 4 cycles before any
    // sample fetch: noSampleFetchBefore only turns false as its bound moves on.
    auto clear = [&](std::uint32_t n) {
      return sound_->noSampleFetchBefore(time + n * step + 4 * period_);
    };
    std::uint32_t low = 0;
    std::uint32_t high = 256;
    while (high - low > 1) {
      const std::uint32_t mid = (low + high) / 2;
      (clear(mid) ? low : high) = mid;
    }
    count = low;
    if (count < 2) return false;
  }
  if (claims_->holding() && inChipRegisters(claims_->heldAddress())) return false;
  const std::uint8_t* page = bus_.plainPage(sourceBase_);
  const ch::MasterTime lastPut = time + (count - 1) * step;
  if (page == nullptr || !oamTarget_->takesOamCopyAtOnce(lastPut)) return false;
  if (claims_->holding()) claims_->holdInnerBus(bus_.lastValue());
  oamTarget_->writeOamCopy({page, count}, lastPut);
  bus_.setLastValue(page[count - 1]);
  index_ = count;
  event_ = count == 256 ? scheduler_.schedule(release, *this, 1)
                        : scheduler_.schedule(lastPut + step, *this, 0);
  return true;
}

void Dma2a03::reset(bool) {
  scheduler_.cancel(event_);
  event_ = 0;
  busy_ = false;
  startCycle_ = -2;
  rdy_.set(rdySource_, false);
  if (claims_ != nullptr) claims_->release(DmaBusClaims::kSprite);
}

void Dma2a03::saveState(ch::StateBytes& out) const {
  ch::appendTag(out, "DMA_");
  ch::appendBool(out, busy_);
  ch::appendU16(out, sourceBase_);
  ch::appendU32(out, index_);
  ch::appendEvent(out, scheduler_, event_);
}

void Dma2a03::loadState(ch::StateReader& in) {
  in.expectTag("DMA_");
  const bool busy = in.readBool();
  const std::uint16_t base = in.readU16();
  const std::uint32_t index = in.readU32();
  // 256 bytes copied is the wait for the RDY release; anything past it cannot arise.
  if (index > 256) throw ch::stateCorruptError("精灵 DMA 的进度超出范围");
  busy_ = busy;
  sourceBase_ = base;
  index_ = index;
  event_ = in.restoreEvent(scheduler_, *this);
  // A copy in progress always has its next step pending, and only it holds the CPU: the line
  // follows the copy, so a damaged line section cannot stall the CPU for good.
  if (busy_ != (event_ != 0)) throw ch::stateCorruptError("精灵 DMA 的进度超出范围");
  rdy_.set(rdySource_, busy_);
  startCycle_ = -2;
  if (claims_ != nullptr) {
    claims_->release(DmaBusClaims::kSprite);
    if (busy_ && index_ <= 255) {
      if (const auto next = scheduler_.pending(event_)) claimFrom(next->time);
    } else if (busy_) {
      claims_->claim(DmaBusClaims::kSprite, scheduler_.now(),
                     INT64_MAX);  // waiting for the release
    }
  }
}

}  // namespace velbra::logic::hardware
