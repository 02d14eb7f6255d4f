#include "velbra/shell/platform/json_file.hpp"

#include "platform/document_file.hpp"
#include "shared/json_parse.hpp"

namespace velbra::win32::platform {

std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path) {
  // Not blocking on a FIFO, not reading a device without end: the start goes on either way.
  const auto read = velbra::platform::readDocumentFile(path);
  if (read.status != velbra::platform::DocumentStatus::ok) return std::nullopt;
  return parseJsonText(read.text);
}

std::optional<nlohmann::json> parseJsonText(std::string_view text) {
  nlohmann::json value = velbra::shared::parseJson(text);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace velbra::win32::platform
