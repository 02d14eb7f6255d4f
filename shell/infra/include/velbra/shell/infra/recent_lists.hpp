#pragma once
// Two small persistent lists kept in memory and written back whole through their JSON stores:
// the folder last used per dialog purpose (last-directories.json) and the ten cartridges opened
// last (recent-cartridges.json). Bad entries in the files and bad arguments are dropped silently.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velbra/shell/contracts/last_directories.hpp"
#include "velbra/shell/contracts/recent_cartridges.hpp"
#include "velbra/shell/platform/json_file_store.hpp"

namespace velbra::win32::infra {

inline constexpr std::size_t kMaxDirectoryKeys = 64;
inline constexpr std::size_t kMaxRecentCartridges = 10;

// 1 to 64 bytes: an ASCII letter, then letters and digits.
bool isDirectoryKey(std::string_view key);
// 1 to 1024 bytes.
bool isDirectoryValue(std::string_view folder);
// 4 to 4096 bytes ending in ".nes", the letters of either case.
bool isNesPath(std::string_view path);
// The text after the last "\" or "/"; the whole text without either.
std::string fileNameOfPath(std::string_view path);

class FileLastDirectoriesService final : public contracts::LastDirectoriesService {
 public:
  explicit FileLastDirectoriesService(platform::JsonFileStore& store);

  std::optional<std::string> directoryFor(const std::string& key) const override;
  void rememberDirectory(const std::string& key, const std::string& folder) override;
  void flush() override;

 private:
  platform::JsonFileStore& store_;
  std::map<std::string, std::string> directories_;
};

class FileRecentCartridgesService final : public contracts::RecentCartridgesService {
 public:
  explicit FileRecentCartridgesService(platform::JsonFileStore& store);

  std::vector<contracts::RecentCartridge> list() override;
  void remember(const std::string& path) override;
  void forget(const std::string& path) override;
  std::optional<std::string> pathOf(std::uint64_t id) override;
  void flush() override;

 private:
  // Ids live for the process and survive forgetting, so a path remembered again keeps its id.
  std::uint64_t idFor(const std::string& path);
  void replaceItems(std::vector<std::string> items);

  platform::JsonFileStore& store_;
  std::vector<std::string> items_;
  std::map<std::string, std::uint64_t> ids_;
  std::uint64_t nextId_ = 1;
};

}  // namespace velbra::win32::infra
