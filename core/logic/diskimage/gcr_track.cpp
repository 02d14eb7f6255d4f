// GCR track encoding and decoding, and the bit <-> nibble conversions.

#include <algorithm>

#include "logic/diskimage/floppy_codec.hpp"
#include "logic/diskimage/gcr_tables.hpp"

namespace velbra::logic::diskimage {

namespace {

constexpr std::uint8_t kAddressMark16 = 0x96;
constexpr std::uint8_t kAddressMark13 = 0xB5;
constexpr std::uint8_t kDataMark = 0xAD;
constexpr std::size_t kSixAndTwoValues = 342;
constexpr std::size_t kFiveAndThreeValues = 410;
constexpr std::size_t kFiveAndThreeGroups = 51;
constexpr std::size_t kDataPrologueWindow = 100;

class BitWriter {
 public:
  explicit BitWriter(std::size_t reserve) { bits_.reserve(reserve); }

  void nibble(std::uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) bits_.push_back((value >> bit) & 1);
  }
  void sync(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
      nibble(0xFF);
      bits_.push_back(0);
      bits_.push_back(0);
    }
  }
  void fourAndFour(std::uint8_t value) {
    nibble(static_cast<std::uint8_t>((value >> 1) | 0xAA));
    nibble(static_cast<std::uint8_t>(value | 0xAA));
  }
  Bitstream finish(std::uint64_t length) {
    // The gap after the last sector is self-sync pattern aligned to the start of the track.
    while (bits_.size() < length) bits_.push_back((bits_.size() % 10) < 8 ? 1 : 0);
    bits_.resize(length);
    return std::move(bits_);
  }

 private:
  Bitstream bits_;
};

constexpr std::uint8_t swapLowBits(std::uint8_t x) {
  return static_cast<std::uint8_t>(((x & 1) << 1) | ((x >> 1) & 1));
}

template <std::size_t N, std::size_t T>
void writeChained(BitWriter& out, const std::array<std::uint8_t, N>& values,
                  const std::array<std::uint8_t, T>& table) {
  std::uint8_t previous = 0;
  for (std::uint8_t v : values) {
    out.nibble(table[v ^ previous]);
    previous = v;
  }
  out.nibble(table[previous]);
}

void writeSixAndTwo(BitWriter& out, const std::uint8_t* b) {
  std::array<std::uint8_t, kSixAndTwoValues> values{};
  for (std::size_t m = 0; m < 86; ++m) {
    values[m] =
        static_cast<std::uint8_t>(swapLowBits(b[m] & 3) | (swapLowBits(b[m + 86] & 3) << 2) |
                                  (swapLowBits(b[(m + 172) % 256] & 3) << 4));
  }
  for (std::size_t i = 0; i < 256; ++i) values[86 + i] = b[i] >> 2;
  writeChained(out, values, kSixAndTwo);
}

void writeFiveAndThree(BitWriter& out, const std::uint8_t* b) {
  std::array<std::uint8_t, kFiveAndThreeValues> values{};
  std::size_t k = 0;
  values[k++] = b[255] & 7;
  for (std::size_t n = 0; n < kFiveAndThreeGroups; ++n) {
    const std::uint8_t* g = b + 5 * n;
    values[k++] = static_cast<std::uint8_t>(((g[2] & 7) << 2) | ((g[3] & 1) << 1) | (g[4] & 1));
  }
  for (std::size_t n = 0; n < kFiveAndThreeGroups; ++n) {
    const std::uint8_t* g = b + 5 * n;
    values[k++] =
        static_cast<std::uint8_t>(((g[1] & 7) << 2) | (((g[3] >> 1) & 1) << 1) | ((g[4] >> 1) & 1));
  }
  for (std::size_t n = 0; n < kFiveAndThreeGroups; ++n) {
    const std::uint8_t* g = b + 5 * n;
    values[k++] =
        static_cast<std::uint8_t>(((g[0] & 7) << 2) | (((g[3] >> 2) & 1) << 1) | ((g[4] >> 2) & 1));
  }
  for (std::size_t j = 0; j < 5; ++j) {
    for (std::size_t n = kFiveAndThreeGroups; n-- > 0;) values[k++] = b[5 * n + j] >> 3;
  }
  values[k++] = b[255] >> 3;
  writeChained(out, values, kFiveAndThree);
}

