#pragma once
// Declared access to the machine's printer port: "printer-parallel" exposes the whole port as
// registers in the cartridge range; "printer-status-line" shows one status line on one bit of
// $4016 or $4017, as some cartridges poll a printer through the controller socket.

#include <cstdint>
#include <memory>

#include "contracts/hardware/cartridge_device.hpp"
#include "contracts/hardware/printer.hpp"

namespace velbra::bootstrap::hardware {

enum class PrinterSignal : std::uint8_t { busyN = 0, ack = 1, paperOut = 2, select = 3, error = 4 };

bool printerSignalLevel(const contracts::hardware::ParallelPort& port, PrinterSignal signal);

class PrinterParallelDevice final : public contracts::hardware::CartridgeDevice {
 public:
  // Without a port (a machine that offers none) the device sees an empty one.
  explicit PrinterParallelDevice(contracts::hardware::ParallelPort* port);

  std::uint8_t read(std::string_view name, bool withSideEffects) override;
  void write(std::string_view name, std::uint8_t value) override;
  std::uint32_t get(std::string_view name) override;

 private:
  std::unique_ptr<contracts::hardware::ParallelPort> emptyPort_;
  contracts::hardware::ParallelPort& port_;
};

class PrinterStatusLineDevice final : public contracts::hardware::PortDevice {
 public:
  // port 2 answers $4017; every other value $4016.
  PrinterStatusLineDevice(contracts::hardware::ParallelPort* port, std::int64_t portNumber,
                          unsigned bit, PrinterSignal signal, bool invert);

  void writeLines(std::uint16_t /*address*/, std::uint8_t /*value*/) override {}
  contracts::hardware::BusValue readLines(std::uint16_t address) override;
  std::optional<contracts::hardware::PadOccupancy> padOccupancy() const override;

  std::uint8_t read(std::string_view name, bool withSideEffects) override;
  void write(std::string_view name, std::uint8_t value) override;
  std::uint32_t get(std::string_view name) override;

 private:
  std::unique_ptr<contracts::hardware::ParallelPort> emptyPort_;
  contracts::hardware::ParallelPort& port_;
  std::uint16_t address_;
  std::uint8_t mask_;
  PrinterSignal signal_;
  bool invert_;
};

}  // namespace velbra::bootstrap::hardware
