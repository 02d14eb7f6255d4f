#pragma once
// The declared Bung serial keyboard in the cartridge range: registers "status", "clear"
// (read) and "control" (write); states "requesting" and "queued"; events "irq" and
// "irqRelease". It scans the host keys once per video frame on its own event.

#include <cstdint>

#include "contracts/hardware/cartridge_device.hpp"
#include "logic/hardware/keyboards/bung/keyboard_bung.hpp"

namespace velbra::bootstrap::hardware {

class KeyboardBungDevice final : public contracts::hardware::CartridgeDevice,
                                 public contracts::hardware::EventListener {
 public:
  // The keyboard clock's half period is 64 CPU cycles.
  static constexpr std::int64_t kHalfClockCpuCycles = 64;

  KeyboardBungDevice(contracts::hardware::Scheduler& scheduler,
                     std::int64_t masterClocksPerCpuCycle,
                     contracts::hardware::MasterTime framePeriod);
  ~KeyboardBungDevice() override;
  KeyboardBungDevice(const KeyboardBungDevice&) = delete;
  KeyboardBungDevice& operator=(const KeyboardBungDevice&) = delete;

  void reset(bool hard) override;
  std::uint8_t read(std::string_view name, bool withSideEffects) override;
  void write(std::string_view name, std::uint8_t value) override;
  std::uint32_t get(std::string_view name) override;
  void setEventHandler(contracts::hardware::DeviceEventHandler handler) override {
    handler_ = std::move(handler);
  }
  bool keyInput(std::string_view code, bool down) override;
  void releaseKeys() override;
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  logic::hardware::KeyboardBung& keyboard() { return keyboard_; }

 private:
  contracts::hardware::Scheduler& scheduler_;
  contracts::hardware::MasterTime framePeriod_;
  contracts::hardware::EventId frameEvent_ = 0;
  logic::hardware::KeyboardBung keyboard_;
  contracts::hardware::DeviceEventHandler handler_;
};

}  // namespace velbra::bootstrap::hardware
