#include "logic/hardware/rp2a03/input_port.hpp"

namespace velbra::logic::hardware {

namespace ch = contracts::hardware;

ch::BusValue InputPort::read(std::uint16_t address) {
  // The latch has settled before anything can read the lines.
  if (event_ != 0) settle();
  const std::uint32_t p = address & 1;
  if (claims_ != nullptr && claims_->repeating()) return lastAnswer_[p];
  bool hidden = false;
  for (const ch::InputPortDevice* d : devices_) {
    const auto o = d->padOccupancy();
    if (o && o->occupies && o->port == p) hidden = true;
  }
  const ch::BusValue pad = pads_->read(address);
  const PortConfig& c = config_[p];
  std::uint8_t value = static_cast<std::uint8_t>((hidden ? 0 : (c.padMask & pad.value)) | c.fixedBits);
  std::uint8_t mask = static_cast<std::uint8_t>((c.padMask & pad.drivenMask) | c.padDrivenExtra);
  for (ch::InputPortDevice* d : devices_) {
    const auto o = d->padOccupancy();
    if (o && !o->occupies) continue;
    const ch::BusValue r = d->readLines(address);
    mask |= r.drivenMask;
    value |= static_cast<std::uint8_t>(r.drivenMask & r.value);
  }
  lastAnswer_[p] = ch::BusValue{value, mask};
  return lastAnswer_[p];
}

void InputPort::write(std::uint16_t address, std::uint8_t value) {
  if ((address & 1) != 0) {
    // $4017 is the frame counter's; devices listening to it hear it at once.
    pads_->write(address, value);
    for (ch::InputPortDevice* d : devices_) d->writeLines(address, value);
    return;
  }
  // Two writes can only meet in one cycle when not made by the CPU; the earlier still counts.
  if (event_ != 0) settle();
  if (scheduler_ != nullptr) {
    const std::int64_t cycle = scheduler_->now() / period_;
    if ((cycle & 1) != 0) {
      pendingAddress_ = address;
      pendingValue_ = value;
      event_ = scheduler_->schedule(period_ * (cycle + 1), *this, 0);
      return;
    }
  }
  latch(address, value);
}

void InputPort::latch(std::uint16_t address, std::uint8_t value) {
  pads_->write(address, value);
  for (ch::InputPortDevice* d : devices_) d->writeLines(address, value);
}

void InputPort::onEvent(ch::MasterTime, std::int32_t) {
  event_ = 0;
  latch(pendingAddress_, pendingValue_);
}

void InputPort::settle() {
  scheduler_->cancel(event_);
  event_ = 0;
  latch(pendingAddress_, pendingValue_);
}

void InputPort::cancelPending() {
  if (event_ != 0) scheduler_->cancel(event_);
  event_ = 0;
}

void InputPort::savePending(ch::StateBytes& out) const {
  ch::appendU16(out, pendingAddress_);
  ch::appendByte(out, pendingValue_);
  ch::appendEvent(out, *scheduler_, event_);
}

void InputPort::loadPending(ch::StateReader& in) {
  const std::uint16_t address = in.readU16();
  const std::uint8_t value = in.readU8();
  if (scheduler_ == nullptr || (address & 1) != 0) {
    throw ch::stateCorruptError("输入口等待写入的状态无效");
  }
  // Loading restored the clock, which dropped any event of ours.
  event_ = 0;
  const ch::EventId id = in.restoreEvent(*scheduler_, *this);
  const auto event = scheduler_->pending(id);
  // Only a write in a put cycle waits, and only until the next cycle begins.
  const ch::MasterTime now = scheduler_->now();
  if (!event || event->tag != 0 || event->time % period_ != 0 ||
      ((event->time / period_) & 1) != 0 || event->time - now > period_) {
    if (id != 0) scheduler_->cancel(id);
    throw ch::stateCorruptError("输入口等待写入的状态无效");
  }
  event_ = id;
  pendingAddress_ = address;
  pendingValue_ = value;
}

std::vector<PadOccupant> InputPort::padOccupants() const {
  std::vector<PadOccupant> out;
  for (const ch::InputPortDevice* d : devices_) {
    const auto o = d->padOccupancy();
    if (o && o->occupies) out.push_back({o->port, o->kind});
  }
  return out;
}

}  // namespace velbra::logic::hardware
