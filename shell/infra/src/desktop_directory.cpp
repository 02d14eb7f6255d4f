#include "velbra/shell/infra/desktop_directory.hpp"

#include <system_error>

#include "velbra/shell/infra/remembering_file_dialog.hpp"
#include "velbra/shell/platform/desktop_open.hpp"
#include "velbra/shell/platform/text.hpp"

namespace velbra::win32::infra {

namespace {

std::string withCode(const char* text, int code) {
  return std::string(text) + "（错误码 " + std::to_string(code) + "）";
}

}  // namespace

std::string openFolderCreatingIt(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    return withCode("无法创建目录", error ? error.value() : ENOTDIR);
  }
  if (const int spawn = platform::openWithDesktop(platform::pathToUtf8(folder))) {
    return withCode("系统没有打开目录", spawn);
  }
  return {};
}

std::string DesktopDirectoryOpener::openDirectory(const std::string& folder) {
  return openFolderCreatingIt(platform::pathFromUtf8(folder));
}

std::string DesktopDirectoryOpener::openFile(const std::string& file) {
  if (const int spawn = platform::openWithDesktop(file)) return withCode("系统没有打开文件", spawn);
  return {};
}

std::string DesktopDirectoryOpener::revealFile(const std::string& file) {
  if (platform::showInFileManager(file) == 0) return {};
  // No file manager on the bus: its folder at least.
  std::string folder = parentFolderOf(file);
  if (folder.empty()) folder = ".";
  if (const int spawn = platform::openWithDesktop(folder)) {
    return withCode("系统没有打开文件管理器", spawn);
  }
  return {};
}

}  // namespace velbra::win32::infra
