#include "infra/media/png_printer_page_store.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "infra/host/png/png_encoder.hpp"
#include "platform/utf8_path.hpp"
#include "shared/core_error.hpp"

namespace velbra::infra::media {
namespace {

namespace fs = std::filesystem;
using contracts::hardware::PrinterPage;

[[noreturn]] void fail(const std::string& message) {
  throw shared::CoreError("media.saveFailed", message);
}

fs::path makeFolder(const std::string& folder) {
  try {
    fs::path path = platform::pathFromUtf8(folder);
    std::error_code ec;
    fs::create_directories(path, ec);
    // create_directories reports no error for a folder that is already there.
    if (!ec && fs::is_directory(path, ec)) return path;
  } catch (const std::exception&) {
    // Text that names no path, or no memory for it: the folder cannot be made either way.
  }
  fail("无法创建保存目录：" + folder);
}

std::vector<std::uint8_t> encode(const PrinterPage& page) {
  const auto width = static_cast<std::uint32_t>(page.width > 0 ? page.width : 0);
  const auto height = static_cast<std::uint32_t>(page.height > 0 ? page.height : 0);
  std::optional<std::vector<std::uint8_t>> png = png::encodeInkPng(page.bits, width, height);
  if (!png) fail("无法压缩打印页");
  return std::move(*png);
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The bytes reach the disk before any rename, so the named file is whole or absent.
void writeTemporary(const fs::path& temporary, const std::vector<std::uint8_t>& bytes,
                    const std::string& name) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("无法写入打印页：" + name);
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fail("无法写入打印页：" + name);
  }
}

bool occupied(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // A name that cannot be examined is not free either.
  return fs::exists(status) || (ec && ec != std::errc::no_such_file_or_directory);
}

enum class Placed : std::uint8_t { done, taken, failed };

// Moves the temporary file to `target` unless something is there.
Placed placeWithoutReplacing(const fs::path& temporary, const fs::path& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return Placed::done;
  }
  if (errno == EEXIST) return Placed::taken;
  if (errno != EINVAL && errno != ENOSYS) return Placed::failed;
  // A file system without the flag: a test just before is the best left.
  if (occupied(target)) return Placed::taken;
  std::error_code ec;
  fs::rename(temporary, target, ec);
  return ec ? Placed::failed : Placed::done;
}

std::string candidate(const std::string& base, std::uint64_t n) {
  return n < 2 ? base + ".png" : base + "-" + std::to_string(n) + ".png";
}

}  // namespace

std::string PngPrinterPageStore::savePage(const std::string& folder, const std::string& base,
                                          const PrinterPage& page) {
  const fs::path directory = makeFolder(folder);
  const std::vector<std::uint8_t> bytes = encode(page);
  std::uint64_t n = 1;
  while (occupied(directory / platform::pathFromUtf8(candidate(base, n)))) ++n;
  std::string name = candidate(base, n);
  fs::path temporary = directory / platform::pathFromUtf8(name);
  temporary += ".tmp";
  writeTemporary(temporary, bytes, name);
  // Another program may take the name while the sheet is written: go on to the next one.
  for (;;) {
    switch (placeWithoutReplacing(temporary, directory / platform::pathFromUtf8(name))) {
      case Placed::done:
        return name;
      case Placed::taken:
        name = candidate(base, ++n);
        continue;
      case Placed::failed:
        break;
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fail("无法保存打印页：" + name);
  }
}

void PngPrinterPageStore::replacePage(const std::string& folder, const std::string& name,
                                      const PrinterPage& page) {
  const std::vector<std::uint8_t> bytes = encode(page);
  const fs::path directory = makeFolder(folder);
  const fs::path target = directory / platform::pathFromUtf8(name);
  fs::path temporary = target;
  temporary += ".tmp";
  writeTemporary(temporary, bytes, name);
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fail("无法保存打印页：" + name);
  }
}

}  // namespace velbra::infra::media
