#include "logic/system/local_system_service.hpp"
#include "requests/host/module_table.hpp"
#include "requests/system/system_requests.hpp"

namespace velbra::requests::host {

// Nothing is filed: the service lives in its handler.
void registerSystem(bootstrap::ModuleRegistry& registry) {
  system::addSystemRequests(registry.router, std::make_shared<logic::system::LocalSystemService>(
                                                 registry.appVersion, registry.coreVersion));
}

}  // namespace velbra::requests::host
