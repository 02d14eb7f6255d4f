#pragma once
// The desktop's light or dark preference, asked afresh each time the theme is applied, and a
// watcher that tells when the desktop switches it.

#include <functional>
#include <memory>

namespace velbra::win32::platform {

class UiThread;

// False only when the desktop portal's "color-scheme" of "org.freedesktop.appearance" is 1
// (prefer dark); no session bus, no portal, an error or any other value reads as light.
bool systemUsesLightTheme();

// Listens on the session bus for the portal's SettingChanged of "org.freedesktop.appearance"
// "color-scheme" and runs `changed` on the UI thread after each one (the value itself is asked
// again by whoever applies the theme). Without a session bus it watches nothing. The closures it
// posted and not yet run do nothing once it is gone.
class ThemeWatcher {
 public:
  ThemeWatcher(UiThread& ui, std::function<void()> changed);
  // Stops listening and joins its thread.
  ~ThemeWatcher();
  ThemeWatcher(const ThemeWatcher&) = delete;
  ThemeWatcher& operator=(const ThemeWatcher&) = delete;

  // True once the bus has taken its match: a change from then on is seen. Never without a bus.
  bool listening() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velbra::win32::platform
