#pragma once
// The media manager's access to floppy image files: whole reads, and saves of the whole image
// or of one changed byte range, each replacing the file only once the new bytes are complete.
// Paths are UTF-8 text; failures are CoreErrors with "media." codes naming the path.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velbra::contracts::media {

// Images larger than this are not floppy images.
inline constexpr std::uint64_t kMaxFloppyImageBytes = 16u * 1024u * 1024u;

// What tells one version of a file from the next without reading it.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

class FloppyImageStore {
 public:
  virtual ~FloppyImageStore() = default;
  virtual std::vector<std::uint8_t> load(const std::string& path) = 0;
  virtual void save(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
  // Never grows the file: the range must lie inside it.
  virtual void writeBack(const std::string& path, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes) = 0;
  // Unset when the file cannot be examined.
  virtual std::optional<FileStamp> stamp(const std::string& path) = 0;
};

}  // namespace velbra::contracts::media
