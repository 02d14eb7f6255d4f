#pragma once
// Apple Pascal (UCSD p-System) volumes on 16-sector 5.25-inch images, read only.

#include <cstdint>
#include <span>
#include <vector>

#include "contracts/filemanager/apple_sector_image.hpp"
#include "logic/filemanager/read_only_file_system.hpp"

namespace velbra::logic::filemanager {

class PascalFileSystem final : public ReadOnlyFileSystem {
 public:
  PascalFileSystem(std::span<const std::uint8_t> image,
                   const contracts::filemanager::AppleFormatMatch& match);

  contracts::filemanager::DiskSpace space() override;
  std::vector<contracts::filemanager::EntryInfo> list(
      const contracts::filemanager::FolderPath& folder) override;
  contracts::filemanager::FileContent readFile(
      const contracts::filemanager::EntryPath& entry) override;

 private:
  struct Entry {
    std::uint32_t firstBlock = 0;
    std::uint32_t nextBlock = 0;
    std::uint8_t kind = 0;
    std::string name;
    std::uint32_t lastBlockBytes = 0;
    std::uint32_t date = 0;
    std::uint64_t size() const;
  };

  std::vector<Entry> readDirectory() const;

  std::vector<std::uint8_t> blocks_;
  std::uint32_t blockCount_;
};

}  // namespace velbra::logic::filemanager
