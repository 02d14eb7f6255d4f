#pragma once
// A private session bus (a dbus-daemon of its own, no service files, so nothing starts on demand)
// with a stand-in desktop portal on it: org.freedesktop.portal.Desktop answers Settings.Read of
// "org.freedesktop.appearance" "color-scheme" with the value set here, and a change sends the
// portal's SettingChanged signal, as a desktop does when the user switches light and dark.
// Needs libsystemd (sd-bus) and /usr/bin/dbus-daemon.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace velbra::testsupport {

class StandInPortal {
 public:
  explicit StandInPortal(std::uint32_t colorScheme);
  ~StandInPortal();
  StandInPortal(const StandInPortal&) = delete;
  StandInPortal& operator=(const StandInPortal&) = delete;

  // Whether the bus runs and the portal owns its name.
  bool ready() const { return ready_; }
  // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

  // Answers `scheme` from now on and sends SettingChanged with it.
  void setColorScheme(std::uint32_t scheme);
  // A SettingChanged of another setting, which a follower of the colour scheme must pass over.
  void sendOtherSetting(const char* space, const char* key);

 private:
  void serve();

  std::filesystem::path folder_;
  pid_t daemon_ = -1;
  std::string address_;
  std::atomic<std::uint32_t> scheme_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  std::thread portal_;
};

}  // namespace velbra::testsupport
