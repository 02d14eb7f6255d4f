#pragma once
// The shell's error log: one JSON line per failure in logs/<local date>/errors.jsonl, beside the
// core's lines, and the links the help and About boxes open in the browser.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "velbra/shell/contracts/error_logger.hpp"
#include "velbra/shell/contracts/external_links.hpp"

namespace velbra::win32::infra {

// "2026-12-14T02:52:51.123Z" (UTC) and "2026-12-14" (local).
std::string utcTimestamp();
std::string localDateStamp();

// The line of one entry: keys code, context, message, module, process "main", stack null, time;
// compact, raw UTF-8 (bad sequences become U+FFFD), ending in "\n".
std::string errorLogLine(const contracts::ErrorEntry& entry, const std::string& time);

class ShellErrorLog {
 public:
  using Clock = std::function<std::string()>;

  explicit ShellErrorLog(std::filesystem::path logsFolder);
  ShellErrorLog(std::filesystem::path logsFolder, Clock dateStamp, Clock timestamp);

  // Safe from any thread. Each line is opened, appended with one write and closed; a line that
  // cannot be written is lost silently.
  void append(const contracts::ErrorEntry& entry);

 private:
  std::filesystem::path logsFolder_;
  Clock dateStamp_;
  Clock timestamp_;
  std::mutex mutex_;
};

class FileErrorLoggerAdapter final : public contracts::ErrorLogger {
 public:
  explicit FileErrorLoggerAdapter(ShellErrorLog& log) : log_(log) {}
  void report(const contracts::ErrorEntry& entry) override;

 private:
  ShellErrorLog& log_;
};

class ShellExternalLinks final : public contracts::ExternalLinks {
 public:
  std::string open(const std::string& url) override;
};

}  // namespace velbra::win32::infra
