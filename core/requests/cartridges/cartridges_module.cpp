#include "contracts/cartridges/cartridge_services.hpp"
#include "contracts/mappers/mapper_factory.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "infra/cartridges/disk_cartridge_file_reader.hpp"
#include "logic/cartridges/cartridge_manager.hpp"
#include "logic/cartridges/ines_cartridge_loader.hpp"
#include "requests/cartridges/cartridge_requests.hpp"
#include "requests/host/module_table.hpp"

namespace velbra::requests::host {

// After mappers (the factory) and runtime (where the cartridge goes).
void registerCartridges(bootstrap::ModuleRegistry& registry) {
  auto loader = std::make_shared<logic::cartridges::InesCartridgeLoader>(
      registry.get<contracts::mappers::MapperFactory>());
  auto service = std::make_shared<logic::cartridges::CartridgeManager>(
      std::make_shared<infra::cartridges::DiskCartridgeFileReader>(), loader,
      registry.get<contracts::runtime::RuntimeService>(), registry.events);
  registry.provide<contracts::cartridges::CartridgeLoader>(loader);
  registry.provide<contracts::cartridges::CartridgeService>(service);
  cartridges::addCartridgeRequests(registry.router, service,
                                   registry.get<contracts::cartridges::BatterySaveReport>());
}

}  // namespace velbra::requests::host