// Reads count chained values and the checksum nibble; false on an invalid nibble, a short
// track or a bad checksum.
template <std::size_t N>
bool readChained(std::span<const std::uint8_t> nibbles, std::size_t at,
                 const std::array<std::int8_t, 256>& inverse, std::array<std::uint8_t, N>& values) {
  if (at + N + 1 > nibbles.size()) return false;
  std::uint8_t previous = 0;
  for (std::size_t k = 0; k < N; ++k) {
    const std::int8_t x = inverse[nibbles[at + k]];
    if (x < 0) return false;
    previous = static_cast<std::uint8_t>(x ^ previous);
    values[k] = previous;
  }
  const std::int8_t checksum = inverse[nibbles[at + N]];
  return checksum >= 0 && static_cast<std::uint8_t>(checksum) == previous;
}

bool readSixAndTwo(std::span<const std::uint8_t> nibbles, std::size_t at, std::uint8_t* b) {
  std::array<std::uint8_t, kSixAndTwoValues> v{};
  if (!readChained(nibbles, at, kSixAndTwoInverse, v)) return false;
  for (std::size_t i = 0; i < 256; ++i) {
    std::uint8_t low;
    if (i < 86) {
      low = swapLowBits(v[i] & 3);
    } else if (i < 172) {
      low = swapLowBits((v[i - 86] >> 2) & 3);
    } else {
      low = swapLowBits((v[i - 172] >> 4) & 3);
    }
    b[i] = static_cast<std::uint8_t>((v[86 + i] << 2) | low);
  }
  return true;
}

bool readFiveAndThree(std::span<const std::uint8_t> nibbles, std::size_t at, std::uint8_t* b) {
  std::array<std::uint8_t, kFiveAndThreeValues> v{};
  if (!readChained(nibbles, at, kFiveAndThreeInverse, v)) return false;
  const std::uint8_t* t1 = v.data() + 1;
  const std::uint8_t* t2 = t1 + kFiveAndThreeGroups;
  const std::uint8_t* t3 = t2 + kFiveAndThreeGroups;
  const std::uint8_t* top = t3 + kFiveAndThreeGroups;
  for (std::size_t n = 0; n < kFiveAndThreeGroups; ++n) {
    std::uint8_t* g = b + 5 * n;
    std::uint8_t low[5];
    low[0] = (t3[n] >> 2) & 7;
    low[1] = (t2[n] >> 2) & 7;
    low[2] = (t1[n] >> 2) & 7;
    low[3] = static_cast<std::uint8_t>(((t1[n] >> 1) & 1) | (((t2[n] >> 1) & 1) << 1) |
                                       (((t3[n] >> 1) & 1) << 2));
    low[4] = static_cast<std::uint8_t>((t1[n] & 1) | ((t2[n] & 1) << 1) | ((t3[n] & 1) << 2));
    for (std::size_t j = 0; j < 5; ++j) {
      const std::uint8_t high = top[j * kFiveAndThreeGroups + (kFiveAndThreeGroups - 1 - n)];
      g[j] = static_cast<std::uint8_t>((high << 3) | low[j]);
    }
  }
  b[255] = static_cast<std::uint8_t>((top[5 * kFiveAndThreeGroups] << 3) | (v[0] & 7));
  return true;
}

void appendNibbles(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bits,
                   std::size_t count) {
  std::uint8_t shift = 0;
  const std::size_t n = bits.size();
  // Whole passes over the track rather than an index modulo the length for every bit.
  for (std::size_t done = 0; done < count; done += n) {
    const std::size_t pass = std::min(n, count - done);
    for (std::size_t i = 0; i < pass; ++i) {
      const std::uint8_t bit = bits[i] & 1;
      if (shift == 0 && bit == 0) continue;
      shift = static_cast<std::uint8_t>((shift << 1) | bit);
      if (shift & 0x80) {
        out.push_back(shift);
        shift = 0;
      }
    }
  }
}

}  // namespace

Bitstream encodeTrack(const FloppyLayout& layout, std::int32_t track,
                      std::span<const std::uint8_t> sectors) {
  const std::size_t count = static_cast<std::size_t>(std::clamp(layout.sectorsPerTrack, 0, 16));
  std::array<int, 16> positionOf{};
  positionOf.fill(-1);
  for (std::size_t i = 0; i < count; ++i) {
    if (layout.sectorMap[i] < 16) positionOf[layout.sectorMap[i]] = static_cast<int>(i);
  }

  BitWriter out(layout.trackBits + 64);
  out.sync(layout.syncStart);
  const std::uint8_t addressMark = layout.fiveAndThree ? kAddressMark13 : kAddressMark16;
  const auto trackByte = static_cast<std::uint8_t>(track);
  std::array<std::uint8_t, 256> data{};
  for (std::size_t s = 0; s < count; ++s) {
    const auto sector = static_cast<std::uint8_t>(s);
    out.nibble(0xD5);
    out.nibble(0xAA);
    out.nibble(addressMark);
    out.fourAndFour(layout.volume);
    out.fourAndFour(trackByte);
    out.fourAndFour(sector);
    out.fourAndFour(static_cast<std::uint8_t>(layout.volume ^ trackByte ^ sector));
    out.nibble(0xDE);
    out.nibble(0xAA);
    out.nibble(0xEB);
    out.sync(layout.syncAfterAddress);

    data.fill(0);
    if (positionOf[s] >= 0) {
      const std::size_t from = static_cast<std::size_t>(positionOf[s]) * 256;
      if (from < sectors.size()) {
        std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(from),
                    std::min<std::size_t>(256, sectors.size() - from), data.begin());
      }
    }
    out.nibble(0xD5);
    out.nibble(0xAA);
    out.nibble(kDataMark);
    if (layout.fiveAndThree) {
      writeFiveAndThree(out, data.data());
    } else {
      writeSixAndTwo(out, data.data());
    }
    out.nibble(0xDE);
    out.nibble(0xAA);
    out.nibble(0xEB);
    out.sync(layout.syncAfterData);
  }
  return out.finish(layout.trackBits);
}

