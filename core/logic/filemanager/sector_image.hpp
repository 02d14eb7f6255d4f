#pragma once
// Access to Apple 5.25-inch sector images: container headers, sector orders and sector copies.
//
// A DOS-order image (.do, .dsk) stores DOS logical sector s of track t at t*4096 + 256*s; a
// ProDOS-order image (.po) stores block b at 512*b. A 13-sector image stores its sectors in
// plain order, 3328 bytes a track.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "contracts/filemanager/apple_sector_image.hpp"

namespace velbra::logic::filemanager {

using contracts::filemanager::SectorImageView;

enum class ImageOrder { kDos, kProdos };
enum class SectorNumbering { kDos, kProdos };

inline constexpr std::array<std::uint8_t, 16> kDosLogicalToPhysical = {0,  13, 11, 9, 7, 5, 3, 1,
                                                                       14, 12, 10, 8, 6, 4, 2, 15};
inline constexpr std::array<std::uint8_t, 16> kProdosLogicalToPhysical = {
    0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};
inline constexpr std::array<std::uint8_t, 16> kPhysicalToDosPosition = {
    0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
inline constexpr std::array<std::uint8_t, 16> kPhysicalToProdosPosition = {
    0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

inline constexpr std::size_t kSectorBytes = 256;
inline constexpr std::size_t kTrack16Bytes = 16 * kSectorBytes;
inline constexpr std::size_t kTrack13Bytes = 13 * kSectorBytes;

// Skips a MacBinary II and/or a 2IMG header; an unrecognised header is left in place.
SectorImageView unwrapSectorImage(std::span<const std::uint8_t> image);

// Number of 16-sector tracks a data length holds, or 0 when it is no 16-sector image.
int sectorImageTracks(std::uint64_t length);

// 0 unknown, 1 DOS order, 2 ProDOS order, from the DOS catalog chain or the ProDOS directory.
int probeSectorOrder(std::span<const std::uint8_t> data);

// tracks x sectorsPerTrack x 256 bytes in the file system's logical order. Sectors the image
// does not hold read as zeros.
std::vector<std::uint8_t> readSectors(std::span<const std::uint8_t> image, std::uint64_t offset,
                                      ImageOrder order, SectorNumbering numbering, int tracks,
                                      int sectorsPerTrack);

// The inverse of readSectors: copies the buffer back into the image, bounded by its size.
void writeSectors(std::span<std::uint8_t> image, std::uint64_t offset, ImageOrder order,
                  SectorNumbering numbering, int tracks, int sectorsPerTrack,
                  std::span<const std::uint8_t> sectors);

}  // namespace velbra::logic::filemanager
