#include "velbra/shell/infra/recent_lists.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace velbra::win32::infra {

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isVersionOne(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>() == 1;
  if (value.is_number_float()) return value.get<double>() == 1.0;
  return false;
}

// One spelling per file: a path typed as "./game.nes" and the same file opened by its full path
// are one entry. Relative paths resolve against this process's folder, where they were typed.
std::string normalisedCartridgePath(const std::string& path) {
  std::filesystem::path full(path);
  if (!full.is_absolute()) {
    std::error_code error;
    full = std::filesystem::absolute(full, error);
    if (error) return path;
  }
  return full.lexically_normal().string();
}

}  // namespace

bool isDirectoryKey(std::string_view key) {
  if (key.empty() || key.size() > 64 || !isAsciiLetter(key.front())) return false;
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); });
}

bool isDirectoryValue(std::string_view folder) {
  return !folder.empty() && folder.size() <= 1024;
}

bool isNesPath(std::string_view path) {
  if (path.size() < 4 || path.size() > 4096) return false;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".nes";
}

std::string fileNameOfPath(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// ---- last directories

FileLastDirectoriesService::FileLastDirectoriesService(platform::JsonFileStore& store)
    : store_(store) {
  const auto document = store_.read();
  if (!document || !document->is_object()) return;
  const auto version = document->find("version");
  const auto directories = document->find("directories");
  if (version == document->end() || !isVersionOne(*version)) return;
  if (directories == document->end() || !directories->is_object()) return;
  for (const auto& [key, value] : directories->items()) {
    if (directories_.size() >= kMaxDirectoryKeys) break;
    if (!isDirectoryKey(key) || !value.is_string()) continue;
    const auto& folder = value.get_ref<const std::string&>();
    if (isDirectoryValue(folder)) directories_.emplace(key, folder);
  }
}

std::optional<std::string> FileLastDirectoriesService::directoryFor(const std::string& key) const {
  const auto found = directories_.find(key);
  if (found == directories_.end()) return std::nullopt;
  return found->second;
}

void FileLastDirectoriesService::rememberDirectory(const std::string& key,
                                                   const std::string& folder) {
  if (!isDirectoryKey(key) || !isDirectoryValue(folder)) return;
  const auto found = directories_.find(key);
  if (found != directories_.end() && found->second == folder) return;
  if (found == directories_.end() && directories_.size() >= kMaxDirectoryKeys) return;
  directories_[key] = folder;
  nlohmann::json map = nlohmann::json::object();
  for (const auto& [k, v] : directories_) map[k] = v;
  store_.write({{"directories", std::move(map)}, {"version", 1}});
}

void FileLastDirectoriesService::flush() {
  store_.flush();
}

// ---- recent cartridges

FileRecentCartridgesService::FileRecentCartridgesService(platform::JsonFileStore& store)
    : store_(store) {
  const auto document = store_.read();
  if (document && document->is_object()) {
    const auto items = document->find("items");
    if (items != document->end() && items->is_array()) {
      for (const auto& item : *items) {
        if (items_.size() >= kMaxRecentCartridges) break;
        if (!item.is_object()) continue;
        const auto path = item.find("path");
        if (path == item.end() || !path->is_string()) continue;
        const auto& stored = path->get_ref<const std::string&>();
        if (!isNesPath(stored)) continue;
        // Stored relative paths are kept as written: their folder is unknown now.
        const std::string text = std::filesystem::path(stored).is_absolute()
                                     ? std::filesystem::path(stored).lexically_normal().string()
                                     : stored;
        if (std::find(items_.begin(), items_.end(), text) != items_.end()) continue;
        items_.push_back(text);
      }
    }
  }
  for (const std::string& path : items_) idFor(path);
}

std::uint64_t FileRecentCartridgesService::idFor(const std::string& path) {
  const auto [slot, added] = ids_.emplace(path, nextId_);
  if (added) ++nextId_;
  return slot->second;
}

std::vector<contracts::RecentCartridge> FileRecentCartridgesService::list() {
  std::vector<contracts::RecentCartridge> out;
  out.reserve(items_.size());
  for (const std::string& path : items_) out.push_back({idFor(path), fileNameOfPath(path)});
  return out;
}

void FileRecentCartridgesService::remember(const std::string& typed) {
  if (!isNesPath(typed)) return;
  const std::string path = normalisedCartridgePath(typed);
  if (!isNesPath(path)) return;
  std::vector<std::string> items{path};
  for (const std::string& old : items_) {
    if (old != path && items.size() < kMaxRecentCartridges) items.push_back(old);
  }
  replaceItems(std::move(items));
}

void FileRecentCartridgesService::forget(const std::string& typed) {
  const std::string path = normalisedCartridgePath(typed);
  std::vector<std::string> items;
  for (const std::string& old : items_) {
    if (old != path) items.push_back(old);
  }
  replaceItems(std::move(items));
}

std::optional<std::string> FileRecentCartridgesService::pathOf(std::uint64_t id) {
  for (const std::string& path : items_) {
    if (idFor(path) == id) return path;
  }
  return std::nullopt;
}

void FileRecentCartridgesService::flush() {
  store_.flush();
}

void FileRecentCartridgesService::replaceItems(std::vector<std::string> items) {
  if (items == items_) return;
  items_ = std::move(items);
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& path : items_) list.push_back({{"path", path}});
  store_.write({{"items", std::move(list)}, {"version", 1}});
}

}  // namespace velbra::win32::infra
