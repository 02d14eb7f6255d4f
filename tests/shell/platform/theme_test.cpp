#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "lumet/ui/event_loop.hpp"
#include "process_support.hpp"
#include "stand_in_portal.hpp"
#include "support.hpp"
#include "ui_pump.hpp"
#include "velbra/shell/platform/theme.hpp"
#include "velbra/shell/platform/ui_thread.hpp"

namespace {

namespace platform = velbra::win32::platform;
using velbra::shell_platform_test::Child;
using velbra::shell_platform_test::ScopedEnv;
using velbra::shell_platform_test::TempFolder;
using velbra::shell_platform_test::writeFile;

// A private session bus (no service files, so nothing is started on demand) and, when asked,
// a stand-in desktop portal on it that answers "color-scheme" with a fixed value.
class PortalTheme : public ::testing::Test {
 protected:
  PortalTheme() {
    writeFile(
        temp_.path() / "bus.conf",
        "<busconfig><type>session</type><listen>unix:path=" + (temp_.path() / "bus").native() +
            "</listen><policy context=\"default\"><allow send_destination=\"*\" "
            "eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    daemon_ = std::make_unique<Child>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--config-file=" + (temp_.path() / "bus.conf").native(),
                                 "--nofork", "--print-address=1"});
    EXPECT_TRUE(daemon_->waitForOutput("\n"));
    address_ = std::make_unique<ScopedEnv>(
        "DBUS_SESSION_BUS_ADDRESS", daemon_->output().substr(0, daemon_->output().find('\n')));
  }
  ~PortalTheme() override {
    stop_ = true;
    if (portal_.joinable()) portal_.join();
  }

  // nested: the value inside two variants, as older portals answer.
  void servePortal(std::uint32_t scheme, bool nested) {
    std::atomic<bool> ready{false};
    portal_ = std::thread([this, scheme, nested, &ready] {
      sd_bus* bus = nullptr;
      ASSERT_GE(sd_bus_open_user(&bus), 0);
      answer(scheme, nested);
      static const sd_bus_vtable vtable[] = {
          SD_BUS_VTABLE_START(0),
          SD_BUS_METHOD("Read", "ss", "v", &PortalTheme::read, SD_BUS_VTABLE_UNPRIVILEGED),
          SD_BUS_VTABLE_END};
      sd_bus_slot* slot = nullptr;
      ASSERT_GE(sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/portal/desktop",
                                         "org.freedesktop.portal.Settings", vtable, &state_),
                0);
      ASSERT_GE(sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0), 0);
      ready = true;
      while (!stop_) {
        if (sd_bus_process(bus, nullptr) > 0) continue;
        sd_bus_wait(bus, 20 * 1000);
      }
      sd_bus_slot_unref(slot);
      sd_bus_flush_close_unref(bus);
    });
    ASSERT_TRUE(velbra::shell_platform_test::waitFor([&] { return ready.load(); }));
  }

  // Changed by the test while the portal thread answers.
  struct Answer {
    std::atomic<std::uint32_t> scheme{0};
    std::atomic<bool> nested{false};
  };
  void answer(std::uint32_t scheme, bool nested) {
    state_.scheme = scheme;
    state_.nested = nested;
  }
  static int read(sd_bus_message* call, void* data, sd_bus_error*) {
    const auto* answer = static_cast<const Answer*>(data);
    const char* space = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(call, "ss", &space, &key) < 0) return -EINVAL;
    const std::uint32_t scheme = answer->scheme;
    if (answer->nested) return sd_bus_reply_method_return(call, "v", "v", "u", scheme);
    return sd_bus_reply_method_return(call, "v", "u", scheme);
  }

  TempFolder temp_;
  std::unique_ptr<Child> daemon_;
  std::unique_ptr<ScopedEnv> address_;
  std::thread portal_;
  std::atomic<bool> stop_{false};
  Answer state_;
};

TEST_F(PortalTheme, OnlyPreferDarkReadsAsDark) {
  EXPECT_TRUE(platform::systemUsesLightTheme()) << "a bus without a portal reads as light";
  servePortal(1, false);
  EXPECT_FALSE(platform::systemUsesLightTheme());
  answer(2, false);
  EXPECT_TRUE(platform::systemUsesLightTheme());
  answer(0, false);
  EXPECT_TRUE(platform::systemUsesLightTheme());
  answer(1, true);
  EXPECT_FALSE(platform::systemUsesLightTheme());
}

TEST(ShellTheme, NoSessionBusReadsAsLightAndWatchesNothing) {
  TempFolder temp;
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.path() / "none").native());
  EXPECT_TRUE(platform::systemUsesLightTheme());
  lumet::ui::EventLoop loop;
  platform::UiThread ui(loop);
  int changes = 0;
  {
    platform::ThemeWatcher watcher(ui, [&] { ++changes; });
    velbra::testsupport::pumpIdle(loop);
    EXPECT_FALSE(watcher.listening());
  }  // and it ends
  EXPECT_EQ(changes, 0);
}

// The desktop switches between light and dark while the program runs: each switch of the
// colour scheme reaches the UI thread once, and the theme read then is the new one; other
// settings are passed over.
TEST(ShellTheme, TheWatcherRaisesEachColorSchemeChangeOnTheUiThread) {
  velbra::testsupport::StandInPortal portal(0);
  ASSERT_TRUE(portal.ready());
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", portal.address());
  lumet::ui::EventLoop loop;
  platform::UiThread ui(loop);
  const auto uiThread = std::this_thread::get_id();
  std::vector<bool> light;  // the theme read at each change
  bool onUiThread = true;
  platform::ThemeWatcher watcher(ui, [&] {
    onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
    light.push_back(platform::systemUsesLightTheme());
  });
  ASSERT_TRUE(velbra::testsupport::pumpUntil(loop, [&] { return watcher.listening(); }));
  EXPECT_TRUE(platform::systemUsesLightTheme());
  portal.sendOtherSetting("org.freedesktop.appearance", "accent-color");
  portal.sendOtherSetting("org.gnome.desktop.interface", "color-scheme");
  portal.setColorScheme(1);
  ASSERT_TRUE(velbra::testsupport::pumpUntil(loop, [&] { return !light.empty(); }));
  portal.setColorScheme(0);
  ASSERT_TRUE(velbra::testsupport::pumpUntil(loop, [&] { return light.size() >= 2; }));
  velbra::testsupport::pumpIdle(loop);
  EXPECT_EQ(light, (std::vector<bool>{false, true}));
  EXPECT_TRUE(onUiThread);
}

}  // namespace
