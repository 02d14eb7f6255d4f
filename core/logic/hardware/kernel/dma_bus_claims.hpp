#pragma once
// Which DMA unit owns the CPU bus when. While RDY holds the CPU, each held cycle either
// belongs to a DMA (its read or write takes the bus) or repeats the CPU's pending read, as
// the 6502's halted read cycles do. The units claim the cycles they will use; the CPU asks
// before each held cycle and says which read it is holding. Meanwhile the CPU core's own data
// bus keeps its value (see holdInnerBus).

#include <cstdint>
#include <limits>

#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/signal_line.hpp"

namespace velbra::logic::hardware {

class DmaBusClaims {
 public:
  enum Unit : int { kSample = 0, kSprite = 1, kUnits = 2 };

  // A unit that leaves work to the running CPU: the read its held loop makes (see armRead),
  // and whatever else goes back to the unit's events when the run ends.
  class CpuRunPartner {
   public:
    // The read due at `at`, with the clock there and nothing due before it left undelivered.
    virtual void takeArmedRead(contracts::hardware::MasterTime at) = 0;
    // The read is the unit's again (the CPU writes, idles or leaves its run first): it keeps
    // it as an event of its own.
    virtual void keepArmedRead(contracts::hardware::MasterTime at) = 0;
    // The CPU's run ends: whatever the unit left to the running CPU goes back to events.
    virtual void cpuRunEnds() = 0;

   protected:
    ~CpuRunPartner() = default;
  };

  // The unit owns the bus for master times [from, until).
  void claim(Unit unit, contracts::hardware::MasterTime from,
             contracts::hardware::MasterTime until) {
    from_[unit] = from;
    until_[unit] = until;
  }
  void release(Unit unit) { from_[unit] = until_[unit] = 0; }
  // The unit claims nothing, now or to come.
  bool idle(Unit unit) const { return until_[unit] == 0; }
  // The unit's claim takes some of the master times [from, until).
  bool claimMeets(Unit unit, contracts::hardware::MasterTime from,
                  contracts::hardware::MasterTime until) const {
    return from_[unit] < until && until_[unit] > from;
  }
  bool claimedBy(Unit unit, contracts::hardware::MasterTime t) const {
    return t >= from_[unit] && t < until_[unit];
  }
  // The unit owning the bus at t (the sample first), kUnits for none.
  Unit claimant(contracts::hardware::MasterTime t) const {
    if (claimedBy(kSample, t)) return kSample;
    return claimedBy(kSprite, t) ? kSprite : kUnits;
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
    if (!holding) heldLoop_ = false;
  }
  // True while the CPU core's own held loop runs (not merely a hold set from outside): it
  // checks the clock after every held cycle, so a release due at a cycle's end can be left
  // to it instead of an event.
  bool heldLoop() const { return heldLoop_; }
  void setHeldLoop(bool on) { heldLoop_ = on; }

  // A source of the RDY line that lets go at `at` (a cycle's end), made by the held loop once
  // its clock gets there. Until then the line reads as held for anyone who looks.
  void releaseRdyAt(contracts::hardware::MasterTime at, contracts::hardware::SignalLine& line,
                    std::uint32_t source) {
    releaseAt_ = at;
    releaseLine_ = &line;
    releaseSource_ = source;
  }
  bool rdyReleasePending() const { return releaseLine_ != nullptr; }
  void dropRdyRelease() {
    releaseAt_ = std::numeric_limits<contracts::hardware::MasterTime>::max();
    releaseLine_ = nullptr;
  }
  // The held loop's check after a cycle the sample claimed: the release is always due at the
  // end of the fetch's read cycle, which the fetch claims.
  void releaseRdyDue(contracts::hardware::MasterTime now) {
    if (now >= releaseAt_) [[unlikely]] {
      contracts::hardware::SignalLine* line = releaseLine_;
      dropRdyRelease();
      line->set(releaseSource_, false);
    }
  }
  // While the CPU core runs (it says so on entering and leaving its runs), a unit whose halt
  // has come may hand it the read it makes at `at` instead of queueing an event for it: the
  // held loop makes it in the cycle the unit claimed. Whatever else the CPU does first hands
  // it back (handBackRead). One read at a time: only the sample fetch arms one.
  bool cpuRunning() const { return cpuRunning_; }
  void startCpuRun() { cpuRunning_ = true; }
  void endCpuRun() {
    handBackRead();
    cpuRunning_ = false;
    if (runPartner_ != nullptr) runPartner_->cpuRunEnds();
  }
  // The unit told when a run ends (the sound unit).
  void setRunPartner(CpuRunPartner* unit) { runPartner_ = unit; }
  void armRead(contracts::hardware::MasterTime at, CpuRunPartner& unit) {
    armedAt_ = at;
    armedUnit_ = &unit;
  }
  bool readArmed() const { return armedUnit_ != nullptr; }
  contracts::hardware::MasterTime armedReadAt() const { return armedAt_; }
  void disarmRead() { armedUnit_ = nullptr; }
  void makeArmedRead() {
    CpuRunPartner* unit = armedUnit_;
    armedUnit_ = nullptr;
    unit->takeArmedRead(armedAt_);
  }
  void handBackRead() {
    if (armedUnit_ == nullptr) return;
    CpuRunPartner* unit = armedUnit_;
    armedUnit_ = nullptr;
    unit->keepArmedRead(armedAt_);
  }
  // The start of the first claim after `t` (a cycle's middle), INT64_MAX for none.
  contracts::hardware::MasterTime nextClaimAfter(contracts::hardware::MasterTime t) const {
    contracts::hardware::MasterTime next =
        std::numeric_limits<contracts::hardware::MasterTime>::max();
    for (int u = 0; u < kUnits; ++u) {
      if (from_[u] > t && from_[u] < next) next = from_[u];
    }
    return next;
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
  bool innerBusHeld() const { return innerHeld_; }
  void releaseInnerBus() { innerHeld_ = false; }

 private:
  contracts::hardware::MasterTime from_[kUnits] = {};
  contracts::hardware::MasterTime until_[kUnits] = {};
  bool holding_ = false;
  contracts::hardware::MasterTime heldSince_ = 0;
  std::uint16_t heldAddress_ = 0;
  bool repeating_ = false;
  bool heldLoop_ = false;
  contracts::hardware::MasterTime releaseAt_ =
      std::numeric_limits<contracts::hardware::MasterTime>::max();
  contracts::hardware::SignalLine* releaseLine_ = nullptr;
  std::uint32_t releaseSource_ = 0;
  bool cpuRunning_ = false;
  CpuRunPartner* runPartner_ = nullptr;
  CpuRunPartner* armedUnit_ = nullptr;
  contracts::hardware::MasterTime armedAt_ = 0;
  bool innerHeld_ = false;
  std::uint8_t inner_ = 0;
};

}  // namespace velbra::logic::hardware
