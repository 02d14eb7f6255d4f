#include "infra/host/trash/freedesktop_trash_bin.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/utf8_path.hpp"

namespace velbra::infra::host {
namespace {

namespace fs = std::filesystem;

struct Bin {
  fs::path folder;  // holds files/ and info/
  fs::path topDir;  // empty for the home bin: Path= is then absolute
};

std::optional<fs::path> dataHomeFromEnvironment() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return fs::path(data);
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

bool isOwnFolder(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// Creates the folder 0700 when missing; it must then be our own folder, not a link.
bool ensureOwnFolder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return isOwnFolder(path);
}

bool prepare(const Bin& bin) {
  return ensureOwnFolder(bin.folder) && ensureOwnFolder(bin.folder / "files") &&
         ensureOwnFolder(bin.folder / "info");
}

std::optional<Bin> volumeBin(const fs::path& top) {
  const std::string uid = std::to_string(::getuid());
  struct stat shared {};
  const fs::path sharedTrash = top / ".Trash";
  if (::lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX) != 0) {
    Bin bin{sharedTrash / uid, top};
    if (prepare(bin)) return bin;
  }
  Bin bin{top / (".Trash-" + uid), top};
  if (prepare(bin)) return bin;
  return std::nullopt;
}

std::string percentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string deletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Reserves a name with its info file, then renames the item into files/. False leaves the
// item where it was.
bool moveInto(const Bin& bin, const fs::path& item) {
  const std::string base = item.filename().string();
  const fs::path original = bin.topDir.empty() ? item : item.lexically_relative(bin.topDir);
  const std::string info = "[Trash Info]\nPath=" + percentEncoded(original.string()) +
                           "\nDeletionDate=" + deletionDate() + "\n";
  for (unsigned n = 1; n < 100000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const fs::path infoPath = bin.folder / "info" / (name + ".trashinfo");
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = writeAll(fd, info);
    if (::close(fd) != 0 || !written) {
      ::unlink(infoPath.c_str());
      return false;
    }
    const fs::path target = bin.folder / "files" / name;
    int error = 0;
    if (::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      error = errno;
      // File systems without the flag: a look first, then the plain rename.
      if (error == EINVAL || error == ENOSYS) {
        struct stat taken {};
        error = ::lstat(target.c_str(), &taken) == 0          ? EEXIST
                : ::rename(item.c_str(), target.c_str()) == 0 ? 0
                                                              : errno;
      }
    }
    if (error == 0) return true;
    ::unlink(infoPath.c_str());
    if (error != EEXIST) return false;  // a stray file under that name: try the next one
  }
  return false;
}

}  // namespace

FreedesktopTrashBin::FreedesktopTrashBin() : lookup_(&FreedesktopTrashBin::volumeOf) {}

FreedesktopTrashBin::FreedesktopTrashBin(fs::path dataHome, VolumeLookup lookup)
    : dataHome_(std::move(dataHome)), lookup_(std::move(lookup)) {}

std::optional<fs::path> FreedesktopTrashBin::volumeOf(const fs::path& path,
                                                      const fs::path& homeTrash) {
  struct stat item {};
  if (::lstat(path.c_str(), &item) != 0) return std::nullopt;
  // The home bin may not exist yet: its nearest existing folder tells the device.
  fs::path home = homeTrash;
  struct stat homeInfo {};
  while (::stat(home.c_str(), &homeInfo) != 0) {
    if (!home.has_relative_path()) return std::nullopt;
    home = home.parent_path();
  }
  if (homeInfo.st_dev == item.st_dev) return std::nullopt;
  fs::path top = path.parent_path();
  for (fs::path up = top.parent_path(); up != top; up = up.parent_path()) {
    struct stat info {};
    if (::stat(up.c_str(), &info) != 0 || info.st_dev != item.st_dev) break;
    top = up;
  }
  return top;
}

bool FreedesktopTrashBin::moveToTrash(const std::vector<std::string>& paths) {
  if (paths.empty()) return true;
  const auto dataHome = dataHome_ ? dataHome_ : dataHomeFromEnvironment();
  // Every item and its bin are checked before anything moves.
  std::vector<std::pair<fs::path, Bin>> plan;
  for (const auto& text : paths) {
    if (text.empty()) return false;
    const fs::path item = fs::absolute(platform::pathFromUtf8(text)).lexically_normal();
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0 || !item.has_filename()) return false;
    const fs::path homeTrash = dataHome ? *dataHome / "Trash" : fs::path();
    const auto top = lookup_(item, homeTrash);
    std::optional<Bin> bin;
    if (!top) {
      if (!dataHome) return false;
      std::error_code ec;
      fs::create_directories(*dataHome, ec);
      Bin home{homeTrash, {}};
      if (prepare(home)) bin = home;
    } else {
      bin = volumeBin(*top);
    }
    if (!bin) return false;
    plan.emplace_back(item, *bin);
  }
  for (const auto& [item, bin] : plan) {
    if (!moveInto(bin, item)) return false;
  }
  return true;
}

}  // namespace velbra::infra::host
