#include "bootstrap/hardware/printer_devices.hpp"

#include "logic/hardware/device_options/device_options.hpp"

namespace velbra::bootstrap::hardware {
namespace {

constexpr std::string_view kParallelName = "printer-parallel";
constexpr std::string_view kStatusLineName = "printer-status-line";

std::unique_ptr<contracts::hardware::ParallelPort> emptyPortUnless(
    const contracts::hardware::ParallelPort* port) {
  if (port) return nullptr;
  return std::make_unique<contracts::hardware::NullParallelPort>();
}

}  // namespace

bool printerSignalLevel(const contracts::hardware::ParallelPort& port, PrinterSignal signal) {
  switch (signal) {
    case PrinterSignal::busyN:
      return port.busyN();
    case PrinterSignal::ack:
      return port.ack();
    case PrinterSignal::paperOut:
      return port.paperOut();
    case PrinterSignal::select:
      return port.select();
    case PrinterSignal::error:
      return port.error();
  }
  return false;
}

PrinterParallelDevice::PrinterParallelDevice(contracts::hardware::ParallelPort* port)
    : emptyPort_(emptyPortUnless(port)), port_(port ? *port : *emptyPort_) {}

std::uint8_t PrinterParallelDevice::read(std::string_view name, bool /*withSideEffects*/) {
  if (name != "status") logic::hardware::throwNoSuchRegister(kParallelName, name);
  return static_cast<std::uint8_t>((port_.busyN() ? 0x01 : 0) | (port_.ack() ? 0x02 : 0) |
                                   (port_.paperOut() ? 0x04 : 0) | (port_.select() ? 0x08 : 0) |
                                   (port_.error() ? 0x10 : 0));
}

void PrinterParallelDevice::write(std::string_view name, std::uint8_t value) {
  const bool level = value & 0x01;
  if (name == "data") {
    port_.data(value);
  } else if (name == "strobeN") {
    port_.strobeN(level);
  } else if (name == "selectN") {
    port_.selectN(level);
  } else if (name == "lineFeedN") {
    port_.lineFeedN(level);
  } else if (name == "reset") {
    port_.reset(level);
  } else {
    logic::hardware::throwNoSuchRegister(kParallelName, name);
  }
}

std::uint32_t PrinterParallelDevice::get(std::string_view name) {
  if (name == "busyN") return port_.busyN();
  if (name == "ack") return port_.ack();
  if (name == "paperOut") return port_.paperOut();
  if (name == "select") return port_.select();
  if (name == "error") return port_.error();
  logic::hardware::throwNoSuchRegister(kParallelName, name);
}

PrinterStatusLineDevice::PrinterStatusLineDevice(contracts::hardware::ParallelPort* port,
                                                 std::int64_t portNumber, unsigned bit,
                                                 PrinterSignal signal, bool invert)
    : emptyPort_(emptyPortUnless(port)),
      port_(port ? *port : *emptyPort_),
      address_(portNumber == 2 ? 0x4017 : 0x4016),
      mask_(static_cast<std::uint8_t>(1u << (bit & 7))),
      signal_(signal),
      invert_(invert) {}

contracts::hardware::BusValue PrinterStatusLineDevice::readLines(std::uint16_t address) {
  if (address != address_ || printerSignalLevel(port_, signal_) == invert_) {
    return contracts::hardware::kUndriven;
  }
  return {mask_, mask_};
}

std::optional<contracts::hardware::PadOccupancy> PrinterStatusLineDevice::padOccupancy() const {
  return contracts::hardware::PadOccupancy{address_ == 0x4017 ? 1u : 0u, 0, port_.isAttached()};
}

std::uint8_t PrinterStatusLineDevice::read(std::string_view name, bool /*withSideEffects*/) {
  logic::hardware::throwNoSuchRegister(kStatusLineName, name);
}

void PrinterStatusLineDevice::write(std::string_view name, std::uint8_t /*value*/) {
  logic::hardware::throwNoSuchRegister(kStatusLineName, name);
}

std::uint32_t PrinterStatusLineDevice::get(std::string_view name) {
  logic::hardware::throwNoSuchRegister(kStatusLineName, name);
}

}  // namespace velbra::bootstrap::hardware
