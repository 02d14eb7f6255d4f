#include "logic/hardware/rp2a03/dma2a03.hpp"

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

void Dma2a03::write(std::uint16_t, std::uint8_t value) {
  if (busy_) return;
  sourceBase_ = static_cast<std::uint16_t>(value << 8);
  busy_ = true;
  index_ = 0;
  rdy_.set(rdySource_, true);
  std::int64_t c = scheduler_.now() / period_;
  if ((c & 1) != 0) ++c;  // the copy starts on an even cycle
  event_ = scheduler_.schedule(period_ * (c + 3) + period_ / 2, *this, 0);
}

void Dma2a03::onEvent(ch::MasterTime time, std::int32_t tag) {
  event_ = 0;
  if (tag == 1) {
    busy_ = false;
    rdy_.set(rdySource_, false);
    return;
  }
  const std::uint8_t byte = bus_.read(static_cast<std::uint16_t>(sourceBase_ + index_));
  bus_.write(0x2004, byte);
  ++index_;
  if (index_ <= 255) {
    event_ = scheduler_.schedule(time + 2 * period_, *this, 0);
  } else {
    event_ = scheduler_.schedule(time + period_ - period_ / 2, *this, 1);
  }
}

void Dma2a03::reset(bool) {
  scheduler_.cancel(event_);
  event_ = 0;
  busy_ = false;
  rdy_.set(rdySource_, false);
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
}

}  // namespace velbra::logic::hardware
