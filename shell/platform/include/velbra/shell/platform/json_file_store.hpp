#pragma once
// One JSON document file of the shell's config folder: read once, written debounced and whole.
// A change is written delayMs after the last change of a burst, first to NAME.tmp, which is
// flushed to disk and renamed over the file, so a crash at any point leaves the old file or the
// new one, never a mix. Failures go to onError as "MESSAGE：PATH" and are never thrown.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "velbra/shell/platform/one_shot_timers.hpp"

namespace velbra::win32::platform {

class JsonFileStore {
 public:
  using ErrorCallback = std::function<void(const std::string& message)>;

  // Touches no file.
  JsonFileStore(std::filesystem::path path, OneShotTimers& ui, ErrorCallback onError,
                std::int32_t delayMs);
  ~JsonFileStore();  // flushes
  JsonFileStore(const JsonFileStore&) = delete;
  JsonFileStore& operator=(const JsonFileStore&) = delete;

  // The document; nothing for a missing file (not reported), an unreadable one ("读取文件失败")
  // or text that is not JSON ("文件内容不是合法的 JSON").
  std::optional<nlohmann::json> read() const;
  // Makes the document the pending one and restarts the delay.
  void write(nlohmann::json document);
  // Writes the pending document now, if there is one; a failed write is not retried.
  void flush();
  // What flush would write, taken off the store (its delay cancelled) for another thread to run:
  // the write waits for the disk, which a busy computer makes a tenth of a second and more.
  // Empty when nothing is pending. The store may go before the write runs.
  std::function<void()> takePendingWrite();

  const std::filesystem::path& path() const { return path_; }

 private:
  void report(const char* message) const;

  std::filesystem::path path_;
  OneShotTimers& ui_;
  ErrorCallback onError_;
  std::int32_t delayMs_;
  std::optional<nlohmann::json> pending_;
  std::uint32_t timerId_ = 0;
};

// Two-space indentation, keys in byte order, raw UTF-8, no final newline.
std::string serialiseStoreDocument(const nlohmann::json& document);

}  // namespace velbra::win32::platform
