#include "requests/host/module_table.hpp"
#include "requests/preferences/preference_declarations.hpp"

namespace velbra::requests::host {

// The printer settings are declared now so the preference list is complete. The media
// manager and the printer service land later: they take the relays and the drives the
// runtime module filed, set the relays' targets, file MediaService, register the "media."
// methods (addMediaRequests) and leave the stop hook MediaManager::shutdown.
void registerMedia(bootstrap::ModuleRegistry& registry) {
  auto preferences = registry.get<contracts::preferences::PreferenceService>();
  preferences->registerGroup({"printer", "打印机"});
  preferences->registerItem(preferences::folderItem(
      "printer.outputDirectory", "图片保存位置",
      "打印机输出的每一页保存成一张 PNG "
      "图片，文件名按日期时间自动生成；留空时保存在用户数据目录下的 printer-output。"));
}

}  // namespace velbra::requests::host
