#include "bootstrap/filemanager/floppy_bitstream_codec_service.hpp"
#include "contracts/hardware/floppy_drives.hpp"
#include "infra/filemanager/file_manager_storage_on_disk.hpp"
#include "infra/host/inotify/inotify_file_watch.hpp"
#include "infra/host/trash/freedesktop_trash_bin.hpp"
#include "logic/filemanager/file_manager.hpp"
#include "requests/filemanager/file_manager_requests.hpp"
#include "requests/host/module_table.hpp"

namespace velbra::requests::host {

// The file manager works on the drives the runtime module filed; removed library items go to
// the desktop's recycle bin.
void registerFileManager(bootstrap::ModuleRegistry& registry) {
  auto manager = std::make_shared<logic::filemanager::FileManager>(
      std::make_shared<infra::filemanager::FileManagerStorageOnDisk>(
          std::make_shared<infra::host::FreedesktopTrashBin>()),
      std::make_shared<infra::host::InotifyFileWatchFactory>(),
      registry.get<contracts::runtime::RuntimeService>(),
      registry.get<contracts::hardware::FloppyDrives>()->drives,
      std::make_shared<bootstrap::FloppyBitstreamCodecService>(), registry.events,
      registry.errorLog);
  registry.provide<contracts::filemanager::FileManagerService>(manager);
  filemanager::addFileManagerRequests(registry.router, manager);
  registry.stopHooks.push_back([manager] { manager->shutdown(); });
}

}  // namespace velbra::requests::host
