#include "infra/preferences/preference_registry.hpp"
#include "requests/host/module_table.hpp"
#include "requests/preferences/preference_declarations.hpp"
#include "requests/preferences/preference_requests.hpp"

namespace velbra::requests::host {
namespace {
using preferences::choiceItem;
using preferences::switchItem;

void declareShellGroups(contracts::preferences::PreferenceService& service) {
  service.registerGroup({"appearance", "外观"});
  service.registerItem(
      choiceItem("appearance.theme", "主题", "跟随系统时，系统切换深色或浅色后立即生效。",
                 {{"system", "跟随系统"}, {"dark", "深色"}, {"light", "浅色"}}, "system"));
  service.registerItem(choiceItem(
      "appearance.zoom", "界面大小",
      "放大后，文字与控件整体变大（在系统缩放的基础上，放大一档 25%，放大两档 "
      "50%），窗口跟着变大，改后立即生效。",
      {{"system", "跟随系统"}, {"large", "放大一档"}, {"larger", "放大两档"}}, "system"));

  service.registerGroup({"display", "画面"});
  service.registerItem(choiceItem("display.aspect", "画面比例", "只影响显示，不影响模拟。",
                                  {{"8:7", "8:7（像素原始比例）"}, {"4:3", "4:3（电视）"}}, "8:7"));
  service.registerItem(choiceItem("display.scaling", "缩放方式",
                                  "整数倍缩放能保持像素清晰，窗口放不下时自动取最大的整数倍。",
                                  {{"fit", "适应窗口"}, {"integer", "整数倍"}}, "fit"));
  service.registerItem(
      choiceItem("display.filter", "画面效果",
                 "像素让每个像素都清晰分明，平滑让放大后的画面边缘柔和；整数倍缩放时两者相同。",
                 {{"pixel", "像素"}, {"smooth", "平滑"}}, "pixel"));
  service.registerItem(choiceItem(
      "display.tvEffect", "电视效果",
      "模拟电视机：扫描线有柔和与标准两种；NTSC 线较粗、略带色彩晕开，PAL 线较细、更清晰，都带"
      "荧光点；显像管模拟弧形屏幕，需 OpenGL 3.3。每行至少 3 个像素才有完整效果，建议“整数倍”"
      "缩放，显像管这时按原画面纵 2、横 1.25 倍绘制再放大。无显卡时每帧约 6–9 毫秒，双核电脑可能"
      "掉帧。",
      {{"off", "关"},
       {"scanlineSoft", "扫描线（柔和）"},
       {"scanline", "扫描线（标准）"},
       {"ntsc", "NTSC 电视"},
       {"pal", "PAL 电视"},
       {"crt", "显像管（曲面）"},
       {"crtFlat", "显像管（平面）"}},
      "off"));
  service.registerItem(
      switchItem("display.showAllLines", "显示全部 240 行", "关闭时裁掉上下各 8 行。", true));
  service.registerItem(
      choiceItem("display.fullScreen", "全屏时的画面",
                 "保持比例时按上面的画面比例与缩放方式显示；拉伸铺满会让画面铺满整个显示器，比例可"
                 "能与显示器不符而变形。只在全屏时生效，窗口模式不受影响。",
                 {{"keep", "保持比例"}, {"stretch", "拉伸铺满"}}, "keep"));

  service.registerGroup({"update", "更新"});
  service.registerItem(switchItem("update.autoCheck", "启动时检查更新",
                                  "有新版本时自动下载，下载好后在“帮助”菜单里选择“重启并安装更新”；"
                                  "也可以随时在“帮助”菜单里手动检查。",
                                  true));

  service.registerGroup({"app", "应用"});
  service.registerItem(switchItem("app.allowMultipleInstances", "允许同时运行多个实例",
                                  "开启后可以再打开新的 Velbra "
                                  "窗口，各实例共用同一份设置，后保存的会覆盖先保存的；调试服务同一"
                                  "时间只有一个实例能使用端口。下次启动时生效。",
                                  false));
}

}  // namespace

void registerPreferences(bootstrap::ModuleRegistry& registry) {
  infra::preferences::PreferenceRegistrySettings settings;
  settings.filePath = registry.userDataPath / "config" / "preferences.json";
  settings.events = registry.events;
  settings.errorLog = registry.errorLog;
  auto service = std::make_shared<infra::preferences::PreferenceRegistry>(std::move(settings));
  declareShellGroups(*service);
  registry.provide<contracts::preferences::PreferenceService>(service);
  preferences::addPreferencesRequests(registry.router, service);
}

}  // namespace velbra::requests::host
