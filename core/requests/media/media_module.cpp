#include <chrono>
#include <string>
#include <variant>

#include "bootstrap/host/media_relays.hpp"
#include "contracts/hardware/floppy_drives.hpp"
#include "infra/host/inotify/inotify_file_watch.hpp"
#include "infra/media/disk_floppy_image_store.hpp"
#include "infra/media/disk_tape_store.hpp"
#include "infra/media/png_printer_page_store.hpp"
#include "logic/media/media_manager.hpp"
#include "logic/media/printer_service.hpp"
#include "platform/utf8_path.hpp"
#include "requests/host/module_table.hpp"
#include "requests/media/media_requests.hpp"
#include "requests/preferences/preference_declarations.hpp"

namespace velbra::requests::host {

// The media manager serves the drives the runtime module filed and follows their activity
// through its relay; the machines' printers send their sheets through the printer relay to
// the printer service, which the manager's printer methods read.
void registerMedia(bootstrap::ModuleRegistry& registry) {
  auto preferences = registry.get<contracts::preferences::PreferenceService>();
  preferences->registerGroup({"printer", "打印机"});
  preferences->registerItem(preferences::folderItem(
      "printer.outputDirectory", "图片保存位置",
      "打印机输出的每一页保存成一张 PNG "
      "图片，文件名按日期时间自动生成；留空时保存在用户数据目录下的 printer-output。"));

  auto printer = std::make_shared<logic::media::PrinterService>(
      std::make_shared<infra::media::PngPrinterPageStore>(),
      // Weak: the preferences hold listeners that hold the runtime, which reaches this service
      // through the printer relay.
      [weak = std::weak_ptr(preferences), fallback = registry.userDataPath / "printer-output"] {
        if (auto live = weak.lock()) {
          const auto value = live->get("printer.outputDirectory");
          const auto* text = std::get_if<std::string>(&value);
          if (text != nullptr && !text->empty()) return *text;
        }
        return platform::pathToUtf8(fallback);
      },
      registry.events, registry.errorLog, nullptr);
  auto printerRelay = registry.get<bootstrap::PrinterOutputRelay>();
  printerRelay->setTarget(printer);

  constexpr std::chrono::seconds kRetryInterval{5};
  auto manager = std::make_shared<logic::media::MediaManager>(
      std::make_shared<infra::media::DiskFloppyImageStore>(),
      registry.get<contracts::runtime::RuntimeService>(), registry.events,
      registry.get<contracts::hardware::FloppyDrives>()->drives, registry.errorLog,
      std::make_shared<infra::host::InotifyFileWatchFactory>(), true,
      std::chrono::milliseconds(kRetryInterval));
  manager->attachPrinter(printer);
  manager->attachTape(std::make_unique<logic::media::MediaTapeDeck>(
      std::make_shared<infra::media::DiskTapeStore>(registry.errorLog, registry.events),
      registry.get<contracts::runtime::RuntimeService>(), registry.events,
      registry.get<contracts::hardware::TapeControl>(), registry.errorLog,
      registry.get<contracts::devices::DeviceService>()));
  registry.provide<contracts::media::MediaService>(manager);
  auto relay = registry.get<bootstrap::FloppyActivityRelay>();
  relay->setTarget(manager);
  media::addMediaRequests(registry.router, manager);
  // The runtime owns the relays through its machine catalog: dropping the floppy target
  // breaks the cycle relay, manager, runtime; without its target the printer relay drops the
  // sheets a machine still prints while the core stops.
  registry.stopHooks.push_back([manager, relay, printerRelay] {
    manager->shutdown();
    relay->setTarget(nullptr);
    printerRelay->setTarget(nullptr);
  });
}

}  // namespace velbra::requests::host
