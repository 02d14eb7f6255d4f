#include "infra/filemanager/file_manager_storage_on_disk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "infra/filemanager/library_resolution.hpp"
#include "logic/filemanager/file_system_errors.hpp"
#include "logic/filemanager/library_paths.hpp"
#include "platform/utf8_path.hpp"
#include "shared/core_error.hpp"

namespace velbra::infra::filemanager {
namespace {

using contracts::filemanager::StorageEntry;
using logic::filemanager::raise;
namespace errc = logic::filemanager::errc;

constexpr std::uint64_t kMaxImageBytes = 16u << 20;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600;

std::int64_t ticksOf(const struct stat& info) {
  return (static_cast<std::int64_t>(info.st_mtim.tv_sec) + kEpochDifference) * 10000000 +
         info.st_mtim.tv_nsec / 100;
}

fs::path joined(const std::string& root, const std::string& relative) {
  return platform::pathFromUtf8(root) / platform::pathFromUtf8(relative);
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t put = ::pwrite(fd, data, size, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

}  // namespace

FileManagerStorageOnDisk::FileManagerStorageOnDisk(std::shared_ptr<platform::TrashBin> trash)
    : trash_(std::move(trash)) {}

bool FileManagerStorageOnDisk::isDirectory(const std::string& fullPath) {
  std::error_code ec;
  return fs::is_directory(platform::pathFromUtf8(fullPath), ec);
}

std::vector<StorageEntry> FileManagerStorageOnDisk::listFolder(const std::string& root,
                                                               const std::string& folder,
                                                               bool& available) {
  available = isDirectory(root);
  std::vector<StorageEntry> entries;
  if (!available) return entries;
  const fs::path dir = resolveFolder(root, folder);
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    StorageEntry entry;
    entry.path = logic::filemanager::joinPath(folder, shownName(it->path().filename()));
    std::error_code statusError;
    const auto own = fs::symlink_status(it->path(), statusError);
    if (!statusError && !fs::is_symlink(own)) {
      struct stat info {};
      if (fs::is_directory(fs::status(it->path(), statusError)) && !statusError) {
        entry.directory = true;
      } else if (::stat(it->path().c_str(), &info) == 0) {
        entry.size = static_cast<std::uint64_t>(info.st_size);
        entry.lastWriteTime = ticksOf(info);
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<StorageEntry> FileManagerStorageOnDisk::stampOf(const std::string& root,
                                                              const std::string& path) {
  try {
    logic::filemanager::checkRelativePath(path);
  } catch (const shared::CoreError&) {
    return std::nullopt;
  }
  struct stat info {};
  if (::stat(joined(root, path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return StorageEntry{path, false, static_cast<std::uint64_t>(info.st_size), ticksOf(info)};
}

std::vector<std::uint8_t> FileManagerStorageOnDisk::readImage(const std::string& root,
                                                              const std::string& image) {
  const fs::path full = resolveImage(root, image);
  std::error_code ec;
  const auto size = fs::file_size(full, ec);
  if (ec) raise(errc::kImageUnreadable, "无法读取镜像文件：" + image);
  if (size == 0) raise(errc::kImageUnreadable, "镜像文件是空的：" + image);
  if (size > kMaxImageBytes) {
    raise(errc::kImageUnreadable, "镜像文件超过 16 MB，不是软盘镜像：" + image);
  }
  std::ifstream in(full, std::ios::binary);
  if (!in) raise(errc::kImageUnreadable, "无法打开镜像文件：" + image);
  std::vector<std::uint8_t> bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    raise(errc::kImageUnreadable, "读取镜像文件时中断：" + image);
  }
  return bytes;
}

void FileManagerStorageOnDisk::writeImage(const std::string& root, const std::string& image,
                                          std::uint64_t offset,
                                          std::span<const std::uint8_t> bytes) {
  const fs::path full = resolveImage(root, image);
  std::error_code ec;
  const auto size = fs::file_size(full, ec);
  if (ec || size < offset || size - offset < bytes.size()) {
    raise(errc::kSaveFailed, "镜像文件被改动过，无法写入：" + image);
  }
  const int fd = ::open(full.c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0 && writeAll(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) raise(errc::kSaveFailed, "无法写入镜像文件：" + image);
}

std::string FileManagerStorageOnDisk::createImageFile(const std::string& root,
                                                      const std::string& folder,
                                                      const std::string& baseName,
                                                      const std::string& extension,
                                                      const std::vector<std::uint8_t>& bytes) {
  fs::path dir = platform::pathFromUtf8(root);
  if (!folder.empty()) {
    logic::filemanager::checkRelativePath(folder);
    dir = joined(root, folder);
  }
  std::error_code ec;
  if (!isWithin(platform::pathFromUtf8(root), dir, true) || !fs::is_directory(dir, ec)) {
    raise(errc::kInvalidPath, "不是目录里的文件夹：" + folder);
  }
  const auto candidate = [&](int n) {
    return n == 1 ? baseName + "." + extension
                  : baseName + " (" + std::to_string(n) + ")." + extension;
  };
  int n = 1;
  while (n <= 9999 && occupied(dir / platform::pathFromUtf8(candidate(n)))) ++n;
  if (n > 9999) raise(errc::kSaveFailed, "同名的镜像文件太多");
  const std::string first = candidate(n);
  const fs::path temporary = dir / platform::pathFromUtf8(first + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temporary, ec);
      raise(errc::kSaveFailed, "无法创建镜像文件：" + first);
    }
  }
  // The final rename never replaces: a file that appeared at the chosen name meanwhile (or
  // that could not be examined) keeps it, and the next free name is tried.
  for (; n <= 9999; ++n) {
    const std::string name = candidate(n);
    const int error = renameNoReplace(temporary, dir / platform::pathFromUtf8(name));
    if (error == 0) return logic::filemanager::joinPath(folder, name);
    if (error != EEXIST) {
      fs::remove(temporary, ec);
      raise(errc::kSaveFailed, "无法创建镜像文件：" + name);
    }
  }
  fs::remove(temporary, ec);
  raise(errc::kSaveFailed, "同名的镜像文件太多");
}

std::string FileManagerStorageOnDisk::resolve(const std::string& root, const std::string& path) {
  checkLibraryPath(root, path);
  const fs::path full = joined(root, path);
  if (!isWithin(platform::pathFromUtf8(root), full, false)) {
    raise(errc::kInvalidPath, "不是目录里的文件或文件夹：" + path);
  }
  std::error_code ec;
  const auto status = fs::status(full, ec);
  if (ec || !(fs::is_regular_file(status) || fs::is_directory(status))) {
    refuseUndecodable(root, path);
    raise(errc::kImageNotFound, "找不到文件或文件夹：" + path);
  }
  const fs::path absolute = fs::absolute(full, ec);
  if (ec) raise(errc::kImageNotFound, "找不到文件或文件夹：" + path);
  return platform::pathToUtf8(absolute.lexically_normal());
}

bool FileManagerStorageOnDisk::sameFile(const std::string& a, const std::string& b) {
  const fs::path pa = platform::pathFromUtf8(a);
  const fs::path pb = platform::pathFromUtf8(b);
  struct stat ia {};
  struct stat ib {};
  if (::stat(pa.c_str(), &ia) == 0 && ::stat(pb.c_str(), &ib) == 0) {
    return ia.st_dev == ib.st_dev && ia.st_ino == ib.st_ino;
  }
  return pa.lexically_normal() == pb.lexically_normal();
}

bool FileManagerStorageOnDisk::holdsPath(const std::string& root, const std::string& path,
                                         const std::string& fullPath) {
  const fs::path full = platform::pathFromUtf8(fullPath);
  try {
    bool directory = false;
    return isWithin(resolveItem(root, path, directory), full, true);
  } catch (const shared::CoreError&) {
    return false;
  }
}

}  // namespace velbra::infra::filemanager
