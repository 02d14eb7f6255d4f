/*
 * Writes the pad's state and reads it back in the same order, so a change to one function needs
 * its match in the other.
 */
#include "logic/hardware/kernel/joypad.hpp"

namespace velbra::logic::hardware {

namespace hw = contracts::hardware;

void Joypad::saveState(hw::StateBytes& out) const {
  hw::appendTag(out, "JPAD");
  hw::appendByte(out, buttons_);
  hw::appendByte(out, shift_);
  hw::appendBool(out, strobe_);
}

void Joypad::loadState(hw::StateReader& in) {
  in.expectTag("JPAD");
  buttons_ = in.readU8();
  shift_ = in.readU8();
  strobe_ = in.readBool();
}

}  // namespace velbra::logic::hardware
