#pragma once
// Settings files are replaced whole: the text goes to the name plus ".tmp", which is synced and
// then renamed over the old file, so a crash leaves either the old or the new file.
//
// SettingsFileSaver lets an owner save outside its own lock: the owner numbers every state
// under its lock, and the saver writes a state only when no later one has been written, so
// the file always ends with the newest state even when savers race.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velbra::infra::settings {

// Throws std::runtime_error with "无法创建目录：" + the system's text, "无法写入临时文件", or
// `replaceFailure` (after removing the temporary file).
void replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           const std::string& replaceFailure);

// Writes bytes to a path or throws std::runtime_error; the default is replaceFileAtomically.
using SettingsFileWrite =
    std::function<void(const std::filesystem::path& path, std::string_view bytes)>;

class SettingsFileSaver {
 public:
  // An empty path turns saving off. An empty `write` means replaceFileAtomically.
  SettingsFileSaver(std::filesystem::path path, std::string replaceFailure,
                    SettingsFileWrite write = {});

  const std::filesystem::path& path() const noexcept { return path_; }

  // Writes `bytes`, the state numbered `sequence`, unless a state numbered at least as high
  // was already attempted. Returns the failure's text when writing failed.
  std::optional<std::string> save(std::uint64_t sequence, std::string_view bytes);

 private:
  const std::filesystem::path path_;
  const std::string replaceFailure_;
  const SettingsFileWrite write_;
  std::mutex lock_;  // one write at a time; never taken under the owner's lock
  std::uint64_t lastAttempted_ = 0;
};

}  // namespace velbra::infra::settings
