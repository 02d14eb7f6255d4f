// The storage's operations that change which files and folders the library holds.

#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "infra/filemanager/file_manager_storage_on_disk.hpp"
#include "infra/filemanager/library_resolution.hpp"
#include "logic/filemanager/file_system_errors.hpp"
#include "logic/filemanager/library_paths.hpp"
#include "platform/utf8_path.hpp"

namespace velbra::infra::filemanager {
namespace {

using logic::filemanager::joinPath;
using logic::filemanager::parentPath;
using logic::filemanager::raise;
namespace errc = logic::filemanager::errc;

bool sameIdentity(const fs::path& a, const fs::path& b) {
  struct stat ia {};
  struct stat ib {};
  return ::lstat(a.c_str(), &ia) == 0 && ::lstat(b.c_str(), &ib) == 0 && ia.st_dev == ib.st_dev &&
         ia.st_ino == ib.st_ino;
}

// Across volumes: a copy (recursive for folders) followed by removal of the original.
bool moveAcrossVolumes(const fs::path& from, bool isFolder, const fs::path& to) {
  if (copyItemTo(from, isFolder, to) != 0) return false;
  std::error_code ec;
  fs::remove_all(from, ec);
  return true;
}

}  // namespace

std::string FileManagerStorageOnDisk::rename(const std::string& root, const std::string& path,
                                             const std::string& newName) {
  bool directory = false;
  const fs::path item = resolveItem(root, path, directory);
  logic::filemanager::checkName(newName);
  const std::string oldName = platform::pathToUtf8(item.filename());
  if (oldName == newName) return path;
  const fs::path target = item.parent_path() / platform::pathFromUtf8(newName);
  // A change of letter case on a file system that ignores case names the item itself.
  const bool caseOnly = occupied(target) && sameIdentity(item, target);
  if (occupied(target) && !caseOnly) {
    raise(errc::kExists, "已经有同名的文件或文件夹：" + newName);
  }
  const int error = caseOnly ? (::rename(item.c_str(), target.c_str()) == 0 ? 0 : errno)
                             : renameNoReplace(item, target);
  if (error == EEXIST) raise(errc::kExists, "已经有同名的文件或文件夹：" + newName);
  if (error != 0) raise(errc::kSaveFailed, "无法重命名：" + oldName);
  return joinPath(parentPath(path), newName);
}

std::vector<std::string> FileManagerStorageOnDisk::move(const std::string& root,
                                                        const std::vector<std::string>& paths,
                                                        const std::string& target) {
  const fs::path targetDir = resolveFolder(root, target);
  struct Pending {
    fs::path item;
    bool folder;
    std::string name;
  };
  std::vector<Pending> moves;
  std::vector<std::string> result;
  std::set<std::string> arriving;
  for (const auto& path : paths) {
    Pending next;
    next.item = resolveItem(root, path, next.folder);
    next.name = platform::pathToUtf8(next.item.filename());
    result.push_back(joinPath(target, next.name));
    if (parentPath(path) == target) continue;
    if (next.folder && isWithin(next.item, targetDir, true)) {
      raise(errc::kMoveIntoSelf, "不能把文件夹移到它自己里面：" + next.name);
    }
    // Two items of one name would clash with each other in the target as well.
    if (occupied(targetDir / platform::pathFromUtf8(next.name)) ||
        !arriving.insert(next.name).second) {
      raise(errc::kExists, "目标文件夹里已经有同名的文件或文件夹：" + next.name);
    }
    moves.push_back(std::move(next));
  }
  for (const auto& move : moves) {
    const fs::path to = targetDir / platform::pathFromUtf8(move.name);
    const int error = renameNoReplace(move.item, to);
    if (error == EEXIST) {
      raise(errc::kExists, "目标文件夹里已经有同名的文件或文件夹：" + move.name);
    }
    if (error == EXDEV && moveAcrossVolumes(move.item, move.folder, to)) continue;
    if (error != 0) raise(errc::kSaveFailed, "无法移动：" + move.name);
  }
  return result;
}

std::vector<std::string> FileManagerStorageOnDisk::copyItems(const std::string& root,
                                                             const std::vector<std::string>& paths,
                                                             const std::string& target) {
  const fs::path targetDir = resolveFolder(root, target);
  std::vector<std::string> result;
  for (const auto& path : paths) {
    bool directory = false;
    const fs::path item = resolveItem(root, path, directory);
    result.push_back(joinPath(target, copyEntry(item, directory, targetDir)));
  }
  return result;
}

std::string FileManagerStorageOnDisk::copyIn(const std::string& root, const std::string& hostPath,
                                             const std::string& target) {
  const fs::path targetDir = resolveFolder(root, target);
  const fs::path item = withoutTrailingSeparator(platform::pathFromUtf8(hostPath));
  const std::string name = usableName(item);
  std::error_code ec;
  const auto status = fs::symlink_status(item, ec);
  if (ec || !fs::exists(status)) raise(errc::kInvalidPath, "找不到拖入的文件或文件夹：" + name);
  if (fs::is_symlink(status)) raise(errc::kInvalidPath, "不支持符号链接：" + name);
  if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
    raise(errc::kInvalidPath, "不是普通文件：" + name);
  }
  return joinPath(target, copyEntry(item, fs::is_directory(status), targetDir));
}

void FileManagerStorageOnDisk::remove(const std::string& root,
                                      const std::vector<std::string>& paths) {
  std::vector<std::string> full;
  for (const auto& path : paths) {
    bool directory = false;
    full.push_back(platform::pathToUtf8(resolveItem(root, path, directory)));
  }
  if (trash_) {
    if (!trash_->moveToTrash(full)) raise(errc::kSaveFailed, "无法移进回收站");
    return;
  }
  for (const auto& path : full) {
    std::error_code ec;
    fs::remove_all(platform::pathFromUtf8(path), ec);
    if (ec) raise(errc::kSaveFailed, "无法删除：" + path);
  }
}

std::string FileManagerStorageOnDisk::makeFolder(const std::string& root, const std::string& folder,
                                                 const std::string& name) {
  const fs::path dir = resolveFolder(root, folder);
  logic::filemanager::checkName(name);
  for (int n = 1; n <= 9999; ++n) {
    const std::string candidate = n == 1 ? name : name + " (" + std::to_string(n) + ")";
    const fs::path path = dir / platform::pathFromUtf8(candidate);
    if (occupied(path)) continue;
    // mkdir never replaces: a folder that appeared meanwhile sends us to the next name.
    if (::mkdir(path.c_str(), 0777) == 0) return joinPath(folder, candidate);
    if (errno != EEXIST) raise(errc::kSaveFailed, "无法新建文件夹：" + candidate);
  }
  raise(errc::kSaveFailed, "同名的文件夹太多：" + name);
}

contracts::filemanager::DroppedItem FileManagerStorageOnDisk::readDropped(
    const std::string& hostPath) {
  DroppedCounters counters;
  return readDroppedItem(withoutTrailingSeparator(platform::pathFromUtf8(hostPath)), 0, counters);
}

}  // namespace velbra::infra::filemanager
