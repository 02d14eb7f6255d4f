#pragma once
// Apple II floppy bitstream codec: image layouts, GCR track encoding and decoding (4-and-4
// address fields, 6-and-2 and 5-and-3 data fields), nibble images and WOZ images.
//
// A bitstream holds one bit per byte (0 or 1) in recording order, bit 7 of each disk byte
// first. Every function is a pure transformation; none raises: unreadable input gives an empty
// optional or simply fewer sectors.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velbra::logic::diskimage {

using Bitstream = std::vector<std::uint8_t>;

struct FloppyLayout {
  enum Kind : std::uint8_t { kSectorImage = 0, kNibbleImage = 1, kWozImage = 2 };

  std::int32_t tracks = 0;
  // 256-byte units per image track: 13, 14 or 16 for sector images, 26 for nibble images,
  // 0 for WOZ.
  std::int32_t sectorsPerTrack = 0;
  // For each sector position in an image track, the physical sector in its address field.
  std::array<std::uint8_t, 16> sectorMap{};
  std::uint8_t volume = 254;
  std::uint64_t trackBits = 0;
  std::uint64_t syncStart = 0;
  std::uint64_t syncAfterAddress = 0;
  std::uint64_t syncAfterData = 0;
  std::uint8_t kind = kSectorImage;
  std::uint8_t fiveAndThree = 0;   // 13-sector recording
  std::uint8_t pyramidFormat = 0;  // set only by pyramidLayout
  std::uint64_t dataOffset = 0;
  std::uint8_t writeProtected = 0;
};

struct DecodedSector {
  std::int32_t track = 0;       // from the address field
  std::int32_t sector = 0;      // physical sector from the address field
  std::int32_t imageIndex = 0;  // image position whose sectorMap entry is that sector
  std::array<std::uint8_t, 256> data{};
};

struct WozTrack {
  std::uint64_t byteOffset = 0;
  std::uint64_t bitCount = 0;
};

struct WozImage {
  std::array<std::int16_t, 160> trackMap{};  // per quarter track: index into tracks, or -1
  std::vector<WozTrack> tracks;
};

// Layout of an image for the Apple II machines (sector, nibble and WOZ images).
std::optional<FloppyLayout> appleLayout(std::span<const std::uint8_t> image);
// Layout of an image for the Pyramid PEC-9588 (143360-byte sector or 266240-byte nibble images).
std::optional<FloppyLayout> pyramidLayout(std::span<const std::uint8_t> image);

// Exactly layout.trackBits bits. sectors holds sectorsPerTrack x 256 bytes in image order;
// missing bytes count as zeros.
Bitstream encodeTrack(const FloppyLayout& layout, std::int32_t track,
                      std::span<const std::uint8_t> sectors);
std::vector<DecodedSector> decodeTrack(const FloppyLayout& layout,
                                       std::span<const std::uint8_t> bits);

std::vector<std::uint8_t> bitsToNibbles(std::span<const std::uint8_t> bits);
// Every 0xFF is taken as a self-sync byte and followed by two 0 bits.
Bitstream nibblesToBits(std::span<const std::uint8_t> nibbles);

std::optional<WozImage> readWoz(std::span<const std::uint8_t> file);
// The track's bits, packed most significant first in the file; bits beyond the file are dropped.
Bitstream wozTrackBits(std::span<const std::uint8_t> file, const WozTrack& track);

// The fixed layouts of the sector and nibble images.
FloppyLayout apple13SectorLayout();
FloppyLayout apple16SectorLayout(std::int32_t tracks, bool prodosOrder);
FloppyLayout pyramidSectorLayout();

}  // namespace velbra::logic::diskimage
