#pragma once
// Apple CP/M 2.2 disks (Z80 card, 16-sector 5.25-inch images), read only. Every user area's
// files appear in one flat list; files outside user 0 are shown as "N:NAME.EXT".

#include <cstdint>
#include <span>
#include <vector>

#include "contracts/filemanager/apple_sector_image.hpp"
#include "logic/filemanager/read_only_file_system.hpp"

namespace velbra::logic::filemanager {

class CpmFileSystem final : public ReadOnlyFileSystem {
 public:
  CpmFileSystem(std::span<const std::uint8_t> image,
                const contracts::filemanager::AppleFormatMatch& match);

  contracts::filemanager::DiskSpace space() override;
  std::vector<contracts::filemanager::EntryInfo> list(
      const contracts::filemanager::FolderPath& folder) override;
  contracts::filemanager::FileContent readFile(
      const contracts::filemanager::EntryPath& entry) override;

 private:
  struct Extent {
    std::uint32_t number = 0;
    std::uint32_t records = 0;
    std::uint8_t blocks[16] = {};
  };
  struct File {
    std::uint8_t user = 0;
    std::string name;
    std::string extension;
    bool readOnly = false;
    std::vector<Extent> extents;
    std::string displayName() const;
    std::uint64_t size() const;
  };

  std::vector<File> readDirectory() const;
  const std::uint8_t* record(std::uint32_t block, std::uint32_t record) const;

  std::vector<std::uint8_t> sectors_;
  std::uint32_t blockCount_;
};

}  // namespace velbra::logic::filemanager
