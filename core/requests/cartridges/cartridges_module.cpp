#include "requests/host/module_table.hpp"

namespace velbra::requests::host {

// The cartridge loader lands with the plug-in registry: it takes MapperFactory and
// RuntimeService, files CartridgeLoader and CartridgeService and registers the
// "cartridges." methods.
void registerCartridges(bootstrap::ModuleRegistry&) {}

}  // namespace velbra::requests::host
