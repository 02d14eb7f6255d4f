#pragma once
// The UM6576 keyboard port at $4020-$4022: sends command bytes to the serial keyboard, latches
// the bytes it sends back, and raises interrupt request 0x20 for each.

#include <cstdint>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/interrupt_sink.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/serial_device.hpp"

namespace velbra::logic::hardware {

class KeyboardUm6576 final : public contracts::hardware::Device,
                             public contracts::hardware::EventListener,
                             public contracts::hardware::ByteReceiver {
 public:
  static constexpr std::uint8_t kRequest = 0x20;

  // Attaches itself as the keyboard's receiver; detaches again when destroyed.
  KeyboardUm6576(contracts::hardware::SerialDevice& keyboard,
                 contracts::hardware::InterruptSink& sink,
                 contracts::hardware::Scheduler& scheduler,
                 contracts::hardware::MasterTime acknowledgeDelay);
  ~KeyboardUm6576() override;
  KeyboardUm6576(const KeyboardUm6576&) = delete;
  KeyboardUm6576& operator=(const KeyboardUm6576&) = delete;

  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;
  void reset(bool hard) override;
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;
  void receiveByte(std::uint8_t byte) override;

  std::uint8_t data() const { return data_; }

 private:
  contracts::hardware::SerialDevice& keyboard_;
  contracts::hardware::InterruptSink& sink_;
  contracts::hardware::Scheduler& scheduler_;
  const contracts::hardware::MasterTime acknowledgeDelay_;
  std::uint8_t received_ = 0xFF;
  std::uint8_t command_ = 0;
  std::uint8_t control_ = 0;
  std::uint8_t data_ = 0;
  contracts::hardware::EventId eventId_ = 0;
};

}  // namespace velbra::logic::hardware
