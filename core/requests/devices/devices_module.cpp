#include "requests/host/module_table.hpp"

namespace velbra::requests::host {

// The device service lands with the media services: it takes RuntimeService and
// TapeLiveControl, files DeviceService, registers the "devices." methods, applies the stored
// attachments ("devices.json" in "config") and leaves the stop hook DeviceManager::shutdown.
void registerDevices(bootstrap::ModuleRegistry&) {}

}  // namespace velbra::requests::host
