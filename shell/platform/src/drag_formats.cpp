#include "velbra/shell/platform/drag_formats.hpp"

#include <algorithm>

#include "velbra/shell/platform/text.hpp"

namespace velbra::win32::platform {

namespace {

void dragPut32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void dragPut16(std::vector<std::uint8_t>& out, std::size_t at, char16_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Offsets inside FILEDESCRIPTORW: dwFlags, clsid, sizel, pointl, dwFileAttributes, three
// FILETIMEs, nFileSizeHigh, nFileSizeLow, cFileName.
constexpr std::size_t kFlagsAt = 0, kAttributesAt = 36, kSizeHighAt = 64, kSizeLowAt = 68,
                      kNameAt = 72;

}  // namespace

std::vector<std::uint8_t> fileGroupDescriptorBytes(const std::vector<DragEntry>& entries) {
  std::vector<std::uint8_t> out(4 + kFileDescriptorSize * entries.size(), 0);
  dragPut32(out, 0, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DragEntry& entry = entries[i];
    const std::size_t at = 4 + kFileDescriptorSize * i;
    const auto size = static_cast<std::uint64_t>(entry.bytes.size());
    dragPut32(out, at + kFlagsAt, kFileDescriptorFlags);
    dragPut32(out, at + kAttributesAt, entry.isFolder ? kFolderAttribute : kFileAttribute);
    dragPut32(out, at + kSizeHighAt, static_cast<std::uint32_t>(size >> 32));
    dragPut32(out, at + kSizeLowAt, static_cast<std::uint32_t>(size));
    std::u16string name = utf8ToWide(entry.name);
    std::replace(name.begin(), name.end(), u'/', u'\\');
    const std::size_t units = std::min(name.size(), kFileNameUnits - 1);
    for (std::size_t u = 0; u < units; ++u) dragPut16(out, at + kNameAt + 2 * u, name[u]);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> fileContentsBytes(const std::vector<DragEntry>& entries,
                                                           long index) {
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return std::nullopt;
  const DragEntry& entry = entries[static_cast<std::size_t>(index)];
  if (entry.isFolder) return std::nullopt;
  return entry.bytes;
}

std::vector<std::uint8_t> dropFilesBytes(const std::vector<std::string>& paths) {
  std::vector<std::u16string> wide;
  std::size_t units = 1;  // the final terminator
  for (const std::string& path : paths) {
    wide.push_back(utf8ToWide(path));
    units += wide.back().size() + 1;
  }
  std::vector<std::uint8_t> out(kDropFilesHeaderSize + 2 * units, 0);
  dragPut32(out, 0, static_cast<std::uint32_t>(kDropFilesHeaderSize));  // pFiles
  dragPut32(out, 16, 1);                                                // fWide
  std::size_t at = kDropFilesHeaderSize;
  for (const std::u16string& path : wide) {
    for (char16_t unit : path) dragPut16(out, at, unit), at += 2;
    at += 2;  // its terminator, already zero
  }
  return out;
}

std::vector<std::uint8_t> diskImageDragBytes(std::uint64_t dragId) {
  std::vector<std::uint8_t> out(8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(dragId >> (8 * i));
  return out;
}

std::uint64_t dragIdFromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return 0;
  std::uint64_t id = 0;
  for (int i = 7; i >= 0; --i) id = (id << 8) | bytes[i];
  return id;
}

}  // namespace velbra::win32::platform
