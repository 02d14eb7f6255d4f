#pragma once
// The bytes of the three data formats a drag out of the media library offers to other programs
// on Windows: the virtual-file list "FileGroupDescriptorW" (FILEGROUPDESCRIPTORW), one entry's
// "FileContents", the plain file list (CF_HDROP's DROPFILES block) and the private
// "VelbraDiskImageDrag" that marks a drag as the program's own. Here no other program takes them
// (drags stay inside the program), but the layouts are kept byte for byte, so that a drag source
// on a desktop that accepts them has them ready. All integers are little-endian; text is UTF-16.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velbra/shell/platform/drag_drop.hpp"

namespace velbra::win32::platform {

inline constexpr const char* kFileGroupDescriptorFormat = "FileGroupDescriptorW";
inline constexpr const char* kFileContentsFormat = "FileContents";
inline constexpr const char* kDiskImageDragFormat = "VelbraDiskImageDrag";

// Sizes of the Windows records.
inline constexpr std::size_t kFileDescriptorSize = 592;  // FILEDESCRIPTORW
inline constexpr std::size_t kDropFilesHeaderSize = 20;  // DROPFILES
inline constexpr std::size_t kFileNameUnits = 260;       // cFileName, terminator included

// FD_ATTRIBUTES | FD_FILESIZE | FD_UNICODE; FILE_ATTRIBUTE_DIRECTORY and _NORMAL.
inline constexpr std::uint32_t kFileDescriptorFlags = 0x4044;
inline constexpr std::uint32_t kFolderAttribute = 0x10;
inline constexpr std::uint32_t kFileAttribute = 0x80;

// 4 + 592 × n bytes: the count, then per entry its flags, attributes, size (high and low halves)
// and name with '\' between folders, cut to 259 units; every other field zero.
std::vector<std::uint8_t> fileGroupDescriptorBytes(const std::vector<DragEntry>& entries);

// The bytes of entry `index`; none for an index outside the list or a folder (DV_E_LINDEX).
std::optional<std::vector<std::uint8_t>> fileContentsBytes(const std::vector<DragEntry>& entries,
                                                           long index);

// 20 + 2 × (1 + Σ(length + 1)) bytes: pFiles = 20, pt = (0, 0), fNC = 0, fWide = 1, then each
// path in UTF-16 with its terminator and one more terminator at the end.
std::vector<std::uint8_t> dropFilesBytes(const std::vector<std::string>& paths);

// Exactly 8 bytes: the drag id.
std::vector<std::uint8_t> diskImageDragBytes(std::uint64_t dragId);
// The drag id of a dropped private block: its first 8 bytes; 0 when it is shorter.
std::uint64_t dragIdFromBytes(std::span<const std::uint8_t> bytes);

}  // namespace velbra::win32::platform
