#include "src/file_steps.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace velbra::win32::infra::files {

std::string systemMessage(const std::error_code& error) {
  return error.message() + "（错误码 " + std::to_string(error.value()) + "）";
}

bool writeBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0 && ok) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  // Without blocking, and regular files only: a FIFO in a marker's place held the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  std::vector<std::uint8_t> out;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::uint8_t buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        out.insert(out.end(), buffer, buffer + n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0) out.clear();
        break;
      }
    }
  }
  ::close(fd);
  return out;
}

void removeTree(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::filesystem::path withSuffix(const std::filesystem::path& path, const std::string& suffix) {
  // "x/" names the folder x: its staging name is "x.tmp", not "x/.tmp".
  std::filesystem::path result = path.has_filename() ? path : path.parent_path();
  result += suffix;
  return result;
}

}  // namespace velbra::win32::infra::files
