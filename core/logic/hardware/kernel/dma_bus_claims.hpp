#pragma once
// Which DMA unit owns the CPU bus when. While RDY holds the CPU, each held cycle either
// belongs to a DMA (its read or write takes the bus) or repeats the CPU's pending read, as
// the 6502's halted read cycles do. The units claim the cycles they will use; the CPU asks
// before each held cycle and says which read it is holding.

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

 private:
  contracts::hardware::MasterTime from_[kUnits] = {};
  contracts::hardware::MasterTime until_[kUnits] = {};
  bool holding_ = false;
  contracts::hardware::MasterTime heldSince_ = 0;
  std::uint16_t heldAddress_ = 0;
  bool repeating_ = false;
};

}  // namespace velbra::logic::hardware
