#pragma once
// The 2A03's object-memory DMA: a write of page P copies P*$100..P*$100+$FF to $2004, one byte
// every two CPU cycles on scheduler events, holding the CPU off the bus through RDY.
//
// Fast path: the copy at once (copyAtOnce). A copy from work RAM into a picture unit that
// takes its writes at once (OamCopyTarget), with no sample fetch asked for before it ends and no
// probe on the bus, is made whole at its first put: the 256 bytes, the last put's time, the bus's
// last value, then the release where the last put would leave it. Reference: a get and a put every
// two cycles on events. With a sample fetch asked for within the copy (a sample playing), the
// puts before it are made at once the same way, up to one whose next put lies 4 cycles or more
// before the fetch, and the rest go on events (the partial copy). Proof:
// OamDma.CopyAtOnceEqualsTheCopyByEvents (dma_bus_tests.cpp: the whole and the partial copy),
// the fc_golden tables (every program copies its sprites each frame).

#include <cstdint>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "logic/hardware/kernel/dma_bus_claims.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/oam_copy_target.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"

namespace velbra::logic::hardware {

class Apu2a03;

class Dma2a03 final : public contracts::hardware::Device,
                      public contracts::hardware::EventListener {
 public:
  // Throws CoreError "hardware.invalidArgument" when period <= 0.
  Dma2a03(CpuBus16& bus, contracts::hardware::Scheduler& scheduler, RdyWire& rdy,
          std::int64_t period);

  contracts::hardware::BusValue read(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  void reset(bool hard) override;
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  // "DMA_" section: busy, source base, index and the pending event.
  void saveState(contracts::hardware::StateBytes& out) const;
  // Throws "hardware.stateCorrupt" for short data, a wrong tag or an index past the page.
  void loadState(contracts::hardware::StateReader& in);

  // With claims, the copy's cycles are marked as the DMA's (the held CPU does not repeat its
  // read on them) and a sample fetch's get cycle pushes the copy back by a get/put pair.
  void setDmaClaims(DmaBusClaims* claims) { claims_ = claims; }
  // For the copy at once: the sound unit whose sample fetches may take cycles of a copy, and
  // the unit behind $2004 (null: every copy by events).
  void setSoundUnit(const Apu2a03* sound) { sound_ = sound; }
  void setOamCopyTarget(OamCopyTarget* target) { oamTarget_ = target; }

  bool busy() const { return busy_; }
  std::uint32_t index() const { return index_; }

 private:
  CpuBus16& bus_;
  contracts::hardware::Scheduler& scheduler_;
  RdyWire& rdy_;
  std::int64_t period_;
  std::uint32_t rdySource_;
  DmaBusClaims* claims_ = nullptr;
  const Apu2a03* sound_ = nullptr;
  OamCopyTarget* oamTarget_ = nullptr;
  // The cycle of the write that started the copy (not saved: see write).
  std::int64_t startCycle_ = -2;
  bool busy_ = false;
  std::uint16_t sourceBase_ = 0;
  std::uint32_t index_ = 0;
  contracts::hardware::EventId event_ = 0;

  void scheduleFirst(std::int64_t writeCycle);
  void claimFrom(contracts::hardware::MasterTime eventTime);
  // At the first put (`time`): the whole copy, true when made.
  bool copyAtOnce(contracts::hardware::MasterTime time);
};

}  // namespace velbra::logic::hardware
