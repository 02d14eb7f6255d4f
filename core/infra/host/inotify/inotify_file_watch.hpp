#pragma once
// File watching with inotify. inotify is not recursive, so a folder watcher adds one watch per
// folder below the root as folders appear; a file watcher watches the file's folder and
// reports only events for the file's name.

#include "platform/file_watch.hpp"

namespace velbra::infra::host {

class InotifyFileWatchFactory final : public platform::FileWatchFactory {
 public:
  std::unique_ptr<platform::FileWatcher> watchFile(const std::string& path,
                                                   platform::FileChangeCallback onChange) override;
  std::unique_ptr<platform::FileWatcher> watchDirectory(
      const std::string& path, platform::FileChangeCallback onChange) override;
};

}  // namespace velbra::infra::host
