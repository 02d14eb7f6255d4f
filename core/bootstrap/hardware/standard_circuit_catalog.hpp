#pragma once
// Builds the built-in mapper circuits by their type names (exact, case-sensitive).

#include "contracts/hardware/mapper_circuit.hpp"

namespace velbra::bootstrap::hardware {

class StandardCircuitCatalog final : public contracts::hardware::CircuitCatalog {
 public:
  bool contains(std::string_view name) const override;
  // Unknown names fail with "hardware.circuitUnknown".
  std::unique_ptr<contracts::hardware::MapperCircuit> create(
      std::string_view name, contracts::hardware::SignalLine& irqLine, bool revA) const override;
};

}  // namespace velbra::bootstrap::hardware
