#pragma once
// The media library's folder on the host. The file manager passes the root (a host path in
// UTF-8) and relative library paths ("/" between levels, no leading "/"); the storage checks
// that each path is well formed and lies under the root, then does the work. Full paths are
// host paths in UTF-8. Failures are shared::CoreError with "filemanager." codes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "contracts/filemanager/disk_file_system.hpp"

namespace velbra::contracts::filemanager {

struct StorageEntry {
  std::string path;  // relative library path
  bool directory = false;
  std::uint64_t size = 0;  // 0 for folders, links and when it cannot be read
  // 100-nanosecond ticks since 1601-01-01 UTC; 0 for folders, links and when unreadable.
  std::int64_t lastWriteTime = 0;

  bool operator==(const StorageEntry&) const = default;
};

// A host file or folder read into memory, or one collected from an image, to be written into
// an image.
struct DroppedItem {
  std::string name;
  bool directory = false;
  std::vector<std::uint8_t> content;  // empty for folders
  std::vector<DroppedItem> children;  // empty for files
  // Set on files copied out of an image whose file system keeps their type.
  std::optional<TypedFile> typed;
};

class FileManagerStorage {
 public:
  virtual ~FileManagerStorage() = default;

  virtual bool isDirectory(const std::string& fullPath) = 0;
  // Empty with available false when the root is no folder.
  virtual std::vector<StorageEntry> listFolder(const std::string& root, const std::string& folder,
                                               bool& available) = 0;
  // Nothing when the path is malformed, missing or no regular file.
  virtual std::optional<StorageEntry> stampOf(const std::string& root, const std::string& path) = 0;
  virtual std::vector<std::uint8_t> readImage(const std::string& root,
                                              const std::string& image) = 0;
  // In place; the file's length never changes.
  virtual void writeImage(const std::string& root, const std::string& image, std::uint64_t offset,
                          std::span<const std::uint8_t> bytes) = 0;
  // Under the first free name "base.ext", "base (2).ext", ...; returns its relative path.
  virtual std::string createImageFile(const std::string& root, const std::string& folder,
                                      const std::string& baseName, const std::string& extension,
                                      const std::vector<std::uint8_t>& bytes) = 0;
  virtual std::string resolve(const std::string& root, const std::string& path) = 0;
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // Whether fullPath is the item at path or lies below it; false for any bad path.
  virtual bool holdsPath(const std::string& root, const std::string& path,
                         const std::string& fullPath) = 0;

  virtual std::string rename(const std::string& root, const std::string& path,
                             const std::string& newName) = 0;
  virtual std::vector<std::string> move(const std::string& root,
                                        const std::vector<std::string>& paths,
                                        const std::string& target) = 0;
  virtual std::vector<std::string> copyItems(const std::string& root,
                                             const std::vector<std::string>& paths,
                                             const std::string& target) = 0;
  virtual std::string copyIn(const std::string& root, const std::string& hostPath,
                             const std::string& target) = 0;
  virtual void remove(const std::string& root, const std::vector<std::string>& paths) = 0;
  virtual std::string makeFolder(const std::string& root, const std::string& folder,
                                 const std::string& name) = 0;
  virtual DroppedItem readDropped(const std::string& hostPath) = 0;
};

}  // namespace velbra::contracts::filemanager
