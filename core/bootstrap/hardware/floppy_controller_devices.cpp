#include "bootstrap/hardware/floppy_controller_devices.hpp"

#include <cmath>

#include "logic/diskimage/floppy_codec.hpp"
#include "logic/hardware/device_options/device_options.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap::hardware {
namespace {

constexpr std::string_view kDisk2Name = "disk2";
constexpr std::string_view kFdcName = "fdc-upd765";
constexpr std::uint8_t kFdcInterrupt = 8;

contracts::hardware::FloppyBay& requireBay(contracts::hardware::FloppyBay* bay,
                                           const char* message) {
  if (!bay) throw shared::CoreError("hardware.floppyUnavailable", message);
  return *bay;
}

// "r0" to "r7" exactly.
std::optional<std::uint8_t> fdcRegisterOf(std::string_view name) {
  if (name.size() != 2 || name[0] != 'r' || name[1] < '0' || name[1] > '7') return std::nullopt;
  return static_cast<std::uint8_t>(name[1] - '0');
}

}  // namespace

std::optional<std::uint8_t> disk2SwitchOf(std::string_view name) {
  if (name.size() < 2 || name[0] != 'r') return std::nullopt;
  unsigned value = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Stop before a long string of digits can overflow.
    if (value >= 16) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// ---- disk2 -----------------------------------------------------------------------------------

Disk2Device::Disk2Device(contracts::hardware::Scheduler& scheduler, double masterClockHz,
                         contracts::hardware::FloppyBay* bay, bool pyramidFormat)
    : bay_(requireBay(bay, "这台主机没有软驱，不能创建 5.25 英寸软驱控制器")),
      controller_(std::make_unique<logic::hardware::Disk2>(
          scheduler, masterClockHz * 0.000004,
          static_cast<std::uint64_t>(masterClockHz > 0 ? masterClockHz : 0),
          pyramidFormat ? &logic::diskimage::pyramidLayout : &logic::diskimage::appleLayout)) {
  bay_.attach(this);
  controller_->attachDrive(&bay_.drive(), 0);
}

Disk2Device::~Disk2Device() {
  bay_.detach(this);
}

std::uint8_t Disk2Device::read(std::string_view name, bool withSideEffects) {
  const auto offset = disk2SwitchOf(name);
  if (!offset) logic::hardware::throwNoSuchRegister(kDisk2Name, name);
  // Any access moves a latch or the head, so a peek touches nothing.
  if (!withSideEffects) return 0;
  const contracts::hardware::BusValue value = controller_->read(*offset);
  return value.drivenMask ? value.value : 0;
}

void Disk2Device::write(std::string_view name, std::uint8_t value) {
  const auto offset = disk2SwitchOf(name);
  if (!offset) logic::hardware::throwNoSuchRegister(kDisk2Name, name);
  controller_->write(*offset, value);
}

std::uint32_t Disk2Device::get(std::string_view name) {
  if (name == "motor") return controller_->motorOn() ? 1 : 0;
  if (name == "track") return controller_->headPosition(controller_->selectedDrive()) / 2;
  if (name == "inserted") return bay_.drive().hasDisk() ? 1 : 0;
  if (name == "writeMode") return controller_->q7() ? 1 : 0;
  logic::hardware::throwNoSuchRegister(kDisk2Name, name);
}

std::unique_ptr<contracts::hardware::CartridgeDevice> createDisk2(
    const contracts::hardware::DeviceDeclaration& declaration,
    const contracts::hardware::DeviceEnvironment& environment) {
  const bool pyramid = logic::hardware::textOption(declaration, "format", "apple") == "pyramid";
  return std::make_unique<Disk2Device>(environment.scheduler, environment.masterClockHz,
                                       environment.floppyBay, pyramid);
}

// ---- fdc-upd765 ------------------------------------------------------------------------------

void FdcDevice::EventInterrupts::raise(std::uint8_t /*request*/) {
  if (device_.handler_) device_.handler_("irq");
}

FdcDevice::FdcDevice(contracts::hardware::Scheduler& scheduler, double masterClockHz,
                     contracts::hardware::FloppyBay* bay)
    : bay_(requireBay(bay, "这台主机没有软驱，不能创建软驱控制器")), interrupts_(*this) {
  controller_ = std::make_unique<logic::hardware::FdcUpd765>(scheduler, interrupts_, kFdcInterrupt,
                                                             masterClockHz, &bay_.drive());
  bay_.attach(this);
}

FdcDevice::~FdcDevice() {
  bay_.detach(this);
}

std::uint8_t FdcDevice::read(std::string_view name, bool withSideEffects) {
  const auto port = fdcRegisterOf(name);
  if (!port) logic::hardware::throwNoSuchRegister(kFdcName, name);
  return withSideEffects ? controller_->read(*port) : controller_->peek(*port);
}

void FdcDevice::write(std::string_view name, std::uint8_t value) {
  const auto port = fdcRegisterOf(name);
  if (!port) logic::hardware::throwNoSuchRegister(kFdcName, name);
  controller_->write(*port, value);
}

std::uint32_t FdcDevice::get(std::string_view name) {
  if (name == "irq") return (controller_->statusA() & 0x80) ? 1 : 0;
  if (name == "dmaRequest") return controller_->dmaRequest() ? 1 : 0;
  if (name == "motor") return bay_.drive().isMotorOn() ? 1 : 0;
  if (name == "inserted") return bay_.drive().hasDisk() ? 1 : 0;
  if (name == "cylinder") return static_cast<std::uint32_t>(bay_.drive().cylinder());
  logic::hardware::throwNoSuchRegister(kFdcName, name);
}

std::unique_ptr<contracts::hardware::CartridgeDevice> createFdcUpd765(
    const contracts::hardware::DeviceDeclaration& /*declaration*/,
    const contracts::hardware::DeviceEnvironment& environment) {
  return std::make_unique<FdcDevice>(environment.scheduler, environment.masterClockHz,
                                     environment.floppyBay);
}

}  // namespace velbra::bootstrap::hardware
