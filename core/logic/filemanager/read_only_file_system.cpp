#include "logic/filemanager/read_only_file_system.hpp"

#include "logic/filemanager/file_system_errors.hpp"

namespace velbra::logic::filemanager {

ReadOnlyFileSystem::ReadOnlyFileSystem(std::string format, std::string formatName,
                                       std::int32_t sectorsPerTrack) {
  info_.format = std::move(format);
  info_.formatName = std::move(formatName);
  info_.writable = false;
  info_.subdirectories = false;
  info_.sectorsPerTrack = sectorsPerTrack;
}

void ReadOnlyFileSystem::rename(const contracts::filemanager::EntryPath&, const std::string&) {
  raise(errc::kReadOnly, info_.formatName + " 的镜像目前只能查看，不能修改");
}

void ReadOnlyFileSystem::remove(const contracts::filemanager::EntryPath&) {
  raise(errc::kReadOnly, info_.formatName + " 的镜像目前只能查看，不能修改");
}

std::string ReadOnlyFileSystem::writeFile(const contracts::filemanager::FolderPath&,
                                          const std::string&, std::span<const std::uint8_t>) {
  raise(errc::kReadOnly, info_.formatName + " 的镜像目前只能查看，不能修改");
}

void ReadOnlyFileSystem::move(const contracts::filemanager::EntryPath&,
                              const contracts::filemanager::FolderPath&) {
  raise(errc::kUnsupported, info_.formatName + " 磁盘没有文件夹，不能移动文件");
}

void ReadOnlyFileSystem::createFolder(const contracts::filemanager::FolderPath&,
                                      const std::string&) {
  raise(errc::kUnsupported, info_.formatName + " 磁盘不能新建文件夹");
}

const std::string& ReadOnlyFileSystem::singleName(const contracts::filemanager::EntryPath& path) {
  if (path.size() != 1) raiseNotFound(path.empty() ? std::string("条目") : path.back());
  return path[0];
}

void ReadOnlyFileSystem::requireRoot(const contracts::filemanager::FolderPath& folder) const {
  if (!folder.empty()) raise(errc::kEntryNotFound, info_.formatName + " 磁盘没有文件夹");
}

}  // namespace velbra::logic::filemanager
