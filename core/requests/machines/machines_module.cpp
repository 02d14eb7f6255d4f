#include "infra/machines/disk_rom_storage.hpp"
#include "logic/machines/machine_manager.hpp"
#include "requests/host/module_table.hpp"
#include "requests/machines/machine_requests.hpp"

namespace velbra::requests::host {

void registerMachines(bootstrap::ModuleRegistry& registry) {
  auto storage = std::make_shared<infra::machines::DiskRomStorage>(registry.userDataPath / "roms");
  auto runtime = registry.get<contracts::runtime::RuntimeService>();
  auto manager =
      std::make_shared<logic::machines::MachineManager>(storage, runtime, registry.events);
  // Weak: the runtime outlives the manager at shutdown and must not keep it alive.
  runtime->setMachineRomSource([weak = std::weak_ptr(manager)](const std::string& machine)
                                   -> std::optional<contracts::runtime::MachineRom> {
    if (auto live = weak.lock()) return live->romFor(machine);
    return std::nullopt;
  });
  registry.provide<contracts::machines::MachineService>(manager);
  machines::addMachineRequests(registry.router, manager);
}

}  // namespace velbra::requests::host
