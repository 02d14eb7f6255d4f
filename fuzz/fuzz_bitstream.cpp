// Track decoding of arbitrary disk bytes with every layout, and the nibble round trip.

#include <algorithm>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "logic/diskimage/floppy_codec.hpp"

using namespace velbra::logic::diskimage;

// Two tracks' worth of disk bytes (a track holds about 6,400): longer inputs add nothing a
// decoder of one revolution can reach and only make each run slower.
constexpr std::size_t kMaxBytes = 2 * 6656;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> nibbles(data, std::min(size, kMaxBytes));
  const Bitstream bits = nibblesToBits(nibbles);
  for (const FloppyLayout& layout :
       {apple16SectorLayout(35, false), apple13SectorLayout(), pyramidSectorLayout()}) {
    for (const DecodedSector& s : decodeTrack(layout, bits)) {
      if (s.sector < 0 || s.sector >= layout.sectorsPerTrack) std::abort();
    }
  }
  // Disk bytes with bit 7 set survive bits and back.
  std::vector<std::uint8_t> disk(nibbles.begin(), nibbles.end());
  for (auto& b : disk) b |= 0x80;
  if (bitsToNibbles(nibblesToBits(disk)) != disk) std::abort();
  // Raw bits as well (one bit per input bit).
  Bitstream raw;
  for (std::uint8_t b : nibbles) {
    for (int i = 7; i >= 0; --i) raw.push_back((b >> i) & 1);
  }
  decodeTrack(apple16SectorLayout(35, false), raw);
  return 0;
}
