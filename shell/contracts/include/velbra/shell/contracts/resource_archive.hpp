#pragma once
// The zip carried inside the program (help site, built-in plug-ins, skill package, notices), and
// any other zip read the same way in place (the downloaded ROM pack).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

class ResourceArchive {
 public:
  virtual ~ResourceArchive() = default;
  // The names of the entries that are not folders, in central-directory order.
  virtual std::vector<std::string> entries() const = 0;
  // The entry's uncompressed bytes; nothing for a missing name, a folder or a damaged entry.
  virtual std::optional<std::vector<std::uint8_t>> read(const std::string& name) const = 0;
  // "CRC:SIZE" of the whole archive, both unsigned decimal.
  virtual std::string fingerprint() const = 0;
};

}  // namespace velbra::win32::contracts
