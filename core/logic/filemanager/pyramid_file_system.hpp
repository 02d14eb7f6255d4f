#pragma once
// Pyramid DOS, the 14-sector relative of Apple DOS 3.3 used by the Pyramid PEC-9588: 40 tracks
// of 14 sectors in a 143360-byte image, sectors in plain order. Read only; formatDisk lays out
// a blank disk.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "logic/filemanager/read_only_file_system.hpp"

namespace velbra::logic::filemanager {

class PyramidFileSystem final : public ReadOnlyFileSystem {
 public:
  // A file system only for a 143360-byte image whose VTOC looks like Pyramid DOS.
  static std::unique_ptr<PyramidFileSystem> open(std::span<const std::uint8_t> image);

  contracts::filemanager::DiskSpace space() override;
  std::vector<contracts::filemanager::EntryInfo> list(
      const contracts::filemanager::FolderPath& folder) override;
  contracts::filemanager::FileContent readFile(
      const contracts::filemanager::EntryPath& entry) override;

  // Writes an empty formatted disk into a 143360-byte image.
  static void formatDisk(std::span<std::uint8_t> image);

 private:
  explicit PyramidFileSystem(std::span<const std::uint8_t> image);

  std::vector<std::size_t> catalogEntries() const;
  const std::uint8_t* sector(int track, int sector) const;

  std::span<const std::uint8_t> image_;
};

}  // namespace velbra::logic::filemanager
