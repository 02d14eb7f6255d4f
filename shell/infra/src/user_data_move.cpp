#include "velbra/shell/infra/user_data_move.hpp"

#include <stdio.h>

#include <cerrno>

#include "src/file_steps.hpp"
#include "velbra/shell/infra/user_data_location.hpp"

namespace velbra::win32::infra {

namespace fs = std::filesystem;

namespace {

UserDataMoveResult failure(std::string message) {
  return {false, std::move(message)};
}

// Walks `dir` in listing order without following links to folders; calls visit(entry, rel) for
// every entry that is not an instance entry (when skipping them), and does not descend into
// skipped folders. visit returns false with an error to stop.
template <typename Visit>
bool walk(const fs::path& dir, bool skipInstanceEntries, std::error_code& error, Visit&& visit) {
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, error);
  if (error) return false;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) return false;
    const fs::path rel = relativeToBase(it->path(), dir);
    if (skipInstanceEntries && isInstanceEntry(rel)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!visit(*it, rel)) return false;
  }
  return !error;
}

}  // namespace

std::error_code MoveFileSystem::createDirectories(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  return error;
}

std::error_code MoveFileSystem::copyFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  return error;
}

std::error_code MoveFileSystem::rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  const std::error_code error(errno, std::system_category());
  if (error.value() != EXDEV) return error;
  std::error_code copyError;
  if (!copyUserDataTree(from, to, copyError, *this)) {
    removeTree(to);
    return copyError;
  }
  removeTree(from);
  return {};
}

void MoveFileSystem::removeTree(const fs::path& path) {
  files::removeTree(path);
}

bool isInstanceEntry(const fs::path& relative) {
  if (relative.empty()) return false;
  const fs::path first = *relative.begin();
  return first == "lockfile" || first == "run";
}

fs::path relativeToBase(const fs::path& path, const fs::path& base) {
  return path.lexically_relative(base);
}

bool copyUserDataTree(const fs::path& source, const fs::path& target, std::error_code& error,
                      MoveFileSystem& files) {
  error = files.createDirectories(target);
  if (error) return false;
  std::error_code statusError;
  if (!fs::is_directory(fs::status(source, statusError))) return true;
  return walk(source, true, error, [&](const fs::directory_entry& entry, const fs::path& rel) {
    const auto status = fs::status(entry.path(), error);
    if (error) return false;
    if (fs::is_directory(status)) {
      error = files.createDirectories(target / rel);
    } else if (fs::is_regular_file(status)) {
      error = files.copyFile(entry.path(), target / rel);
    }
    return !error;
  });
}

bool listUserDataFiles(const fs::path& dir, bool skipInstanceEntries,
                       std::map<std::string, std::uint64_t>& listing, std::error_code& error) {
  return walk(dir, skipInstanceEntries, error,
              [&](const fs::directory_entry& entry, const fs::path& rel) {
                const auto status = fs::status(entry.path(), error);
                if (error) return false;
                if (!fs::is_regular_file(status)) return true;
                const std::uintmax_t size = fs::file_size(entry.path(), error);
                if (error) return false;
                listing[rel.string()] = size;
                return true;
              });
}

bool verifyUserDataCopy(const fs::path& source, const fs::path& copy) {
  std::map<std::string, std::uint64_t> original;
  std::map<std::string, std::uint64_t> copied;
  std::error_code error;
  std::error_code statusError;
  if (fs::is_directory(fs::status(source, statusError)) &&
      !listUserDataFiles(source, true, original, error)) {
    return false;
  }
  if (!listUserDataFiles(copy, false, copied, error)) return false;
  return original == copied;
}

UserDataMoveResult moveUserDataDirectory(const fs::path& exeDir, const fs::path& profileDir,
                                         bool toProfile) {
  MoveFileSystem files;
  return moveUserDataDirectory(exeDir, profileDir, toProfile, files);
}

UserDataMoveResult moveUserDataDirectory(const fs::path& exeDir, const fs::path& profileDir,
                                         bool toProfile, MoveFileSystem& files) {
  if (exeDir.empty() || profileDir.empty()) return failure("找不到软件所在的目录或应用数据目录。");
  const fs::path portable = exeDir / "velbra-data";
  const fs::path parked = exeDir / "velbra-data.old";
  const fs::path& source = toProfile ? portable : profileDir;
  const fs::path& target = toProfile ? profileDir : portable;
  const fs::path staging = files::withSuffix(target, ".tmp");

  std::error_code error;
  if (toProfile) {
    const auto status = fs::status(profileDir, error);
    if (!error && fs::exists(status)) {
      bool empty = true;
      if (!fs::is_directory(status)) {
        empty = false;
      } else {
        std::error_code listError;
        const fs::directory_iterator it(profileDir, listError);
        empty = listError || it == fs::directory_iterator();
      }
      if (!empty) {
        return failure("应用数据目录里已经有 Velbra 目录，并且不是空的：" + profileDir.string() +
                       "。请先处理它再切换。");
      }
    }
  } else {
    // Anything under the name, a dangling link included, would stand in the way of the rename.
    const auto status = fs::symlink_status(portable, error);
    if (!error && fs::exists(status)) return failure("软件所在的目录里已经有 velbra-data 目录。");
    if (auto reason = checkDirectoryWritable(exeDir); !reason.empty())
      return failure(std::move(reason));
  }

  files.removeTree(staging);
  if (!copyUserDataTree(source, staging, error, files)) {
    files.removeTree(staging);
    return failure("复制用户数据失败：" + files::systemMessage(error));
  }
  if (!verifyUserDataCopy(source, staging)) {
    files.removeTree(staging);
    return failure("复制后核对发现文件与原来的不一致，已放弃。");
  }
  if (toProfile) {
    // The portable folder is parked first, so it vanishes in one step: a later start never
    // finds half of it beside the program.
    files.removeTree(parked);
    if (const auto parkError = files.rename(portable, parked)) {
      files.removeTree(staging);
      return failure("切换失败：" + files::systemMessage(parkError));
    }
    std::error_code ignored;
    fs::remove(target, ignored);  // only an empty folder can be there
    fs::create_directories(target.parent_path(), ignored);
    if (const auto swapError = files.rename(staging, target)) {
      files.rename(parked, portable);
      files.removeTree(staging);
      return failure("切换失败：" + files::systemMessage(swapError));
    }
    files.removeTree(parked);
    return {true, {}};
  }
  if (const auto swapError = files.rename(staging, portable)) {
    files.removeTree(staging);
    return failure("切换失败：" + files::systemMessage(swapError));
  }
  files.removeTree(profileDir);
  return {true, {}};
}

}  // namespace velbra::win32::infra
