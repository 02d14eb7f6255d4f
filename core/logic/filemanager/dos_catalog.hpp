#pragma once
// Pieces shared by the Apple DOS and Pyramid DOS catalogs: names, file types, file lengths.

#include <cstdint>
#include <span>
#include <string>

namespace velbra::logic::filemanager::dos {

inline constexpr std::size_t kEntryBytes = 35;
inline constexpr std::size_t kEntriesPerSector = 7;
inline constexpr std::size_t kFirstEntryAt = 0x0B;
inline constexpr std::size_t kNameBytes = 30;
inline constexpr std::size_t kPairsPerList = 122;
inline constexpr std::size_t kFirstPairAt = 0x0C;
inline constexpr std::uint8_t kDeleted = 0xFF;
inline constexpr int kChainLimit = 1000;

// The 30 name bytes with bit 7 cleared, unprintable bytes as '?', trailing spaces removed.
std::string decodeName(std::span<const std::uint8_t> nameBytes);
// Type text shown for bits 0-6 of the type byte.
std::string typeText(std::uint8_t type);
// ".TXT", ".INT", ".BAS", ".BIN" or ".DAT".
const char* typeExtension(std::uint8_t type);
// The file's length from its type: text without trailing zeros, BASIC and binary from their
// length words; never more than the data holds.
std::size_t trimmedLength(std::uint8_t type, std::span<const std::uint8_t> data);

inline std::uint32_t le16(const std::uint8_t* p) {
  return p[0] | (p[1] << 8);
}

}  // namespace velbra::logic::filemanager::dos
