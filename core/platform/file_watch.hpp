#pragma once
// Watchers of one file or of a folder tree. Holding a watcher means watching: the callback runs
// on the watcher's own thread until the watcher is destroyed, which waits for that thread. The
// callback must be cheap and must not destroy its own watcher.

#include <functional>
#include <memory>
#include <string>

namespace velbra::platform {

class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
};

using FileChangeCallback = std::function<void()>;

class FileWatchFactory {
 public:
  virtual ~FileWatchFactory() = default;
  // Null when watching cannot start (the folder is missing, say). A file that does not exist
  // yet in an existing folder is watched, and its creation reported.
  virtual std::unique_ptr<FileWatcher> watchFile(const std::string& path,
                                                 FileChangeCallback onChange) = 0;
  virtual std::unique_ptr<FileWatcher> watchDirectory(const std::string& path,
                                                      FileChangeCallback onChange) = 0;
};

}  // namespace velbra::platform
