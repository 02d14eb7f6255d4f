#include "velbra/shell/platform/environment.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "velbra/shell/platform/text.hpp"

namespace velbra::win32::platform {

std::optional<std::string> environmentVariable(std::string_view name) {
  if (name.empty() || !isValidUtf8(name)) return std::nullopt;
  const std::string key(name);
  if (key.find('=') != std::string::npos || key.find('\0') != std::string::npos)
    return std::nullopt;
  const char* value = std::getenv(key.c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::string text(value);
  if (!isValidUtf8(text)) return std::nullopt;
  return text;
}

std::filesystem::path executablePath() {
  std::vector<char> buffer(260);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return {};
    // A result that fills the buffer may have been cut: read again into a larger one.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
    }
    if (buffer.size() >= (std::size_t{1} << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace velbra::win32::platform
