#include "velbra/shell/platform/desktop_open.hpp"

#include <systemd/sd-bus.h>

#include <cctype>

#include "linux/child_process.hpp"

namespace velbra::win32::platform {

int openWithDesktop(const std::string& target) {
  return process::startDetached({"xdg-open", target});
}

std::string fileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool plain = (u < 0x80 && std::isalnum(u) != 0) || c == '-' || c == '.' || c == '_' ||
                       c == '~' || c == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return uri;
}

int showInFileManager(const std::string& file) {
  sd_bus* bus = nullptr;
  int result = sd_bus_open_user(&bus);
  if (result < 0) return -result;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const std::string uri = fileUri(file);
  // A file manager that is not running may be started by the bus; give it a few seconds.
  sd_bus_message* call = nullptr;
  result = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.FileManager1",
                                          "/org/freedesktop/FileManager1",
                                          "org.freedesktop.FileManager1", "ShowItems");
  if (result >= 0) result = sd_bus_message_append(call, "as", 1, uri.c_str());
  if (result >= 0) result = sd_bus_message_append(call, "s", "");
  if (result >= 0) result = sd_bus_call(bus, call, 5'000'000, &error, &reply);
  int outcome = 0;
  if (result < 0) outcome = -result;
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(bus);
  return outcome;
}

}  // namespace velbra::win32::platform
