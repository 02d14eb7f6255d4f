#include "bootstrap/input/typing_report_json.hpp"
#include "infra/input/input_binding_registry.hpp"
#include "logic/input/local_input_service.hpp"
#include "logic/input/pad_input_router.hpp"
#include "logic/input/text_typist.hpp"
#include "requests/host/module_table.hpp"
#include "requests/input/input_requests.hpp"
#include "requests/preferences/preference_declarations.hpp"

namespace velbra::requests::host {
namespace {

bool isSwitchOn(const contracts::preferences::PreferenceValue& value) {
  const auto* on = std::get_if<bool>(&value);
  return on && *on;
}

}  // namespace

void registerInput(bootstrap::ModuleRegistry& registry) {
  auto preferences = registry.get<contracts::preferences::PreferenceService>();
  preferences->registerGroup({"input", "输入"});
  preferences->registerItem(preferences::switchItem(
      "input.captureMouse", "点击画面捕获鼠标",
      "开启后，带鼠标的机器点击画面会捕获鼠标：指针隐藏，鼠标移动以相对位移送给学习机，双击鼠标右键"
      "退出捕获；捕获后机器画面上没有鼠标光标的程序（如 "
      "DOS、游戏）会自动退出捕获；关闭时指针停在画面上。手柄的键位在“设置”菜单的“手柄设置”里设置。",
      true));
  auto runtime = registry.get<contracts::runtime::RuntimeService>();
  preferences->registerItem(preferences::switchItem(
      "display.hideStartupFrames", "开机与复位后隐藏最初的画面",
      "开启后，开机和复位后最初 12 "
      "帧显示为黑色，避免闪过灰色、绿色或花屏；只影响显示，不影响模拟和调试截图。",
      false));
  runtime->setHideStartupFrames(isSwitchOn(preferences->get("display.hideStartupFrames")));
  preferences->subscribe(
      [runtime](const std::string& id, const contracts::preferences::PreferenceValue& value) {
        if (id == "display.hideStartupFrames") runtime->setHideStartupFrames(isSwitchOn(value));
      });

  infra::input::InputBindingRegistrySettings settings;
  settings.filePath = registry.userDataPath / "config" / "input-bindings.json";
  settings.events = registry.events;
  settings.errorLog = registry.errorLog;
  auto bindings = std::make_shared<infra::input::InputBindingRegistry>(std::move(settings));
  registry.provide<contracts::input::InputBindingService>(bindings);

  auto typist = std::make_shared<logic::input::TextTypist>(
      [events = registry.events](const logic::input::TypingReport& report) {
        events->publish("input.typingFinished", bootstrap::writeTypingReport(report));
      });
  runtime->setInputHook(std::make_shared<logic::input::PadInputRouter>(bindings, typist));
  auto input = std::make_shared<logic::input::LocalInputService>(runtime, registry.events, typist);
  registry.provide<contracts::input::InputService>(input);
  input::addInputRequests(registry.router, input, bindings);
}

}  // namespace velbra::requests::host
