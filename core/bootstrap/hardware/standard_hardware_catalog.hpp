#pragma once
// The fourteen device types a cartridge may declare, in two tables: the input port ($4016 and
// $4017) and the cartridge address range. The catalog is stateless and shared by machines.

#include "contracts/hardware/cartridge_device.hpp"

namespace velbra::bootstrap::hardware {

class StandardHardwareCatalog final : public contracts::hardware::HardwareCatalog {
 public:
  bool contains(bool cartridgeRange, std::string_view typeName) const override;
  contracts::hardware::DeviceTraits describe(bool cartridgeRange,
                                             std::string_view typeName) const override;
  std::string validate(bool cartridgeRange,
                       const contracts::hardware::DeviceDeclaration& declaration) const override;
  std::unique_ptr<contracts::hardware::PortDevice> createPortDevice(
      const contracts::hardware::DeviceDeclaration& declaration,
      const contracts::hardware::DeviceEnvironment& environment) const override;
  std::unique_ptr<contracts::hardware::CartridgeDevice> createBusDevice(
      const contracts::hardware::DeviceDeclaration& declaration,
      const contracts::hardware::DeviceEnvironment& environment) const override;
};

// Master clocks per video frame, at least 1.
contracts::hardware::MasterTime framePeriodOf(const contracts::hardware::DeviceEnvironment& env);

}  // namespace velbra::bootstrap::hardware
