#include "bootstrap/hardware/keyboard_xt_device.hpp"

#include "logic/hardware/device_options/device_options.hpp"

namespace velbra::bootstrap::hardware {
namespace {
constexpr std::string_view kXtTypeName = "keyboard-xt";
}  // namespace

void KeyboardXtDevice::refreshIfDue() {
  const auto now = clock_.now();
  if (refreshed_ && now - lastRefresh_ < framePeriod_) return;
  keyboard_.refresh();
  lastRefresh_ = now;
  refreshed_ = true;
}

void KeyboardXtDevice::writeLines(std::uint16_t address, std::uint8_t value) {
  if (address != 0x4016) return;
  refreshIfDue();
  keyboard_.control(value);
}

contracts::hardware::BusValue KeyboardXtDevice::readLines(std::uint16_t address) {
  refreshIfDue();
  std::uint8_t value = 0;
  if (address == 0x4016) {
    value = keyboard_.readStatus();
  } else if (address == 0x4017) {
    value = keyboard_.readData();
  }
  // Only the one bits are driven, so a zero leaves the pad's lines alone.
  return {value, value};
}

void KeyboardXtDevice::reset(bool /*hard*/) {
  keyboard_.reset();
  refreshed_ = false;
}

std::uint8_t KeyboardXtDevice::read(std::string_view name, bool /*withSideEffects*/) {
  logic::hardware::throwNoSuchRegister(kXtTypeName, name);
}

void KeyboardXtDevice::write(std::string_view name, std::uint8_t /*value*/) {
  logic::hardware::throwNoSuchRegister(kXtTypeName, name);
}

std::uint32_t KeyboardXtDevice::get(std::string_view name) {
  logic::hardware::throwNoSuchRegister(kXtTypeName, name);
}

}  // namespace velbra::bootstrap::hardware
