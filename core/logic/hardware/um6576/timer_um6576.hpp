#pragma once
// The UM6576's programmable down-counter at $4034/$4035: it counts at a prescaled rate and
// raises interrupt request 0x80 on expiry, once or periodically. The count is computed from the
// load time when read, so nothing runs between events.

#include <cstdint>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/interrupt_sink.hpp"
#include "contracts/hardware/scheduler.hpp"

namespace velbra::logic::hardware {

class TimerUm6576 final : public contracts::hardware::Device,
                          public contracts::hardware::EventListener {
 public:
  static constexpr std::uint8_t kRequest = 0x80;

  // Throws CoreError "hardware.invalidArgument" when either base period is not above 0.
  TimerUm6576(contracts::hardware::Scheduler& scheduler, contracts::hardware::InterruptSink& sink,
              contracts::hardware::MasterTime basePeriodA,
              contracts::hardware::MasterTime basePeriodB);
  ~TimerUm6576() override;

  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;
  void reset(bool hard) override;
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  // Master clocks per count under the current control byte.
  contracts::hardware::MasterTime prescale() const;
  std::uint8_t currentCount() const;
  bool expired() const { return expired_; }
  contracts::hardware::EventId eventId() const { return eventId_; }

 private:
  void schedule();

  contracts::hardware::Scheduler& scheduler_;
  contracts::hardware::InterruptSink& sink_;
  const contracts::hardware::MasterTime basePeriodA_;
  const contracts::hardware::MasterTime basePeriodB_;
  std::uint8_t control_ = 0;
  std::uint8_t reload_ = 0;
  std::uint8_t counter_ = 0;
  contracts::hardware::MasterTime loadTime_ = 0;
  bool expired_ = false;
  contracts::hardware::EventId eventId_ = 0;
};

}  // namespace velbra::logic::hardware
