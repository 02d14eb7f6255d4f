#include "logic/inspector/local_inspector_service.hpp"
#include "requests/host/module_table.hpp"
#include "requests/inspector/inspector_requests.hpp"

namespace velbra::requests::host {

void registerInspector(bootstrap::ModuleRegistry& registry) {
  auto inspector = std::make_shared<logic::inspector::LocalInspectorService>(
      registry.get<contracts::runtime::RuntimeService>(), registry.events,
      registry.get<contracts::output::DebugFileWriter>());
  registry.provide<contracts::inspector::InspectorService>(inspector);
  inspector::addInspectorRequests(registry.router, inspector);
}

}  // namespace velbra::requests::host
