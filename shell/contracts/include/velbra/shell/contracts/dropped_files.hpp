#pragma once
// Files dropped on the main window, kept under short numeric ids so that only the ids travel
// through requests; the shell's request handlers turn them back into paths.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

struct DroppedFile {
  std::uint64_t id = 0;
  std::string name;  // the path's last component
};

class DroppedFilesService {
 public:
  virtual ~DroppedFilesService() = default;

  // One record per path, in input order.
  virtual std::vector<DroppedFile> add(const std::vector<std::string>& paths) = 0;
  // Nothing for an id never given out or pushed out since.
  virtual std::optional<std::string> pathOf(std::uint64_t id) const = 0;
};

}  // namespace velbra::win32::contracts
