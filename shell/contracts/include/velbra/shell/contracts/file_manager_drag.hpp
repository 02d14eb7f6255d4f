#pragma once
// Drags that the media library starts: entries read out of a disk image, or image files on disk.

#include <cstdint>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

struct DiskExportItem {
  std::string path;  // inside the export, components joined with "/"
  bool directory = false;
  std::vector<std::uint8_t> content;  // empty for a folder
};

// Both return when the drag has ended. dragId tells the program's own drop target its own drags.
class FileManagerDragHost {
 public:
  virtual ~FileManagerDragHost() = default;
  virtual void dragEntries(const std::vector<DiskExportItem>& items, std::uint64_t dragId) = 0;
  virtual void dragFiles(const std::vector<std::string>& paths, std::uint64_t dragId) = 0;
};

}  // namespace velbra::win32::contracts
