#pragma once
// A read manifest against what the host can build: the device types and declarations of every
// hardware declaration (the hardware catalog) and the circuit types (the circuit catalog).
// Failures are CoreError "mappers.invalidPackage" naming the plug-in.

#include "contracts/hardware/cartridge_device.hpp"
#include "contracts/hardware/mapper_circuit.hpp"
#include "contracts/mappers/plugin_manifest.hpp"

namespace velbra::infra::mappers {

// The top-level hardware under the place "hardware", then each profile in name order under
// "profiles.<name>"; ports as input-port devices, then bus devices. Without a catalog every
// declared device is refused.
void checkHardwareDevices(const contracts::mappers::PluginManifest& manifest,
                          const contracts::hardware::HardwareCatalog* catalog);

// Every circuit type must be in the catalog; without a catalog every circuit is refused.
void checkCircuitTypes(const contracts::mappers::PluginManifest& manifest,
                       const contracts::hardware::CircuitCatalog* catalog);

}  // namespace velbra::infra::mappers
