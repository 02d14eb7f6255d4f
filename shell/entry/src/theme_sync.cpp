#include "velbra/shell/entry/theme_sync.hpp"

#include <utility>

#include "src/core_chain.hpp"

namespace velbra::win32::entry {

using contracts::CoreReply;
using contracts::CoreStatus;
using nlohmann::json;

ThemeSync::ThemeSync(contracts::CoreGateway& gateway, std::function<void(ThemeSource)> onTheme,
                     std::function<void(const std::string&)> onError, std::function<void()> onReady,
                     std::function<void(double)> onZoom)
    : gateway_(gateway),
      onTheme_(std::move(onTheme)),
      onError_(std::move(onError)),
      onReady_(std::move(onReady)),
      onZoom_(std::move(onZoom)),
      alive_(std::make_shared<bool>(true)) {
  unsubscribeEvents_ = gateway_.onEvent([this](const std::string& name, const json& data) {
    if (name != "preferences.changed" || !data.is_object() || !data.contains("value")) return;
    apply(textField(data, "id"), data["value"]);
  });
  unsubscribeStatus_ = gateway_.onStatusChange([this](const CoreStatus& status) {
    if (status.state == CoreStatus::running) {
      refresh();
    } else if (status.state == CoreStatus::failed) {
      notifyReady();
    }
  });
  if (gateway_.status().state == CoreStatus::running) refresh();
}

ThemeSync::~ThemeSync() {
  *alive_ = false;
  if (unsubscribeEvents_) unsubscribeEvents_();
  if (unsubscribeStatus_) unsubscribeStatus_();
}

void ThemeSync::refresh() {
  gateway_.request("preferences.list", json::object(), [this, alive = alive_](CoreReply reply) {
    if (!*alive) return;
    if (!reply.ok) {
      if (onError_) onError_("读取主题设置失败：" + reply.code);
    } else if (reply.result.is_object() && reply.result.contains("settings") &&
               reply.result["settings"].is_array()) {
      for (const auto& setting : reply.result["settings"]) {
        if (setting.is_object() && setting.contains("value")) {
          apply(textField(setting, "id"), setting["value"]);
        }
      }
    }
    notifyReady();
  });
}

void ThemeSync::apply(const std::string& id, const json& value) {
  if (id == "appearance.theme") {
    if (!value.is_string()) return;
    const auto& text = value.get_ref<const std::string&>();
    if (text == "system") onTheme_(ThemeSource::system);
    if (text == "dark") onTheme_(ThemeSource::dark);
    if (text == "light") onTheme_(ThemeSource::light);
  } else if (id == "appearance.zoom" && onZoom_) {
    if (!value.is_string()) return;
    const auto& text = value.get_ref<const std::string&>();
    if (text == "system") onZoom_(1.0);
    if (text == "large") onZoom_(1.25);
    if (text == "larger") onZoom_(1.5);
  }
}

void ThemeSync::notifyReady() {
  if (readyNotified_) return;
  readyNotified_ = true;
  if (onReady_) onReady_();
}

}  // namespace velbra::win32::entry
