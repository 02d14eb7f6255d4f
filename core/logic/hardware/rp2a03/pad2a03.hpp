#pragma once
// The 2A03's controller interface: $4016 writes drive both sockets' strobe from bit 0; reads
// of $4016/$4017 shift one bit out of socket 0/1 on data bits 0-4.

#include <array>
#include <cstdint>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "logic/hardware/kernel/joypad.hpp"

namespace velbra::logic::hardware {

class Pad2a03 final : public contracts::hardware::BusDevice,
                      public contracts::hardware::EventListener {
 public:
  contracts::hardware::BusValue read(std::uint16_t address) override {
    if (event_ != 0) settle();
    ControllerSocket& s = sockets_[address & 1];
    const std::uint8_t v = s.device() != nullptr ? (s.readBit() & 0x1F) : 0;
    return contracts::hardware::BusValue{v, 0x1F};
  }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t) override { return contracts::hardware::kUndriven; }
  void onEvent(contracts::hardware::MasterTime, std::int32_t) override;

  // With a clock the strobe follows the chip's output latch, which takes a write only in a
  // get (even) CPU cycle: a write in a put cycle reaches the sockets at the next get cycle.
  void setClock(contracts::hardware::Scheduler* scheduler, std::int64_t period) {
    scheduler_ = scheduler;
    period_ = period;
  }
  // Reset: a strobe still on its way is dropped.
  void cancelPending();
  // After a state load, whose scheduler restore dropped every event.
  void forgetPending() { event_ = 0; }

  // Throws CoreError "hardware.portNotFound" above 1.
  ControllerSocket& socket(std::uint32_t index);

 private:
  void strobe(bool level) {
    for (ControllerSocket& s : sockets_) s.setStrobe(level);
  }
  void settle();

  std::array<ControllerSocket, 2> sockets_{};
  contracts::hardware::Scheduler* scheduler_ = nullptr;
  std::int64_t period_ = 1;
  contracts::hardware::EventId event_ = 0;
  bool pendingLevel_ = false;
};

}  // namespace velbra::logic::hardware
