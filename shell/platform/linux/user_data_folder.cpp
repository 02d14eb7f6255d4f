#include "velbra/shell/platform/user_data_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "velbra/shell/platform/environment.hpp"

namespace velbra::win32::platform {

namespace {

std::filesystem::path absoluteFolderFromVariable(const char* name) {
  const auto value = environmentVariable(name);
  if (!value) return {};
  std::filesystem::path folder(*value);
  if (!folder.is_absolute()) return {};
  return folder;
}

int openProbe(const std::string& probe) {
  // O_EXCL with O_NOFOLLOW: a file or link planted under the probe's name is never written
  // through. One such leftover (from a process that had this id before) is removed and the
  // probe made again.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(probe.c_str(), kFlags, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(probe.c_str()) == 0) {
    fd = ::open(probe.c_str(), kFlags, 0600);
  }
  return fd;
}

}  // namespace

std::filesystem::path profileDataDirectory() {
  if (auto data = absoluteFolderFromVariable("XDG_DATA_HOME"); !data.empty()) {
    return data / "Velbra";
  }
  if (auto home = absoluteFolderFromVariable("HOME"); !home.empty()) {
    return home / ".local" / "share" / "Velbra";
  }
  return {};
}

bool isDirectoryWritable(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  const std::string probe =
      (folder / ("velbra-write-test-" + std::to_string(::getpid()) + ".tmp")).native();
  const int fd = openProbe(probe);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool isRealDirectory(const std::filesystem::path& path) {
  if (path.empty()) return false;
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace velbra::win32::platform
