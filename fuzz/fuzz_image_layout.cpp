// Image headers and layouts: WOZ chunks, 2IMG and MacBinary headers, sector-order probing.

#include <cstdlib>

#include "fuzz_support.hpp"
#include "logic/diskimage/floppy_codec.hpp"
#include "logic/filemanager/sector_image.hpp"

using namespace velbra::logic;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto view = filemanager::unwrapSectorImage(file);
  if (view.offset > size || view.length > size - view.offset) std::abort();
  filemanager::probeSectorOrder(file);
  diskimage::appleLayout(file);
  diskimage::pyramidLayout(file);
  if (const auto woz = diskimage::readWoz(file)) {
    for (std::int16_t index : woz->trackMap) {
      if (index < 0) continue;
      if (static_cast<std::size_t>(index) >= woz->tracks.size()) std::abort();
      const auto bits = diskimage::wozTrackBits(file, woz->tracks[index]);
      if (bits.size() != woz->tracks[index].bitCount) std::abort();
      diskimage::decodeTrack(diskimage::apple16SectorLayout(35, false), bits);
      break;
    }
  }
  return 0;
}
