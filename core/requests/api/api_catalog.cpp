#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {

std::vector<ModuleDescription> describeModules() {
  // The file-manager module registers no methods yet; its descriptions wait beside its codecs
  // (describeFileManager) and join this list with the registration.
  std::vector<ModuleDescription> modules;
  for (auto* describe : {&describeSystem, &describePreferences, &describeMappers, &describeOutput,
                         &describeRuntime, &describeDevices, &describeInput, &describeInspector,
                         &describeCartridges, &describeMachines, &describeMedia, &describeDebug}) {
    modules.push_back(describe());
  }
  return modules;
}

}  // namespace velbra::requests::api
