#include "bootstrap/hardware/tape_port.hpp"

namespace velbra::bootstrap::hardware {

namespace hw = contracts::hardware;

void TapePort::writeLines(std::uint16_t address, std::uint8_t value) {
  if (address != 0x4016) return;
  tape_->writeLevel((value & 1) != 0);
  gateLatch_ = (value >> 2) & 1;
}

hw::BusValue TapePort::readLines(std::uint16_t address) {
  if (address != 0x4016) return hw::kUndriven;
  const bool shut = gated_ && gateLatch_ == 0;
  const bool high = !shut && tape_->readLevel();
  return hw::BusValue{static_cast<std::uint8_t>(high ? 0x02 : 0x00), 0x02};
}

void TapePort::saveState(hw::StateBytes& out) const {
  hw::appendTag(out, "TAPE");
  hw::appendByte(out, gateLatch_);
}

void TapePort::loadState(hw::StateReader& in) {
  in.expectTag("TAPE");
  gateLatch_ = in.readU8() & 1;
}

}  // namespace velbra::bootstrap::hardware
