#include "velbra/shell/platform/association.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "linux/atomic_file.hpp"
#include "linux/child_process.hpp"
#include "linux/desktop_entry.hpp"
#include "platform/document_file.hpp"
#include "velbra/shell/platform/environment.hpp"
#include "velbra/shell/platform/text.hpp"

namespace velbra::win32::platform {

namespace {

constexpr const char* kMimeType = "application/x-nes-rom";
constexpr const char* kDesktopFile = "velbra.desktop";

std::string failure(int number) {
  return "登记 .nes 文件的打开方式失败（错误码 " + std::to_string(number) + "）";
}

// $XDG_DATA_HOME, else ~/.local/share; empty when neither names an absolute folder.
std::filesystem::path dataHome() {
  if (auto data = environmentVariable("XDG_DATA_HOME");
      data && std::filesystem::path(*data).is_absolute()) {
    return *data;
  }
  if (auto home = environmentVariable("HOME"); home && std::filesystem::path(*home).is_absolute()) {
    return std::filesystem::path(*home) / ".local" / "share";
  }
  return {};
}

// Read at every start: a FIFO or a device in the entry's place must not hold it.
std::optional<std::string> readWhole(const std::filesystem::path& path) {
  auto read = velbra::platform::readDocumentFile(path);
  if (read.status != velbra::platform::DocumentStatus::ok) return std::nullopt;
  return std::move(read.text);
}

// Writes `bytes` unless the file holds them already; 0 or the errno of the failure.
int writeWhenDifferent(const std::filesystem::path& path, std::string_view bytes, bool& changed) {
  if (const auto current = readWhole(path); current && *current == bytes) return 0;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return error.value();
  const int result = replaceFileAtomically(path, bytes);
  if (result == 0) changed = true;
  return result;
}

}  // namespace

// The Exec value of a desktop entry: the program quoted with `"`, `` ` ``, `$` and `\` escaped
// inside the quotes, `%` doubled, then the string-value escapes (`\` again, line breaks, tabs).
std::string desktopExecValue(std::string_view programPath) {
  std::string quoted = "\"";
  for (const char c : programPath) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted += "\" %f";
  std::string value;
  for (const char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value.push_back(c);
    }
  }
  return value;
}

std::string desktopFileText(std::string_view programPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velbra\n"
         "Comment=NES 卡带\n"
         "Exec=" +
         desktopExecValue(programPath) +
         "\n"
         "Icon=velbra\n"
         "Terminal=false\n"
         "Categories=Game;Emulator;\n"
         "MimeType=application/x-nes-rom;\n";
}

std::string registerFileAssociation(const std::filesystem::path& programPath,
                                    std::span<const std::uint8_t> iconPng) {
  if (programPath.empty()) return "找不到程序自己的路径";
  // A desktop file is UTF-8 text: a program path of other bytes cannot be written into it.
  if (!isValidUtf8(programPath.native())) return failure(EILSEQ);
  const std::filesystem::path data = dataHome();
  if (data.empty()) return failure(ENOENT);
  const std::filesystem::path applications = data / "applications";

  bool changed = false;
  if (const int error = writeWhenDifferent(applications / kDesktopFile,
                                           desktopFileText(programPath.native()), changed)) {
    return failure(error);
  }
  if (!iconPng.empty()) {
    const std::string icon(reinterpret_cast<const char*>(iconPng.data()), iconPng.size());
    const auto iconPath = data / "icons" / "hicolor" / "256x256" / "apps" / "velbra.png";
    if (const int error = writeWhenDifferent(iconPath, icon, changed)) return failure(error);
  }

  const auto query = process::runToEnd({"xdg-mime", "query", "default", kMimeType});
  if (query.startError != 0) return failure(query.startError);
  if (query.exitStatus != 0) return failure(query.exitStatus);
  if (query.output.find_first_not_of(" \t\r\n") == std::string::npos) {
    const auto set = process::runToEnd({"xdg-mime", "default", kDesktopFile, kMimeType});
    if (set.startError != 0) return failure(set.startError);
    if (set.exitStatus != 0) return failure(set.exitStatus);
    changed = true;
  }
  if (changed) {
    (void)process::runToEnd({"update-desktop-database", "-q", applications.native()});
  }
  return {};
}

bool defaultBrowserIsInternetExplorer() {
  return false;
}

std::string openUrl(std::string_view address) {
  const bool http = address.substr(0, 7) == "http://";
  const bool https = address.substr(0, 8) == "https://";
  if (!http && !https) return "只能打开 http 或 https 开头的网址";
  if (!isValidUtf8(address)) return "网址不合格";
  const int error = process::startDetached({"xdg-open", std::string(address)});
  if (error != 0) return "系统没有打开浏览器（错误码 " + std::to_string(error) + "）";
  return {};
}

}  // namespace velbra::win32::platform
