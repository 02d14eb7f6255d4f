#include "logic/hardware/rp2a03/input_port.hpp"

namespace velbra::logic::hardware {

namespace ch = contracts::hardware;

ch::BusValue InputPort::read(std::uint16_t address) {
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
  pads_->write(address, value);
  for (ch::InputPortDevice* d : devices_) d->writeLines(address, value);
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
