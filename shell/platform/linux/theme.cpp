#include "velbra/shell/platform/theme.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>

namespace velbra::win32::platform {

namespace {

// The portal answers a variant that holds the value, older portals a variant that holds a
// variant that holds it: unwrap until a uint32 appears.
bool readColorScheme(sd_bus_message* reply, std::uint32_t& scheme) {
  for (int depth = 0; depth < 4; ++depth) {
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(reply, &type, &contents) <= 0) return false;
    if (type == SD_BUS_TYPE_UINT32) return sd_bus_message_read_basic(reply, 'u', &scheme) > 0;
    if (type != SD_BUS_TYPE_VARIANT || contents == nullptr) return false;
    if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, contents) <= 0) return false;
  }
  return false;
}

}  // namespace

bool systemUsesLightTheme() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return true;
  // Asked on the UI thread: a portal that does not answer soon counts as none.
  sd_bus_set_method_call_timeout(bus, 1000 * 1000);
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::uint32_t scheme = 0;
  const bool read =
      sd_bus_call_method(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                         "org.freedesktop.portal.Settings", "Read", &error, &reply, "ss",
                         "org.freedesktop.appearance", "color-scheme") >= 0 &&
      readColorScheme(reply, scheme);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return !(read && scheme == 1);
}

}  // namespace velbra::win32::platform
