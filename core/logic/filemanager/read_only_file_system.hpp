#pragma once
// Base of the file systems that can only be viewed: every change is refused with the same
// messages, built from the format name.

#include <string>

#include "contracts/filemanager/disk_file_system.hpp"

namespace velbra::logic::filemanager {

class ReadOnlyFileSystem : public contracts::filemanager::DiskFileSystem {
 public:
  const contracts::filemanager::FileSystemInfo& info() const override { return info_; }
  void rename(const contracts::filemanager::EntryPath&, const std::string&) override;
  void remove(const contracts::filemanager::EntryPath&) override;
  void move(const contracts::filemanager::EntryPath&,
            const contracts::filemanager::FolderPath&) override;
  void createFolder(const contracts::filemanager::FolderPath&, const std::string&) override;
  std::string writeFile(const contracts::filemanager::FolderPath&, const std::string&,
                        std::span<const std::uint8_t>) override;

 protected:
  ReadOnlyFileSystem(std::string format, std::string formatName, std::int32_t sectorsPerTrack);

  // "找不到 ..." unless the path holds exactly one name; returns that name.
  static const std::string& singleName(const contracts::filemanager::EntryPath& path);
  // A non-empty folder path: formatName + " 磁盘没有文件夹".
  void requireRoot(const contracts::filemanager::FolderPath& folder) const;

  contracts::filemanager::FileSystemInfo info_;
};

}  // namespace velbra::logic::filemanager
