#pragma once
// ProDOS volumes on 16-sector 5.25-inch images (35-40 tracks), with folders; read and written.
//
// All work happens on a copy of the volume in block order; the image is written only after a
// change has fully succeeded, and a failed change also restores the copy. Files with a resource
// fork (GS/OS extended files) read as their data fork and are removed with both forks; files
// of a storage type with no known layout are listed but not read. A directory chain that
// comes back on itself is a damaged volume.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "contracts/filemanager/apple_sector_image.hpp"
#include "contracts/filemanager/disk_file_system.hpp"

namespace velbra::logic::filemanager {

class ProDosFileSystem final : public contracts::filemanager::DiskFileSystem {
 public:
  using AppleFormatMatch = contracts::filemanager::AppleFormatMatch;
  using DiskSpace = contracts::filemanager::DiskSpace;
  using EntryInfo = contracts::filemanager::EntryInfo;
  using EntryPath = contracts::filemanager::EntryPath;
  using FileContent = contracts::filemanager::FileContent;
  using FileSystemInfo = contracts::filemanager::FileSystemInfo;
  using FolderPath = contracts::filemanager::FolderPath;

  // The image bytes stay owned by the caller and must outlive this object.
  ProDosFileSystem(std::span<std::uint8_t> image, const AppleFormatMatch& match, bool writable);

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
  std::optional<contracts::filemanager::TypedFile> readTypedFile(const EntryPath& entry) override;
  std::optional<std::string> writeTypedFile(const FolderPath& folder,
                                            const contracts::filemanager::TypedFile& file) override;

  // Writes an empty volume into a zero-based block buffer (a multiple of 512, at most 4096
  // blocks).
  static void formatVolume(std::span<std::uint8_t> blocks, const std::string& volumeName);

  // The name as shown: bit 7 cleared, unprintable bytes as '?', lower-case flags applied.
  static std::string decodeName(const std::uint8_t* entry);
  static std::string fileTypeText(std::uint8_t type);

 private:
  struct Slot {
    std::uint32_t block = 0;
    std::uint32_t index = 0;
    std::size_t offset() const { return block * 512u + 4u + 39u * index; }
  };
  struct Located {
    std::uint32_t parentKey = 0;
    Slot slot;
  };

  struct Fork {
    std::uint8_t storage = 0;
    std::uint32_t key = 0;
    std::uint32_t eof = 0;
  };

  std::uint8_t* at(std::uint32_t block);
  void checkBlock(std::uint32_t block) const;
  std::vector<std::uint32_t> chain(std::uint32_t keyBlock);
  std::vector<Slot> slots(std::uint32_t keyBlock);
  bool findIn(std::uint32_t keyBlock, const std::string& name, Slot& found);
  // Whether an entry in use has that name in any letter case.
  bool taken(std::uint32_t keyBlock, const std::string& name);
  std::uint32_t resolveFolder(const FolderPath& folder);
  Located locate(const EntryPath& entry);
  bool isFree(std::uint32_t block);
  void setFree(std::uint32_t block, bool free);
  std::uint32_t freeCount();
  std::uint32_t allocate();
  Slot freeSlot(std::uint32_t keyBlock);
  void updateFolderEntry(std::uint32_t keyBlock);
  void addFileCount(std::uint32_t keyBlock, int delta);
  void collectBlocks(const std::uint8_t* entry, int depth, std::vector<bool>& owned);
  // A file entry's data (the data fork of a forked file).
  std::vector<std::uint8_t> readData(const std::uint8_t* entry);
  std::string store(const FolderPath& folder, const std::string& base, std::uint8_t type,
                    std::uint16_t aux, std::span<const std::uint8_t> content);
  std::vector<std::uint8_t> readFork(std::uint8_t storage, std::uint32_t key, std::uint32_t eof);
  Fork fork(std::uint32_t extendedKey, std::uint32_t which);
  [[noreturn]] static void unsupportedStorage(std::uint8_t storage);
  void requireWritable() const;
  template <typename Change>
  auto change(Change&& body);
  void commit();

  std::span<std::uint8_t> image_;
  AppleFormatMatch match_;
  std::vector<std::uint8_t> blocks_;
  std::uint32_t blockCount_ = 0;
  FileSystemInfo info_;
};

}  // namespace velbra::logic::filemanager
