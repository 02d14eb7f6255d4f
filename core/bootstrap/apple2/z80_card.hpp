#pragma once
// The Z80 card of the Apple machines (Apple CP/M): a Z80 sharing the 6502's bus and master
// clock, one of the two running at a time. A write to the card's slot page hands the bus over.
// Z80 addresses are moved so that CP/M sees its memory from 0 while the Apple's zero page,
// stack and screen stay where the firmware wants them.

#include <cstdint>

#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/z80.hpp"
#include "logic/hardware/cpuz80/cpu_z80.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"

namespace velbra::bootstrap {

class Z80Card final : public contracts::hardware::Z80Bus {
 public:
  // "hardware.invalidArgument" for a slot outside 1-7 or a non-positive T-state length.
  Z80Card(logic::hardware::CpuBus16& bus, contracts::hardware::MasterClock& clock,
          std::uint32_t slot, std::int64_t clocksPerTState);
  Z80Card(const Z80Card&) = delete;
  Z80Card& operator=(const Z80Card&) = delete;

  std::uint8_t read(std::uint16_t address, std::uint32_t tstates) override;
  void write(std::uint16_t address, std::uint8_t value, std::uint32_t tstates) override;
  void idle(std::uint32_t tstates) override;

  // The 6502 or the Z80 wrote to the card's page.
  void switchCpu();
  // Master clocks used running the Z80 within `budget` master clocks.
  std::int64_t run(std::int64_t budget);
  void reset();
  bool active() const { return active_; }

  // Z80 address -> 6502 bus address.
  static std::uint16_t translate(std::uint16_t address);

  logic::hardware::CpuZ80& cpu() { return cpu_; }
  const logic::hardware::CpuZ80& cpu() const { return cpu_; }
  std::uint32_t slot() const { return slot_; }

 private:
  static bool inactive(const void* card) { return !static_cast<const Z80Card*>(card)->active_; }

  logic::hardware::CpuBus16& bus_;
  contracts::hardware::MasterClock& clock_;
  std::uint32_t slot_;
  std::int64_t clocksPerTState_;
  logic::hardware::CpuZ80 cpu_;
  bool active_ = false;
  bool needsReset_ = true;
};

}  // namespace velbra::bootstrap
