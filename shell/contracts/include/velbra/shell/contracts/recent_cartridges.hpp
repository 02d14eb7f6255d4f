#pragma once
// The ten cartridges opened last, newest first, each with an id for the recent-cartridges menu.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

struct RecentCartridge {
  std::uint64_t id = 0;
  std::string name;  // the file name of the path
};

class RecentCartridgesService {
 public:
  virtual ~RecentCartridgesService() = default;

  virtual std::vector<RecentCartridge> list() = 0;
  // A path that is not a .nes file name is ignored.
  virtual void remember(const std::string& path) = 0;
  virtual void forget(const std::string& path) = 0;
  virtual std::optional<std::string> pathOf(std::uint64_t id) = 0;
  virtual void flush() = 0;
};

}  // namespace velbra::win32::contracts
