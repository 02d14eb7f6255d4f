#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {

std::vector<ModuleDescription> describeModules() {
  // The devices and file-manager modules register no methods yet, so they describe none.
  std::vector<ModuleDescription> modules;
  for (auto* describe : {&describeSystem, &describePreferences, &describeMappers, &describeOutput,
                         &describeRuntime, &describeInput, &describeInspector, &describeCartridges,
                         &describeMachines, &describeMedia, &describeDebug}) {
    modules.push_back(describe());
  }
  return modules;
}

}  // namespace velbra::requests::api
