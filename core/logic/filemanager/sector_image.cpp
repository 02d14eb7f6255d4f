#include "logic/filemanager/sector_image.hpp"

#include <algorithm>
#include <cstring>

namespace velbra::logic::filemanager {

namespace {

std::uint32_t le16(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8);
}
std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}
std::uint32_t be32(std::span<const std::uint8_t> d, std::size_t at) {
  return (static_cast<std::uint32_t>(d[at]) << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) |
         d[at + 3];
}

const std::array<std::uint8_t, 16>& positionTable(ImageOrder order) {
  return order == ImageOrder::kDos ? kPhysicalToDosPosition : kPhysicalToProdosPosition;
}
const std::array<std::uint8_t, 16>& logicalTable(SectorNumbering numbering) {
  return numbering == SectorNumbering::kDos ? kDosLogicalToPhysical : kProdosLogicalToPhysical;
}

bool dosCatalogChain(std::span<const std::uint8_t> data, ImageOrder order) {
  const auto& positions = positionTable(order);
  for (int i = 1; i <= 15; ++i) {
    const std::size_t at =
        17 * kTrack16Bytes + positions[kDosLogicalToPhysical[i]] * kSectorBytes + 2;
    if (data[at] != i - 1) return false;
  }
  return true;
}

bool prodosDirectoryChain(std::span<const std::uint8_t> data, ImageOrder order) {
  static constexpr std::uint32_t kLinks[4][2] = {{0, 3}, {2, 4}, {3, 5}, {4, 0}};
  const auto& positions = positionTable(order);
  for (int block = 2; block <= 5; ++block) {
    const int firstHalf = 2 * (block % 8);
    const std::size_t at =
        (block / 8) * kTrack16Bytes + positions[kProdosLogicalToPhysical[firstHalf]] * kSectorBytes;
    if (le16(data, at) != kLinks[block - 2][0] || le16(data, at + 2) != kLinks[block - 2][1]) {
      return false;
    }
  }
  return true;
}

}  // namespace

SectorImageView unwrapSectorImage(std::span<const std::uint8_t> image) {
  SectorImageView view;
  const std::uint64_t size = image.size();
  view.length = size;

  // MacBinary II wrapper: 128-byte header in front of the data fork.
  if (size > 128 && image[0] == 0 && image[1] < 120 && image[2 + image[1]] == 0 &&
      image[122] == 0x81 && image[123] == 0x81) {
    view.offset = 128;
    const std::uint32_t fork = be32(image, 83);
    view.length = (fork != 0 && fork <= size - 128) ? fork : size - 128;
  }

  // 2IMG header at the current offset.
  if (view.length >= 64 && view.offset + 64 <= size) {
    const auto header = image.subspan(view.offset, 64);
    if (std::memcmp(header.data(), "2IMG", 4) == 0 && le16(header, 8) == 64 &&
        le16(header, 10) <= 1) {
      const std::uint32_t format = le32(header, 12);
      const std::uint32_t flags = le32(header, 16);
      const std::uint32_t blocks = le32(header, 20);
      std::uint64_t dataOffset = le32(header, 24);
      std::uint64_t dataLength = le32(header, 28);
      const std::uint64_t available = view.length;
      if (dataOffset < 64 || dataOffset > available) dataOffset = 64;
      bool valid = true;
      if (dataLength == 0) {
        if (format == 1) {
          dataLength = static_cast<std::uint64_t>(blocks) * 512;
        } else {
          valid = false;
        }
      }
      if (dataLength == 0 || dataLength > available - dataOffset) valid = false;
      std::int32_t container = 0;
      if (valid) {
        if (format == 0 && dataLength >= 143360) {
          container = SectorImageView::kDosOrder2img;
        } else if (format == 1 && dataLength >= 143360 && dataLength <= 163840) {
          container = SectorImageView::kProdosOrder2img;
        } else if (format == 2 && dataLength == 232960) {
          container = SectorImageView::kNibble2img;
        } else {
          valid = false;
        }
      }
      if (valid) {
        view.offset += dataOffset;
        view.length = dataLength;
        view.container = container;
        view.locked = (flags & 0x80000000u) != 0;
        if (format == 0 && (flags & 0x100u) != 0) view.volume = static_cast<std::uint8_t>(flags);
      }
    }
  }
  return view;
}

int sectorImageTracks(std::uint64_t length) {
  if (length > 163840) return 0;
  if (length % 4096 == 0 && length >= 147456) return static_cast<int>(length / 4096);
  if ((length > 143104 && length < 143365) || length == 143403 || length == 143488) {
    return static_cast<int>(length / 4096);
  }
  return 0;
}

int probeSectorOrder(std::span<const std::uint8_t> data) {
  if (data.size() < 73728) return 0;
  for (ImageOrder order : {ImageOrder::kDos, ImageOrder::kProdos}) {
    if (dosCatalogChain(data, order)) return order == ImageOrder::kDos ? 1 : 2;
    if (prodosDirectoryChain(data, order)) return order == ImageOrder::kDos ? 1 : 2;
  }
  return 0;
}

std::vector<std::uint8_t> readSectors(std::span<const std::uint8_t> image, std::uint64_t offset,
                                      ImageOrder order, SectorNumbering numbering, int tracks,
                                      int sectorsPerTrack) {
  const std::size_t total = static_cast<std::size_t>(std::max(tracks, 0)) *
                            static_cast<std::size_t>(std::max(sectorsPerTrack, 0)) * kSectorBytes;
  std::vector<std::uint8_t> out(total, 0);
  if (offset >= image.size()) return out;
  const auto data = image.subspan(offset);
  if (sectorsPerTrack != 16) {
    std::memcpy(out.data(), data.data(), std::min(total, data.size()));
    return out;
  }
  const auto& logical = logicalTable(numbering);
  const auto& positions = positionTable(order);
  for (int t = 0; t < tracks; ++t) {
    for (int j = 0; j < 16; ++j) {
      const std::size_t from = t * kTrack16Bytes + positions[logical[j]] * kSectorBytes;
      if (from + kSectorBytes > data.size()) continue;
      std::memcpy(out.data() + (t * 16 + j) * kSectorBytes, data.data() + from, kSectorBytes);
    }
  }
  return out;
}

void writeSectors(std::span<std::uint8_t> image, std::uint64_t offset, ImageOrder order,
                  SectorNumbering numbering, int tracks, int sectorsPerTrack,
                  std::span<const std::uint8_t> sectors) {
  if (offset >= image.size()) return;
  const auto data = image.subspan(offset);
  if (sectorsPerTrack != 16) {
    std::memcpy(data.data(), sectors.data(), std::min(sectors.size(), data.size()));
    return;
  }
  const auto& logical = logicalTable(numbering);
  const auto& positions = positionTable(order);
  for (int t = 0; t < tracks; ++t) {
    for (int j = 0; j < 16; ++j) {
      const std::size_t to = t * kTrack16Bytes + positions[logical[j]] * kSectorBytes;
      const std::size_t from = (t * 16 + j) * kSectorBytes;
      if (to + kSectorBytes > data.size() || from + kSectorBytes > sectors.size()) continue;
      std::memcpy(data.data() + to, sectors.data() + from, kSectorBytes);
    }
  }
}

}  // namespace velbra::logic::filemanager
