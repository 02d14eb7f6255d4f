#include "velbra/shell/platform/json_file.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace velbra::win32::platform {

std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  try {
    // A folder opens, but reading it raises an error from inside the stream buffer.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false,
                                               /*ignore_comments=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace velbra::win32::platform
