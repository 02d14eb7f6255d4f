#include "requests/host/module_table.hpp"
#include "requests/preferences/preference_declarations.hpp"

namespace velbra::requests::host {

void registerDebug(bootstrap::ModuleRegistry& registry) {
  auto preferences = registry.get<contracts::preferences::PreferenceService>();
  preferences->registerGroup({"debug", "调试服务"});
  preferences->registerItem(preferences::switchItem(
      "debug.enabled", "启用调试服务",
      "开启后只监听本机（127.0.0."
      "1），本机的其他程序可以连接并读写模拟器的内存与状态；只在需要时开启。",
      false));
  preferences->registerItem(
      preferences::integerItem("debug.port", "端口", "修改后立即重新监听。", 1024, 65535, 5688));
  preferences->registerItem(
      preferences::folderItem("debug.outputDirectory", "输出目录",
                              "调试工具保存截图等文件的位置；留空使用数据目录下的 debug-output。"));
}

}  // namespace velbra::requests::host
