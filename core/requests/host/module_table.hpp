#pragma once
// The thirteen modules of the core in registration order. A module only looks up contracts
// filed by the modules above it, so the order is a dependency order; the stop hooks they leave
// run in reverse when the core stops.

#include <span>

#include "bootstrap/host/module_registry.hpp"

namespace velbra::requests::host {

using RegisterModule = void (*)(bootstrap::ModuleRegistry& registry);

struct ModuleEntry {
  const char* name;
  RegisterModule registerModule;
};

std::span<const ModuleEntry> moduleTable();

// One registration function per module, each beside its request handlers in
// core/requests/<module>/.
void registerSystem(bootstrap::ModuleRegistry& registry);
void registerPreferences(bootstrap::ModuleRegistry& registry);
void registerMappers(bootstrap::ModuleRegistry& registry);
void registerOutput(bootstrap::ModuleRegistry& registry);
void registerRuntime(bootstrap::ModuleRegistry& registry);
void registerDevices(bootstrap::ModuleRegistry& registry);
void registerInput(bootstrap::ModuleRegistry& registry);
void registerInspector(bootstrap::ModuleRegistry& registry);
void registerCartridges(bootstrap::ModuleRegistry& registry);
void registerMachines(bootstrap::ModuleRegistry& registry);
void registerMedia(bootstrap::ModuleRegistry& registry);
void registerFileManager(bootstrap::ModuleRegistry& registry);
void registerDebug(bootstrap::ModuleRegistry& registry);

}  // namespace velbra::requests::host
