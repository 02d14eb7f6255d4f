// Track decoding of arbitrary disk bytes with every layout, and the nibble round trip. The first
// byte picks the layout and whether the rest is disk bytes or raw bits, so a run decodes once.

#include <algorithm>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "logic/diskimage/floppy_codec.hpp"

using namespace velbra::logic::diskimage;

// Two tracks' worth of disk bytes (a track holds about 6,400): longer inputs add nothing a
// decoder of one revolution can reach and only make each run slower.
constexpr std::size_t kMaxBytes = 2 * 6656;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const FloppyLayout layouts[] = {apple16SectorLayout(35, false), apple13SectorLayout(),
                                         pyramidSectorLayout()};
  const std::uint8_t pick = data[0];
  const FloppyLayout& layout = layouts[(pick & 0x7f) % 3];
  const std::span<const std::uint8_t> nibbles(data + 1, std::min(size - 1, kMaxBytes));
  Bitstream bits;
  if (pick & 0x80) {
    // Raw bits (one bit per input bit).
    for (std::uint8_t b : nibbles) {
      for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
    }
  } else {
    bits = nibblesToBits(nibbles);
    // Disk bytes with bit 7 set survive bits and back.
    std::vector<std::uint8_t> disk(nibbles.begin(), nibbles.end());
    for (auto& b : disk) b |= 0x80;
    if (bitsToNibbles(nibblesToBits(disk)) != disk) std::abort();
  }
  for (const DecodedSector& s : decodeTrack(layout, bits)) {
    if (s.sector < 0 || s.sector >= layout.sectorsPerTrack) std::abort();
  }
  return 0;
}
