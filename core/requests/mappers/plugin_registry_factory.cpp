#include "requests/mappers/plugin_registry_factory.hpp"

#include "infra/cartridges/battery_saves.hpp"
#include "infra/mappers/registry/plugin_registry.hpp"

namespace velbra::requests::mappers {

PluginRegistryFaces makePluginRegistry(PluginRegistryInputs inputs) {
  infra::mappers::PluginRegistrySettings settings;
  settings.builtInFolder = std::move(inputs.bundledFolder);
  settings.userFolder = std::move(inputs.userFolder);
  settings.developmentFolder = std::move(inputs.developmentFolder);
  settings.hostModels = std::move(inputs.hostModels);
  settings.errorLog = inputs.errorLog;
  settings.events = inputs.events;
  settings.circuits = std::move(inputs.circuitCatalog);
  settings.hardwareCatalog = std::move(inputs.hardwareCatalog);
  settings.shippedDigests = std::move(inputs.shippedDigests);
  settings.trialRecordFile = std::move(inputs.trialRecordFile);
  settings.programIdentity = std::move(inputs.programIdentity);
  auto registry = std::make_shared<infra::mappers::PluginRegistry>(std::move(settings));
  // Cartridges are created through the battery saves, so in-game saves outlive the process.
  auto factory = std::make_shared<infra::cartridges::BatterySaves>(
      registry, std::move(inputs.savesFolder), std::move(inputs.errorLog), inputs.events);
  return {registry, factory, factory};
}

}  // namespace velbra::requests::mappers
