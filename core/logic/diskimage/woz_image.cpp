// WOZ 1 and WOZ 2 images: chunk walk, track records and track bits.

#include <algorithm>
#include <cstring>

#include "logic/diskimage/floppy_codec.hpp"

namespace velbra::logic::diskimage {

namespace {

constexpr std::size_t kWoz1RecordBytes = 6656;
constexpr std::size_t kWoz1BitCountAt = 6648;
constexpr std::uint64_t kWoz1MaxBits = 53168;
constexpr std::size_t kMaxTrackRecords = 160;

std::uint32_t le16(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8);
}
std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

struct Chunk {
  bool found = false;
  std::size_t offset = 0;
  std::size_t size = 0;
};

}  // namespace

std::optional<WozImage> readWoz(std::span<const std::uint8_t> file) {
  static constexpr std::uint8_t kTail[4] = {0xFF, 0x0A, 0x0D, 0x0A};
  if (file.size() < 20) return std::nullopt;
  if (std::memcmp(file.data(), "WOZ", 3) != 0 || (file[3] != '1' && file[3] != '2') ||
      std::memcmp(file.data() + 4, kTail, 4) != 0) {
    return std::nullopt;
  }
  const int version = file[3] - '0';

  Chunk info, tmap, trks;
  std::size_t at = 12;
  while (file.size() - at >= 8) {
    const std::uint32_t size = le32(file, at + 4);
    if (size > file.size() - at - 8) break;
    Chunk chunk{true, at + 8, size};
    if (std::memcmp(file.data() + at, "INFO", 4) == 0) info = chunk;
    if (std::memcmp(file.data() + at, "TMAP", 4) == 0) tmap = chunk;
    if (std::memcmp(file.data() + at, "TRKS", 4) == 0) trks = chunk;
    at += 8 + static_cast<std::size_t>(size);
  }
  if (!info.found || !tmap.found || !trks.found) return std::nullopt;
  if (info.size <= 1 || file[info.offset + 1] != 1 || tmap.size < 160) return std::nullopt;

  WozImage image;
  if (version == 2) {
    const std::size_t count = std::min<std::size_t>(trks.size / 8, kMaxTrackRecords);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = trks.offset + 8 * i;
      const std::uint32_t startBlock = le16(file, entry);
      WozTrack track{static_cast<std::uint64_t>(startBlock) * 512, le32(file, entry + 4)};
      if (startBlock == 0) track.bitCount = 0;
      image.tracks.push_back(track);
    }
  } else {
    const std::size_t count = std::min<std::size_t>(trks.size / kWoz1RecordBytes, kMaxTrackRecords);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t record = trks.offset + kWoz1RecordBytes * i;
      WozTrack track{record,
                     std::min<std::uint64_t>(le16(file, record + kWoz1BitCountAt), kWoz1MaxBits)};
      image.tracks.push_back(track);
    }
  }
  for (WozTrack& track : image.tracks) {
    const std::uint64_t bytes = (track.bitCount + 7) / 8;
    if (track.bitCount == 0 || track.byteOffset > file.size() ||
        bytes > file.size() - track.byteOffset) {
      track.bitCount = 0;
    }
  }
  for (std::size_t q = 0; q < 160; ++q) {
    const std::uint8_t index = file[tmap.offset + q];
    const bool usable =
        index != 0xFF && index < image.tracks.size() && image.tracks[index].bitCount != 0;
    image.trackMap[q] = usable ? static_cast<std::int16_t>(index) : std::int16_t{-1};
  }
  return image;
}

Bitstream wozTrackBits(std::span<const std::uint8_t> file, const WozTrack& track) {
  Bitstream bits;
  if (track.byteOffset >= file.size()) return bits;
  const std::uint64_t available = (file.size() - track.byteOffset) * 8;
  const std::uint64_t count = std::min(track.bitCount, available);
  bits.resize(count);
  const std::uint8_t* data = file.data() + track.byteOffset;
  for (std::uint64_t i = 0; i < count; ++i) bits[i] = (data[i / 8] >> (7 - i % 8)) & 1;
  return bits;
}

}  // namespace velbra::logic::diskimage
