#pragma once
// The UM6576 controller interface at $4016/$4017: two controller sockets plus three printer
// control lines and two printer status lines of the machine's parallel port.

#include <array>
#include <cstdint>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/controller.hpp"
#include "contracts/hardware/printer.hpp"

namespace velbra::logic::hardware {

class PadSocketUm6576 final : public contracts::hardware::ControllerPort {
 public:
  void plug(contracts::hardware::ControllerDevice* device) override { device_ = device; }
  void setStrobe(bool level) override {
    if (device_ != nullptr) device_->setStrobe(level);
  }
  std::uint8_t readBit() override { return device_ != nullptr ? device_->readBit() & 1 : 0; }
  contracts::hardware::ControllerDevice* device() const { return device_; }

 private:
  contracts::hardware::ControllerDevice* device_ = nullptr;
};

class PadUm6576 final : public contracts::hardware::Device {
 public:
  explicit PadUm6576(contracts::hardware::ParallelPort& port) : port_(port) {}

  contracts::hardware::BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  void reset(bool hard) override;

  // Throws CoreError "hardware.portNotFound" for an index above 1.
  PadSocketUm6576& socket(std::uint32_t index);

 private:
  contracts::hardware::ParallelPort& port_;
  std::array<PadSocketUm6576, 2> sockets_{};
};

}  // namespace velbra::logic::hardware
