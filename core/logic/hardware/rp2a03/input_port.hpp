#pragma once
// $4016/$4017 as the CPU sees them: the pad value merged with every attached input-port
// device. A device that occupies a controller port hides that port's pad bits.

#include <cstdint>
#include <vector>

#include "contracts/hardware/input_port_device.hpp"
#include "logic/hardware/kernel/dma_bus_claims.hpp"
#include "logic/hardware/rp2a03/pad_apu_port.hpp"

namespace velbra::logic::hardware {

struct PortConfig {
  std::uint8_t padMask = 0x1F;
  std::uint8_t padDrivenExtra = 0;
  std::uint8_t fixedBits = 0;
};

using contracts::hardware::PadOccupant;

class InputPort final : public contracts::hardware::BusDevice {
 public:
  explicit InputPort(PadApuPort& pads, PortConfig port4016 = {}, PortConfig port4017 = {})
      : pads_(&pads), config_{port4016, port4017} {}

  contracts::hardware::BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t) override { return contracts::hardware::kUndriven; }

  // Not owned; kept in attachment order.
  void attach(contracts::hardware::InputPortDevice* device) { devices_.push_back(device); }
  void detachAll() { devices_.clear(); }
  std::vector<PadOccupant> padOccupants() const;
  // With claims, a held read repeating the one of the cycle before gives the same answer
  // without clocking the devices: the port's output enable stays asserted across the run.
  void setDmaClaims(const DmaBusClaims* claims) { claims_ = claims; }

 private:
  PadApuPort* pads_;
  PortConfig config_[2];
  std::vector<contracts::hardware::InputPortDevice*> devices_;
  const DmaBusClaims* claims_ = nullptr;
  contracts::hardware::BusValue lastAnswer_[2];
};

}  // namespace velbra::logic::hardware
