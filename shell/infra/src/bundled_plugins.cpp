#include "velbra/shell/infra/bundled_plugins.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "src/file_steps.hpp"

namespace velbra::win32::infra {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "plugins/";
constexpr std::string_view kExtension = ".emap";

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool isRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::status(path, error));
}

// Puts the complete staging folder in the target's place. An existing folder is exchanged with
// it in one step (the old set stays whole until the new one is in place) and then removed;
// without that facility the old folder is removed first and the staging folder renamed.
std::error_code swapIn(const fs::path& staging, const fs::path& target) {
  std::error_code error;
  const auto status = fs::symlink_status(target, error);
  if (fs::is_directory(status)) {
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      files::removeTree(staging);
      return {};
    }
  }
  files::removeTree(target);
  if (::rename(staging.c_str(), target.c_str()) != 0) return {errno, std::system_category()};
  return {};
}

}  // namespace

std::vector<std::string> listBundledPluginEntries(const contracts::ResourceArchive& archive) {
  std::vector<std::string> names;
  for (const auto& entry : archive.entries()) {
    if (entry.size() < kPrefix.size() ||
        std::string_view(entry).substr(0, kPrefix.size()) != kPrefix)
      continue;
    const std::string rest = entry.substr(kPrefix.size());
    if (rest.size() <= kExtension.size() || !endsWith(rest, kExtension)) continue;
    if (rest.find_first_of("/\\:") != std::string::npos || rest.find("..") != std::string::npos)
      continue;
    names.push_back(rest);
  }
  return names;
}

std::string installBundledPlugins(const contracts::ResourceArchive& archive,
                                  const fs::path& target) {
  const auto names = listBundledPluginEntries(archive);
  const std::string fingerprint = archive.fingerprint();
  const auto stamp = files::readBytes(target / ".stamp");
  if (std::string(stamp.begin(), stamp.end()) == fingerprint) {
    bool complete = true;
    for (const auto& name : names) {
      if (!isRegularFile(target / name)) {
        complete = false;
        break;
      }
    }
    if (complete) return {};
  }
  const fs::path staging = files::withSuffix(target, ".tmp");
  files::removeTree(staging);
  std::error_code error;
  fs::create_directories(staging, error);
  if (error) return "无法创建预装插件的目录：" + files::systemMessage(error);
  for (const auto& name : names) {
    const auto bytes = archive.read(std::string(kPrefix) + name);
    if (!bytes) {
      files::removeTree(staging);
      return "读不出资源包里的预装插件：" + name;
    }
    if (!files::writeBytes(staging / name, *bytes)) {
      files::removeTree(staging);
      return "无法写出预装插件：" + name;
    }
  }
  // Last: a folder with a marker always holds the whole set the marker names.
  if (!files::writeBytes(staging / ".stamp",
                         reinterpret_cast<const std::uint8_t*>(fingerprint.data()),
                         fingerprint.size())) {
    files::removeTree(staging);
    return "无法写出预装插件的标记文件";
  }
  if (const auto swapError = swapIn(staging, target)) {
    files::removeTree(staging);
    return "无法换上新的预装插件目录：" + files::systemMessage(swapError);
  }
  return {};
}

}  // namespace velbra::win32::infra
