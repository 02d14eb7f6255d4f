#pragma once
// Every module's method and event descriptions, in the core's registration order; each module's
// function lives beside its registration in core/requests/<module>/.

#include <string>
#include <vector>

#include "requests/api/api_description.hpp"

namespace velbra::requests::api {

std::vector<ModuleDescription> describeModules();

// The OpenRPC document of these modules; openRpcText is this over describeModules.
std::string openRpcTextOf(std::vector<ModuleDescription> modules);

ModuleDescription describeSystem();
ModuleDescription describePreferences();
ModuleDescription describeMappers();
ModuleDescription describeOutput();
ModuleDescription describeRuntime();
ModuleDescription describeInput();
ModuleDescription describeInspector();
ModuleDescription describeCartridges();
ModuleDescription describeMachines();
ModuleDescription describeMedia();
ModuleDescription describeDevices();
ModuleDescription describeFileManager();
ModuleDescription describeDebug();

}  // namespace velbra::requests::api
