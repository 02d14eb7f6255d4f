#include "requests/host/module_table.hpp"

namespace velbra::requests::host {

// The file manager lands later: it takes FloppyDrives and RuntimeService, files
// FileManagerService, registers the "filemanager." methods and leaves the stop hook
// FileManager::shutdown.
void registerFileManager(bootstrap::ModuleRegistry&) {}

}  // namespace velbra::requests::host
