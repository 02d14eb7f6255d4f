#include "infra/debug/debug_endpoint_file.hpp"

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/utf8_path.hpp"
#include "shared/json_text.hpp"

namespace velbra::infra::debug {
namespace {

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

bool writeDebugEndpointFile(const std::filesystem::path& file, const DebugEndpoint& endpoint,
                            platform::ErrorLog* errorLog) {
  const nlohmann::json content{
      {"url", "ws://127.0.0.1:" + std::to_string(endpoint.port) + "/"},
      {"port", endpoint.port},
      {"pid", static_cast<std::int64_t>(::getpid())},
      {"coreVersion", endpoint.coreVersion},
      {"appVersion", endpoint.appVersion},
      {"startedAt", utcNow()},
  };
  auto temporary = file;
  temporary += ".tmp";
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << shared::jsonText(content);
    out.flush();
    written = static_cast<bool>(out);
  }
  if (written) {
    std::filesystem::rename(temporary, file, error);
    written = !error;
  }
  if (!written) {
    std::filesystem::remove(temporary, error);
    if (errorLog) {
      errorLog->record({"debug", "debug.endpointFileFailed", "无法写入调试服务地址文件",
                        nlohmann::json{{"path", platform::pathToUtf8(file)}}});
    }
  }
  return written;
}

void removeDebugEndpointFile(const std::filesystem::path& file) noexcept {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace velbra::infra::debug
