#pragma once
// The core's error log: one JSON line per entry in <logs>/<local date>/errors.jsonl. Callers
// only format and queue; a writer thread of the log's own appends, opening and closing the
// file for every line so other processes may append to the same files.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/clock.hpp"
#include "platform/error_log.hpp"

namespace velbra::platform {

class FileErrorLog final : public ErrorLog {
 public:
  FileErrorLog(std::filesystem::path logsFolder, std::shared_ptr<Clock> clock);
  // Writes every line queued so far, then ends the writer.
  ~FileErrorLog() override;
  FileErrorLog(const FileErrorLog&) = delete;
  FileErrorLog& operator=(const FileErrorLog&) = delete;

  void record(const ErrorLogEntry& entry) noexcept override;

  // The line and the day folder name of an entry recorded at `ticks` (100 ns since 1970 UTC).
  static std::string formatLine(const ErrorLogEntry& entry, std::int64_t ticks);
  static std::string dayFolderName(std::int64_t ticks);

 private:
  void writerLoop();
  void append(const std::string& day, const std::string& line) const noexcept;

  const std::filesystem::path logsFolder_;
  const std::shared_ptr<Clock> clock_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, std::string>> queue_;  // (day folder, line)
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace velbra::platform
