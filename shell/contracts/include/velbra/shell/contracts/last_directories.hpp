#pragma once
// The folder last used for each kind of file (last-directories.json), so every dialog opens where
// the user left off for its purpose.

#include <optional>
#include <string>

namespace velbra::win32::contracts {

class LastDirectoriesService {
 public:
  virtual ~LastDirectoriesService() = default;
  virtual std::optional<std::string> directoryFor(const std::string& key) const = 0;
  // Invalid keys and folders are ignored, as is a new key once 64 are stored.
  virtual void rememberDirectory(const std::string& key, const std::string& folder) = 0;
  virtual void flush() = 0;
};

}  // namespace velbra::win32::contracts