std::vector<DecodedSector> decodeTrack(const FloppyLayout& layout,
                                       std::span<const std::uint8_t> bits) {
  std::vector<DecodedSector> result;
  if (bits.empty()) return result;

  // Two revolutions, so that a sector lying across the end of the track is read whole.
  std::vector<std::uint8_t> nibbles;
  nibbles.reserve(bits.size() / 4 + 8);
  appendNibbles(nibbles, bits, bits.size() * 2);

  const std::size_t count = static_cast<std::size_t>(std::clamp(layout.sectorsPerTrack, 0, 16));
  const std::uint8_t addressMark = layout.fiveAndThree ? kAddressMark13 : kAddressMark16;
  const std::size_t dataNibbles =
      layout.fiveAndThree ? kFiveAndThreeValues + 1 : kSixAndTwoValues + 1;
  const std::size_t n = nibbles.size();

  for (std::size_t i = 0; i + 11 <= n; ++i) {
    if (nibbles[i] != 0xD5 || nibbles[i + 1] != 0xAA || nibbles[i + 2] != addressMark) continue;
    std::uint8_t field[4];
    for (int k = 0; k < 4; ++k) {
      field[k] =
          static_cast<std::uint8_t>(((nibbles[i + 3 + 2 * k] << 1) | 1) & nibbles[i + 4 + 2 * k]);
    }
    const std::uint8_t volume = field[0], track = field[1], sector = field[2], checksum = field[3];
    if (checksum != (volume ^ track ^ sector) || sector >= count) continue;

    const std::size_t checksumEnd = i + 10;
    std::size_t dataStart = 0;
    for (std::size_t k = 1; k <= kDataPrologueWindow; ++k) {
      const std::size_t j = checksumEnd + k;
      if (j + 3 > n) break;
      if (nibbles[j] == 0xD5 && nibbles[j + 1] == 0xAA && nibbles[j + 2] == kDataMark) {
        dataStart = j + 3;
        break;
      }
    }
    if (dataStart == 0 || dataStart + dataNibbles > n) continue;

    DecodedSector decoded;
    const bool ok = layout.fiveAndThree ? readFiveAndThree(nibbles, dataStart, decoded.data.data())
                                        : readSixAndTwo(nibbles, dataStart, decoded.data.data());
    if (!ok) continue;
    decoded.track = track;
    decoded.sector = sector;
    for (std::size_t p = 0; p < count; ++p) {
      if (layout.sectorMap[p] == sector) {
        decoded.imageIndex = static_cast<std::int32_t>(p);
        break;
      }
    }
    auto same = std::find_if(result.begin(), result.end(),
                             [&](const DecodedSector& s) { return s.sector == decoded.sector; });
    if (same != result.end()) {
      *same = decoded;
    } else {
      result.push_back(decoded);
    }
  }
  return result;
}

std::vector<std::uint8_t> bitsToNibbles(std::span<const std::uint8_t> bits) {
  std::vector<std::uint8_t> out;
  out.reserve(bits.size() / 8 + 1);
  if (!bits.empty()) appendNibbles(out, bits, bits.size());
  return out;
}

Bitstream nibblesToBits(std::span<const std::uint8_t> nibbles) {
  std::size_t syncBytes = 0;
  for (std::uint8_t v : nibbles) syncBytes += v == 0xFF ? 1 : 0;
  Bitstream bits(nibbles.size() * 8 + syncBytes * 2);
  std::size_t at = 0;
  for (std::uint8_t v : nibbles) {
    for (int bit = 7; bit >= 0; --bit) bits[at++] = (v >> bit) & 1;
    if (v == 0xFF) at += 2;  // the two 0 bits of a self-sync byte
  }
  return bits;
}

}  // namespace velbra::logic::diskimage
