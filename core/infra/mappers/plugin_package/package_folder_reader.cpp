// The unpacked development folder: manifest.json, main.js and icon.png directly inside it,
// each a regular file (never followed through a link) within its size limit.

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "infra/mappers/plugin_package/package_entries.hpp"
#include "infra/mappers/plugin_package/package_reader.hpp"

namespace velbra::infra::mappers {
namespace {

using package::failPackage;
namespace fs = std::filesystem;

// Absent (or not even queryable) gives nothing.
std::optional<std::string> readFolderFile(const fs::path& folder, const package::EntryRule& rule) {
  const std::string name(rule.name);
  const fs::path path = folder / name;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || status.type() == fs::file_type::not_found) return std::nullopt;
  if (status.type() != fs::file_type::regular) {
    failPackage(name + " 不是普通文件（不允许目录与符号链接）");
  }
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) failPackage("无法读取 " + name);
  if (size > rule.limit) failPackage(name + " 超过大小上限");
  std::string content(static_cast<std::size_t>(size), '\0');
  if (size == 0) return content;
  std::ifstream stream(path, std::ios::binary);
  stream.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (!stream || static_cast<std::uintmax_t>(stream.gcount()) != size) {
    failPackage("读取 " + name + " 时文件被截断");
  }
  return content;
}

}  // namespace

PluginPackage readPackageFolder(const fs::path& folder) {
  PluginPackage result;
  // The manifest comes first: without it the other two files are not looked at.
  for (const package::EntryRule& rule : package::kEntryRules) {
    std::optional<std::string> content = readFolderFile(folder, rule);
    if (!content && rule.entry == package::Entry::kManifest) failPackage("缺少 manifest.json");
    if (content) package::keepEntry(result, rule.entry, std::move(*content));
  }
  return result;
}

}  // namespace velbra::infra::mappers
