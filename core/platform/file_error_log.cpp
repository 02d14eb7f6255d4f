#include "platform/file_error_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "shared/json_text.hpp"

namespace velbra::platform {
namespace {

constexpr std::int64_t kTicksPerMilli = 10'000;

// Whole seconds and the milliseconds within them, both rounded towards the past so an
// instant before 1970 still names its own second.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor < 0) ? quotient - 1 : quotient;
}

std::pair<std::time_t, int> splitTicks(std::int64_t ticks) {
  const std::int64_t totalMillis = floorDiv(ticks, kTicksPerMilli);
  const std::int64_t seconds = floorDiv(totalMillis, 1000);
  return {static_cast<std::time_t>(seconds), static_cast<int>(totalMillis - seconds * 1000)};
}

std::string utcTimeText(std::int64_t ticks) {
  const auto [seconds, millis] = splitTicks(ticks);
  std::tm utc{};
  if (gmtime_r(&seconds, &utc) == nullptr) throw std::runtime_error("time out of range");
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", millis);
  return text;
}

// POSIX write(2) may write less than asked; one O_APPEND write per line keeps lines of
// concurrent appenders whole in practice, the loop covers the rest.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

FileErrorLog::FileErrorLog(std::filesystem::path logsFolder, std::shared_ptr<Clock> clock)
    : logsFolder_(std::move(logsFolder)), clock_(std::move(clock)) {
  writer_ = std::thread([this] { writerLoop(); });
}

FileErrorLog::~FileErrorLog() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

std::string FileErrorLog::formatLine(const ErrorLogEntry& entry, std::int64_t ticks) {
  nlohmann::json line = nlohmann::json::object();
  line["code"] = entry.code;
  line["context"] = entry.context;
  line["message"] = entry.message;
  line["module"] = entry.module.empty() ? nlohmann::json(nullptr) : nlohmann::json(entry.module);
  line["process"] = "core";
  line["stack"] = nullptr;
  line["time"] = utcTimeText(ticks);
  return shared::jsonText(line);
}

std::string FileErrorLog::dayFolderName(std::int64_t ticks) {
  const std::time_t seconds = splitTicks(ticks).first;
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) throw std::runtime_error("time out of range");
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

void FileErrorLog::record(const ErrorLogEntry& entry) noexcept {
  try {
    const std::int64_t ticks = clock_->now();
    std::string line = formatLine(entry, ticks);
    std::string day = dayFolderName(ticks);
    {
      std::lock_guard guard(lock_);
      if (stopping_) return;
      queue_.emplace_back(std::move(day), std::move(line));
    }
    wake_.notify_one();
  } catch (...) {
    // A log that cannot format an entry loses it; the caller is already handling a failure.
  }
}

void FileErrorLog::writerLoop() {
  for (;;) {
    std::pair<std::string, std::string> item;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    append(item.first, item.second);
  }
}

void FileErrorLog::append(const std::string& day, const std::string& line) const noexcept {
  try {
    const std::filesystem::path folder = logsFolder_ / day;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string file = (folder / "errors.jsonl").string();
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string text = line;
    text += '\n';
    writeAll(fd, text.data(), text.size());
    ::close(fd);
  } catch (...) {
    // A line that cannot be written is lost; the next one is tried afresh.
  }
}

}  // namespace velbra::platform
