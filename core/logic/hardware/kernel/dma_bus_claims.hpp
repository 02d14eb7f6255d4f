#pragma once
// Which DMA unit owns the CPU bus when. While RDY holds the CPU, each held cycle either
// belongs to a DMA (its read or write takes the bus) or repeats the CPU's pending read, as
// the 6502's halted read cycles do. The units claim the cycles they will use; the CPU asks
// before each held cycle and says which read it is holding. Meanwhile the CPU core's own data
// bus keeps its value (see holdInnerBus).

#include <cstdint>

#include "contracts/hardware/scheduler.hpp"

namespace velbra::logic::hardware {

class DmaBusClaims {
 public:
  enum Unit : int { kSample = 0, kSprite = 1, kUnits = 2 };

  // The unit owns the bus for master times [from, until).
  void claim(Unit unit, contracts::hardware::MasterTime from,
             contracts::hardware::MasterTime until) {
    from_[unit] = from;
    until_[unit] = until;
  }
  void release(Unit unit) { from_[unit] = until_[unit] = 0; }
  bool claimedBy(Unit unit, contracts::hardware::MasterTime t) const {
    return t >= from_[unit] && t < until_[unit];
  }
  bool claimed(contracts::hardware::MasterTime t) const {
    return claimedBy(kSample, t) || claimedBy(kSprite, t);
  }

  // The CPU's side: true while it is held on a read, and whether the read in progress
  // repeats the one of the cycle before (a joypad's output enable stays asserted across
  // such a run, so the pad is clocked once for it).
  bool holding() const { return holding_; }
  // `since`: the start of the first held cycle; `address`: the read held.
  contracts::hardware::MasterTime heldSince() const { return heldSince_; }
  std::uint16_t heldAddress() const { return heldAddress_; }
  void setHolding(bool holding, contracts::hardware::MasterTime since = 0,
                  std::uint16_t address = 0) {
    holding_ = holding;
    heldSince_ = since;
    heldAddress_ = address;
  }
  bool repeating() const { return repeating_; }
  void setRepeating(bool repeating) { repeating_ = repeating; }

  // The CPU core's data bus inside the chip, which only the core's own reads and writes join
  // to the pins. A DMA drives the pins alone: from its first access while the CPU is held
  // until the held read is done, the inner bus keeps the value the pins had before
  // (`pins`); at any other time it carries what the pins do.
  void holdInnerBus(std::uint8_t pins) {
    if (innerHeld_) return;
    innerHeld_ = true;
    inner_ = pins;
  }
  std::uint8_t innerBus(std::uint8_t pins) const { return innerHeld_ ? inner_ : pins; }
  void releaseInnerBus() { innerHeld_ = false; }

 private:
  contracts::hardware::MasterTime from_[kUnits] = {};
  contracts::hardware::MasterTime until_[kUnits] = {};
  bool holding_ = false;
  contracts::hardware::MasterTime heldSince_ = 0;
  std::uint16_t heldAddress_ = 0;
  bool repeating_ = false;
  bool innerHeld_ = false;
  std::uint8_t inner_ = 0;
};

}  // namespace velbra::logic::hardware
