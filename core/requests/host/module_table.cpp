#include "requests/host/module_table.hpp"

#include <array>

namespace velbra::requests::host {
namespace {

constexpr std::array<ModuleEntry, 13> kModules{{
    {"system", &registerSystem},
    {"preferences", &registerPreferences},
    {"mappers", &registerMappers},
    {"output", &registerOutput},
    {"runtime", &registerRuntime},
    {"devices", &registerDevices},
    {"input", &registerInput},
    {"inspector", &registerInspector},
    {"cartridges", &registerCartridges},
    {"machines", &registerMachines},
    {"media", &registerMedia},
    {"filemanager", &registerFileManager},
    {"debug", &registerDebug},
}};

}  // namespace

std::span<const ModuleEntry> moduleTable() {
  return kModules;
}

}  // namespace velbra::requests::host
