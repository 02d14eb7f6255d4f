#pragma once
// Keeps the window's look in step with the core's appearance.theme and appearance.zoom: read
// with preferences.list each time the core becomes running, followed through
// preferences.changed, reported once ready after the first reading (or a failed core start).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"

namespace velbra::win32::entry {

enum class ThemeSource : std::int32_t { system = 0, dark = 1, light = 2 };

class ThemeSync {
 public:
  // onTheme is required; the other three may be empty. All run on the UI thread.
  ThemeSync(contracts::CoreGateway& gateway, std::function<void(ThemeSource)> onTheme,
            std::function<void(const std::string&)> onError, std::function<void()> onReady,
            std::function<void(double)> onZoom);
  ~ThemeSync();
  ThemeSync(const ThemeSync&) = delete;
  ThemeSync& operator=(const ThemeSync&) = delete;

 private:
  void refresh();
  void apply(const std::string& id, const nlohmann::json& value);
  void notifyReady();

  contracts::CoreGateway& gateway_;
  std::function<void(ThemeSource)> onTheme_;
  std::function<void(const std::string&)> onError_;
  std::function<void()> onReady_;
  std::function<void(double)> onZoom_;
  contracts::Unsubscribe unsubscribeEvents_;
  contracts::Unsubscribe unsubscribeStatus_;
  std::shared_ptr<bool> alive_;
  bool readyNotified_ = false;
};

}  // namespace velbra::win32::entry
