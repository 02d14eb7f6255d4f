#include <chrono>

#include "bootstrap/host/media_relays.hpp"
#include "contracts/hardware/floppy_drives.hpp"
#include "infra/host/inotify/inotify_file_watch.hpp"
#include "infra/media/disk_floppy_image_store.hpp"
#include "infra/media/disk_tape_store.hpp"
#include "logic/media/media_manager.hpp"
#include "requests/host/module_table.hpp"
#include "requests/media/media_requests.hpp"
#include "requests/preferences/preference_declarations.hpp"

namespace velbra::requests::host {

// The media manager serves the drives the runtime module filed and follows their activity
// through its relay. The printer service lands later and takes the printer relay; the
// printer settings are declared now so the preference list is complete.
void registerMedia(bootstrap::ModuleRegistry& registry) {
  auto preferences = registry.get<contracts::preferences::PreferenceService>();
  preferences->registerGroup({"printer", "打印机"});
  preferences->registerItem(preferences::folderItem(
      "printer.outputDirectory", "图片保存位置",
      "打印机输出的每一页保存成一张 PNG "
      "图片，文件名按日期时间自动生成；留空时保存在用户数据目录下的 printer-output。"));

  constexpr std::chrono::seconds kRetryInterval{5};
  auto manager = std::make_shared<logic::media::MediaManager>(
      std::make_shared<infra::media::DiskFloppyImageStore>(),
      registry.get<contracts::runtime::RuntimeService>(), registry.events,
      registry.get<contracts::hardware::FloppyDrives>()->drives, registry.errorLog,
      std::make_shared<infra::host::InotifyFileWatchFactory>(), true,
      std::chrono::milliseconds(kRetryInterval));
  manager->attachTape(std::make_unique<logic::media::MediaTapeDeck>(
      std::make_shared<infra::media::DiskTapeStore>(registry.errorLog, registry.events),
      registry.get<contracts::runtime::RuntimeService>(), registry.events,
      registry.get<contracts::hardware::TapeControl>(), registry.errorLog));
  registry.provide<contracts::media::MediaService>(manager);
  auto relay = registry.get<bootstrap::FloppyActivityRelay>();
  relay->setTarget(manager);
  media::addMediaRequests(registry.router, manager);
  // The runtime owns the relay through its machine catalog: dropping the target breaks the
  // cycle relay, manager, runtime.
  registry.stopHooks.push_back([manager, relay] {
    manager->shutdown();
    relay->setTarget(nullptr);
  });
}

}  // namespace velbra::requests::host
