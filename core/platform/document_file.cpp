#include "platform/document_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velbra::platform {

DocumentText readDocumentFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  DocumentText out;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    out.error = errno;
    out.status = out.error == ENOENT || out.error == ENOTDIR ? DocumentStatus::missing
                                                             : DocumentStatus::failed;
    return out;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    out.error = errno;
    out.status = DocumentStatus::failed;
  } else if (!S_ISREG(info.st_mode)) {
    out.status = DocumentStatus::notRegular;
    if (S_ISDIR(info.st_mode)) out.error = EISDIR;
  } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    out.status = DocumentStatus::tooLarge;
  } else {
    out.status = DocumentStatus::ok;
    // The size is only a hint: the file may grow while it is read, so the cap is checked on
    // what actually arrives.
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        if (out.text.size() + static_cast<std::size_t>(n) > maxBytes) {
          out.status = DocumentStatus::tooLarge;
          break;
        }
        out.text.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0) {
          out.error = errno;
          out.status = DocumentStatus::failed;
        }
        break;
      }
    }
  }
  ::close(fd);
  if (out.status != DocumentStatus::ok) out.text.clear();
  return out;
}

std::string documentProblem(const DocumentText& read) {
  switch (read.status) {
    case DocumentStatus::ok:
      return {};
    case DocumentStatus::missing:
      return "文件不存在";
    case DocumentStatus::notRegular:
      if (read.error != 0) break;
      return "不是普通文件";
    case DocumentStatus::tooLarge:
      return "文件太大";
    case DocumentStatus::failed:
      break;
  }
  return std::strerror(read.error != 0 ? read.error : EIO);
}

}  // namespace velbra::platform
