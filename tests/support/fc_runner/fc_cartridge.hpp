#pragma once
// What the test machine needs of a cartridge beyond the slot's interface, and how it hands a
// cartridge its clock and IRQ line.

#include <cstdint>
#include <memory>
#include <vector>

#include "contracts/hardware/cartridge.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/signal_line.hpp"
#include "fc_runner/ines_image.hpp"

namespace velbra::fctest {

class FcCartridge : public contracts::hardware::Cartridge {
 public:
  // The RAM at $6000-$7FFF, for the result protocol.
  virtual const std::vector<std::uint8_t>& workRam() const = 0;
};

// The machine's side of the connector: its master clock and the IRQ source kept for the
// cartridge.
struct CartridgeWiring {
  const contracts::hardware::MasterClock& clock;
  contracts::hardware::IrqOutput& irq;
  contracts::hardware::MasterTime masterClocksPerCpuCycle;
};

// Builds the board for the image's mapper number: 0 NROM, 2 UxROM, 3 CNROM (plain boards),
// 1 MMC1, 4 MMC3, 9 MMC2, 10 MMC4 (circuit boards). Throws CoreError
// "hardware.invalidArgument" for other mappers and sizes the board cannot carry.
std::unique_ptr<FcCartridge> makeFcCartridge(InesImage image, const CartridgeWiring& wiring);

}  // namespace velbra::fctest
