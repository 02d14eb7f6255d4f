// Which layout an image file has, for the Apple II machines and for the Pyramid PEC-9588.

#include <algorithm>

#include "logic/diskimage/floppy_codec.hpp"
#include "logic/filemanager/sector_image.hpp"

namespace velbra::logic::diskimage {

namespace fm = velbra::logic::filemanager;
using contracts::filemanager::SectorImageView;

namespace {

constexpr std::uint64_t kThirteenSectorBytes = 116480;
constexpr std::uint64_t kNibble35Bytes = 232960;
constexpr std::uint64_t kNibble40Bytes = 266240;
constexpr std::uint64_t kPyramidBytes = 143360;
constexpr std::size_t kNibbleTrackBytes = 6656;

FloppyLayout nibbleLayout(std::int32_t tracks, std::uint64_t bits) {
  FloppyLayout layout;
  layout.tracks = tracks;
  layout.sectorsPerTrack = 26;
  layout.trackBits = bits;
  layout.kind = FloppyLayout::kNibbleImage;
  return layout;
}

std::size_t countMark(std::span<const std::uint8_t> bytes, std::uint8_t third) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
    if (bytes[i] == 0xD5 && bytes[i + 1] == 0xAA && bytes[i + 2] == third) ++count;
  }
  return count;
}

bool holdsDos33Vtoc(std::span<const std::uint8_t> data, int tracks) {
  const std::size_t at = 17 * fm::kTrack16Bytes;
  if (data.size() < at + fm::kSectorBytes) return false;
  return data[at + 1] == 17 && data[at + 0x27] == 122 && data[at + 0x34] == tracks &&
         data[at + 0x35] == 16;
}

}  // namespace

FloppyLayout apple13SectorLayout() {
  FloppyLayout layout;
  layout.tracks = 35;
  layout.sectorsPerTrack = 13;
  for (std::uint8_t i = 0; i < 13; ++i) layout.sectorMap[i] = i;
  layout.trackBits = 50000;
  layout.syncStart = 128;
  layout.syncAfterAddress = 5;
  layout.syncAfterData = 17;
  layout.fiveAndThree = 1;
  return layout;
}

FloppyLayout apple16SectorLayout(std::int32_t tracks, bool prodosOrder) {
  FloppyLayout layout;
  layout.tracks = tracks;
  layout.sectorsPerTrack = 16;
  layout.sectorMap = prodosOrder ? fm::kProdosLogicalToPhysical : fm::kDosLogicalToPhysical;
  layout.trackBits = 51200;
  layout.syncStart = 16;
  layout.syncAfterAddress = 6;
  layout.syncAfterData = 22;
  return layout;
}

FloppyLayout pyramidSectorLayout() {
  FloppyLayout layout;
  layout.tracks = 40;
  layout.sectorsPerTrack = 14;
  layout.sectorMap = {0, 11, 9, 7, 5, 3, 1, 12, 10, 8, 6, 4, 2, 13, 0, 0};
  layout.trackBits = 50000;
  layout.syncStart = 128;
  layout.syncAfterAddress = 6;
  layout.syncAfterData = 50;
  layout.pyramidFormat = 1;
  return layout;
}

std::optional<FloppyLayout> appleLayout(std::span<const std::uint8_t> image) {
  if (readWoz(image)) {
    FloppyLayout layout;
    layout.tracks = 40;
    layout.kind = FloppyLayout::kWozImage;
    return layout;
  }

  const SectorImageView view = fm::unwrapSectorImage(image);
  const auto data = image.subspan(view.offset, view.length);
  std::optional<FloppyLayout> layout;
  if (view.length == kThirteenSectorBytes) {
    layout = apple13SectorLayout();
  } else if (view.length == kNibble35Bytes) {
    // A nibble image of a 13-sector disk gets the longer track.
    const auto firstTrack = data.first(kNibbleTrackBytes);
    const bool thirteen = countMark(firstTrack, 0xB5) > countMark(firstTrack, 0x96);
    layout = nibbleLayout(35, thirteen ? 58000 : 51200);
  } else if (view.length == kNibble40Bytes) {
    layout = nibbleLayout(40, 51200);
  } else {
    const int tracks = fm::sectorImageTracks(view.length);
    if (tracks == 0) return std::nullopt;
    bool prodosOrder;
    if (view.container == SectorImageView::kDosOrder2img) {
      prodosOrder = false;
    } else if (view.container == SectorImageView::kProdosOrder2img) {
      prodosOrder = true;
    } else if (const int probed = fm::probeSectorOrder(data); probed != 0) {
      prodosOrder = probed == 2;
    } else {
      // Only an image without a DOS VTOC whose block 2 looks like a volume directory key
      // block is taken in ProDOS order.
      const bool volumeKeyBlock = data[1024] == 0 && data[1025] == 0 && (data[1028] >> 4) == 0xF;
      prodosOrder = !holdsDos33Vtoc(data, tracks) && volumeKeyBlock;
    }
    layout = apple16SectorLayout(tracks, prodosOrder);
  }
  layout->volume = view.volume;
  layout->dataOffset = view.offset;
  layout->writeProtected = view.locked ? 1 : 0;
  return layout;
}

std::optional<FloppyLayout> pyramidLayout(std::span<const std::uint8_t> image) {
  if (image.size() == kPyramidBytes) return pyramidSectorLayout();
  if (image.size() == kNibble40Bytes) {
    FloppyLayout layout = nibbleLayout(40, 50000);
    layout.pyramidFormat = 1;
    return layout;
  }
  return std::nullopt;
}

}  // namespace velbra::logic::diskimage
