#pragma once
// The input-port face of a scanned keyboard: $4016 writes drive its scan, $4017 reads return
// its data lines (bits 1-4 for the matrix keyboards, bit 1 for the Pyramid family).

#include <cstdint>
#include <optional>

#include "contracts/hardware/input_port_device.hpp"
#include "logic/hardware/keyboards/fc/keyboard_fc.hpp"
#include "logic/hardware/keyboards/pyramid/keyboard_pyramid.hpp"
#include "logic/hardware/keyboards/subor/keyboard_subor.hpp"

namespace velbra::bootstrap::hardware {

template <typename K>
inline constexpr std::uint8_t kKeyboardLineMask = 0x1E;
template <>
inline constexpr std::uint8_t kKeyboardLineMask<logic::hardware::KeyboardPyramid> = 0x02;

template <typename K>
class KeyboardLines final : public contracts::hardware::InputPortDevice {
 public:
  explicit KeyboardLines(K& keyboard) : keyboard_(&keyboard) {}

  void writeLines(std::uint16_t address, std::uint8_t value) override {
    if (address == 0x4016) keyboard_->write(value);
  }

  contracts::hardware::BusValue readLines(std::uint16_t address) override {
    if (address != 0x4017) return contracts::hardware::kUndriven;
    return {static_cast<std::uint8_t>(keyboard_->readLines() & kKeyboardLineMask<K>),
            kKeyboardLineMask<K>};
  }

  std::optional<contracts::hardware::PadOccupancy> padOccupancy() const override {
    return std::nullopt;
  }

 private:
  K* keyboard_;
};

}  // namespace velbra::bootstrap::hardware
