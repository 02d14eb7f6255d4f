#include "bootstrap/hardware/keyboard_bung_device.hpp"

#include "logic/hardware/device_options/device_options.hpp"

namespace velbra::bootstrap::hardware {
namespace {
constexpr std::string_view kBungTypeName = "keyboard-bung";
}  // namespace

KeyboardBungDevice::KeyboardBungDevice(contracts::hardware::Scheduler& scheduler,
                                       std::int64_t masterClocksPerCpuCycle,
                                       contracts::hardware::MasterTime framePeriod)
    : scheduler_(scheduler),
      framePeriod_(framePeriod),
      keyboard_(scheduler, masterClocksPerCpuCycle, kHalfClockCpuCycles) {
  keyboard_.interruptCallback = [this](bool raised) {
    if (handler_) handler_(raised ? "irq" : "irqRelease");
  };
}

KeyboardBungDevice::~KeyboardBungDevice() {
  if (frameEvent_ != 0) scheduler_.cancel(frameEvent_);
}

void KeyboardBungDevice::reset(bool hard) {
  keyboard_.reset(hard);
  if (frameEvent_ != 0) scheduler_.cancel(frameEvent_);
  frameEvent_ = scheduler_.schedule(scheduler_.now() + framePeriod_, *this, 0);
}

void KeyboardBungDevice::onEvent(contracts::hardware::MasterTime time, std::int32_t /*tag*/) {
  frameEvent_ = scheduler_.schedule(time + framePeriod_, *this, 0);
  keyboard_.scan(true);
}

std::uint8_t KeyboardBungDevice::read(std::string_view name, bool withSideEffects) {
  if (name == "status") return withSideEffects ? keyboard_.readStatus() : keyboard_.peekStatus();
  if (name == "clear") {
    if (withSideEffects) keyboard_.clearInterrupt();
    return 0;
  }
  logic::hardware::throwNoSuchRegister(kBungTypeName, name);
}

void KeyboardBungDevice::write(std::string_view name, std::uint8_t value) {
  if (name != "control") logic::hardware::throwNoSuchRegister(kBungTypeName, name);
  keyboard_.writeControl(value);
}

std::uint32_t KeyboardBungDevice::get(std::string_view name) {
  if (name == "requesting") return keyboard_.interruptPending() ? 1 : 0;
  if (name == "queued") return static_cast<std::uint32_t>(keyboard_.queued());
  logic::hardware::throwNoSuchRegister(kBungTypeName, name);
}

bool KeyboardBungDevice::keyInput(std::string_view code, bool down) {
  const auto scanCode = logic::hardware::KeyboardBung::scanCodeFor(code);
  if (!scanCode) return false;
  keyboard_.setKeyDown(*scanCode, down);
  return true;
}

void KeyboardBungDevice::releaseKeys() {
  for (unsigned code = 0; code < 256; ++code) {
    keyboard_.setKeyDown(static_cast<std::uint8_t>(code), false);
  }
}

}  // namespace velbra::bootstrap::hardware
