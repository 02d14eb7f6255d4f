#pragma once
// The standard FC controller (an 8-bit parallel-in, serial-out shift register) and the
// socket it plugs into.

#include <cstdint>

#include "contracts/hardware/controller.hpp"
#include "contracts/hardware/state_stream.hpp"

namespace velbra::logic::hardware {

class Joypad final : public contracts::hardware::ControllerDevice,
                     public contracts::hardware::ButtonInput {
 public:
  void setStrobe(bool level) override {
    strobe_ = level;
    if (level) shift_ = buttons_;
  }

  std::uint8_t readBit() override {
    if (strobe_) {
      shift_ = buttons_;
      return buttons_ & 1;
    }
    const std::uint8_t bit = shift_ & 1;
    // Ones shift in behind the last button, so reads past the eighth give 1.
    shift_ = static_cast<std::uint8_t>((shift_ >> 1) | 0x80);
    return bit;
  }

  void setButtons(std::uint8_t buttons) override { buttons_ = buttons; }
  std::uint8_t buttons() const { return buttons_; }

  // "JPAD" section: buttons, shift, strobe.
  void saveState(contracts::hardware::StateBytes& out) const;
  void loadState(contracts::hardware::StateReader& in);

 private:
  std::uint8_t buttons_ = 0;
  std::uint8_t shift_ = 0;
  bool strobe_ = false;
};

class ControllerSocket final : public contracts::hardware::ControllerPort {
 public:
  void plug(contracts::hardware::ControllerDevice* device) override { device_ = device; }
  void setStrobe(bool level) override {
    if (device_ != nullptr) device_->setStrobe(level);
  }
  std::uint8_t readBit() override { return device_ != nullptr ? device_->readBit() : 0; }
  contracts::hardware::ControllerDevice* device() const { return device_; }

 private:
  contracts::hardware::ControllerDevice* device_ = nullptr;
};

}  // namespace velbra::logic::hardware
