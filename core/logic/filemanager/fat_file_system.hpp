#pragma once
// FAT12 and FAT16 volumes in PC floppy images: folders, long names read and kept, 8.3 names
// created. A change that fails part-way puts the image bytes back as they were.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "contracts/filemanager/disk_file_system.hpp"

namespace velbra::logic::filemanager {

struct FatFolderRef {
  bool root = true;
  std::uint32_t cluster = 0;
};

struct FatEntry {
  std::string name;       // the long name when a valid one precedes the entry
  std::string shortName;  // the 8.3 name as shown
  std::uint8_t rawName[11] = {};
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t firstCluster = 0;
  std::uint32_t size = 0;
  std::size_t slotOffset = 0;
  std::vector<std::size_t> longNameSlots;
};

class FatFileSystem final : public contracts::filemanager::DiskFileSystem {
 public:
  using DiskSpace = contracts::filemanager::DiskSpace;
  using EntryInfo = contracts::filemanager::EntryInfo;
  using EntryPath = contracts::filemanager::EntryPath;
  using FileContent = contracts::filemanager::FileContent;
  using FileSystemInfo = contracts::filemanager::FileSystemInfo;
  using FolderPath = contracts::filemanager::FolderPath;

  // No object when the bytes hold no acceptable FAT volume. The bytes must outlive the object.
  static std::unique_ptr<FatFileSystem> open(std::span<std::uint8_t> image);

  const FileSystemInfo& info() const override { return info_; }
  DiskSpace space() override;
  std::vector<EntryInfo> list(const FolderPath& folder) override;
  void rename(const EntryPath& entry, const std::string& newName) override;
  void remove(const EntryPath& entry) override;
  void move(const EntryPath& entry, const FolderPath& target) override;
  void createFolder(const FolderPath& parent, const std::string& name) override;
  FileContent readFile(const EntryPath& entry) override;
  std::string writeFile(const FolderPath& folder, const std::string& hostName,
                        std::span<const std::uint8_t> content) override;

  std::uint32_t clusterCount() const { return clusters_; }
  std::uint32_t firstDataSector() const { return dataStart_; }

 private:
  explicit FatFileSystem(std::span<std::uint8_t> image);

  std::uint32_t fatEntry(std::uint32_t cluster) const;
  void setFatEntry(std::uint32_t cluster, std::uint32_t value);
  bool validCluster(std::uint32_t n) const { return n >= 2 && n < clusters_ + 2; }
  bool endMark(std::uint32_t v) const { return v >= (fat12_ ? 0xFF8u : 0xFFF8u); }
  std::size_t clusterOffset(std::uint32_t n) const;
  std::vector<std::uint32_t> chain(std::uint32_t first) const;
  std::vector<std::size_t> slots(const FatFolderRef& folder) const;
  std::vector<FatEntry> readFolder(const FatFolderRef& folder) const;
  const FatEntry* lookup(const std::vector<FatEntry>& entries, const std::string& name) const;
  FatFolderRef resolve(const FolderPath& folder) const;
  struct Located {
    FatFolderRef parent;
    FatEntry entry;
  };
  Located locate(const EntryPath& path) const;
  bool taken(const std::vector<FatEntry>& entries, const std::uint8_t* name11,
             std::size_t ignoreSlot) const;
  std::vector<std::uint32_t> allocate(std::uint32_t count);
  std::size_t freeSlots(const FatFolderRef& folder, std::uint32_t count);
  void stamp(std::size_t slot, const std::uint8_t* name11, std::uint8_t attributes,
             std::uint32_t cluster, std::uint32_t size);
  void release(const FatEntry& entry, int depth, std::vector<bool>& emptied);
  template <typename Change>
  auto change(Change&& body);

  std::span<std::uint8_t> image_;
  std::uint32_t bytesPerSector_ = 0;
  std::uint32_t sectorsPerCluster_ = 0;
  std::uint32_t fats_ = 0;
  std::uint32_t rootEntries_ = 0;
  std::uint32_t reserved_ = 0;
  std::uint32_t sectorsPerFat_ = 0;
  std::uint32_t rootStart_ = 0;
  std::uint32_t dataStart_ = 0;
  std::uint32_t clusters_ = 0;
  bool fat12_ = true;
  FileSystemInfo info_;
};

}  // namespace velbra::logic::filemanager
