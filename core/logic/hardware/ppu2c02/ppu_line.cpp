// The whole-line renderer: the rest of a visible line from a tile's first dot to dot 256 in
// one pass, its tiles read straight from the pages where nothing needs to hear the fetches,
// ending as the dots one by one (ppu_dots.cpp) would.
#include "logic/hardware/ppu2c02/ppu_render_inline.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velbra::logic::hardware {

using namespace ppu_render;

namespace {

// What a line's tiles share: where in the nametable and attribute pages its row lies, the
// fine Y, and the pattern table's pages.
struct TileRow {
  std::uint32_t nameRow;
  std::uint32_t attributeRow;
  std::uint32_t attributeShiftY;
  std::uint32_t fineY;
  const std::uint8_t* const* patterns;
};

// Tiles at coarse X x..end-1 of one nametable, read from the pages, as eight palette entries
// each from out on. Kept out of line: the dot loop it would join leaves it few registers.
template <bool kOneRun>
[[gnu::noinline]] std::uint8_t* drawTiles(std::uint8_t* out, const TileRow& line,
                                          const std::uint8_t* names, const std::uint8_t* attributes,
                                          std::uint32_t x, std::uint32_t end) {
  if (x == end) return out;
  const std::uint32_t nameRow = line.nameRow;
  const std::uint32_t attributeRow = line.attributeRow;
  const std::uint32_t attributeShiftY = line.attributeShiftY;
  const std::uint8_t* const* patterns = line.patterns;
  const std::uint8_t* patternRows = patterns[0] + line.fineY;
  const std::uint32_t fineY = line.fineY;
  // Two tiles from an even coarse X share their attribute bits.
  auto shadeAt = [&](std::uint32_t at) {
    const std::uint32_t bits = attributes[attributeRow | at >> 2];
    return ((bits >> (attributeShiftY | (at & 2))) & 3) * 0x0404040404040404ull;
  };
  auto draw = [&](std::uint32_t at, std::uint64_t shade) {
    const std::uint32_t name = names[nameRow | at];
    const std::uint8_t* rowBytes =
        kOneRun ? patternRows + (name << 4) : patterns[name >> 4] + ((name & 15) << 4 | fineY);
    const std::uint64_t pixels = kByteSpread[rowBytes[0]] | kByteSpread[rowBytes[8]] << 1 | shade;
    std::memcpy(out, &pixels, sizeof pixels);
    out += 8;
  };
  // An odd first tile alone, then two at a time with one attribute look-up.
  if ((x & 1) != 0) {
    draw(x, shadeAt(x));
    ++x;
  }
  for (; x + 2 <= end; x += 2) {
    const std::uint64_t shade = shadeAt(x);
    draw(x, shade);
    draw(x + 1, shade);
  }
  if (x < end) draw(x, shadeAt(x));
  return out;
}

// drawTiles stopping before the first tile `heard` marks, whose fetches the cartridge must
// hear: where it stopped (end when at none).
template <bool kOneRun>
[[gnu::noinline]] std::uint32_t drawQuietTiles(std::uint8_t*& out, const TileRow& line,
                                               const std::uint8_t* names,
                                               const std::uint8_t* attributes, std::uint32_t x,
                                               std::uint32_t end, const std::uint8_t* heard) {
  const std::uint32_t nameRow = line.nameRow;
  const std::uint32_t attributeRow = line.attributeRow;
  const std::uint32_t attributeShiftY = line.attributeShiftY;
  const std::uint8_t* const* patterns = line.patterns;
  const std::uint8_t* patternRows = patterns[0] + line.fineY;
  const std::uint32_t fineY = line.fineY;
  std::uint8_t* o = out;
  // Two tiles from an even coarse X share their attribute bits.
  auto shadeAt = [&](std::uint32_t at) {
    const std::uint32_t bits = attributes[attributeRow | at >> 2];
    return ((bits >> (attributeShiftY | (at & 2))) & 3) * 0x0404040404040404ull;
  };
  if (x < end) {
    std::uint64_t shade = shadeAt(x);
    for (;;) {
      const std::uint32_t name = names[nameRow | x];
      if (heard[name] != 0) break;
      const std::uint8_t* rowBytes =
          kOneRun ? patternRows + (name << 4) : patterns[name >> 4] + ((name & 15) << 4 | fineY);
      const std::uint64_t pixels = kByteSpread[rowBytes[0]] | kByteSpread[rowBytes[8]] << 1 | shade;
      std::memcpy(o, &pixels, sizeof pixels);
      o += 8;
      if (++x == end) break;
      if ((x & 1) == 0) shade = shadeAt(x);
    }
  }
  out = o;
  return x;
}

}  // namespace

namespace ppu_render {

#if defined(__x86_64__)
bool wideColoursAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

// Each of a colour's four bytes is looked up by entry with one byte shuffle (the 16 background
// colours fit one), and the four bytes are interleaved back into pixels.
[[gnu::target("avx2")]] [[gnu::noinline]] int colourEntriesWide(std::uint32_t* row,
                                                                const std::uint8_t* entries,
                                                                const std::uint32_t* colours,
                                                                int from, int to) {
  if (to - from < 32) return from;
  // Byte k of colour e to byte e of plane k, in both lanes.
  const __m128i byPlane = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m128i t[4];
  for (int i = 0; i < 4; ++i) {
    t[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + 4 * i)),
                            byPlane);
  }
  const __m128i u0 = _mm_unpacklo_epi32(t[0], t[1]);
  const __m128i u1 = _mm_unpacklo_epi32(t[2], t[3]);
  const __m128i u2 = _mm_unpackhi_epi32(t[0], t[1]);
  const __m128i u3 = _mm_unpackhi_epi32(t[2], t[3]);
  const __m256i plane0 = _mm256_broadcastsi128_si256(_mm_unpacklo_epi64(u0, u1));
  const __m256i plane1 = _mm256_broadcastsi128_si256(_mm_unpackhi_epi64(u0, u1));
  const __m256i plane2 = _mm256_broadcastsi128_si256(_mm_unpacklo_epi64(u2, u3));
  const __m256i plane3 = _mm256_broadcastsi128_si256(_mm_unpackhi_epi64(u2, u3));
  // The last step is the 32 pixels ending at to - 1, some of them again.
  for (int x = from;; x = std::min(x + 32, to - 32)) {
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entries + x));
    const __m256i b0 = _mm256_shuffle_epi8(plane0, e);
    const __m256i b1 = _mm256_shuffle_epi8(plane1, e);
    const __m256i b2 = _mm256_shuffle_epi8(plane2, e);
    const __m256i b3 = _mm256_shuffle_epi8(plane3, e);
    // Per lane: pixels 0-7 and 8-15 of the lane's sixteen as 16-bit halves.
    const __m256i low01 = _mm256_unpacklo_epi8(b0, b1);
    const __m256i high01 = _mm256_unpackhi_epi8(b0, b1);
    const __m256i low23 = _mm256_unpacklo_epi8(b2, b3);
    const __m256i high23 = _mm256_unpackhi_epi8(b2, b3);
    // Pixels 0-3, 4-7, 8-11, 12-15 of each lane.
    const __m256i q0 = _mm256_unpacklo_epi16(low01, low23);
    const __m256i q1 = _mm256_unpackhi_epi16(low01, low23);
    const __m256i q2 = _mm256_unpacklo_epi16(high01, high23);
    const __m256i q3 = _mm256_unpackhi_epi16(high01, high23);
    auto* o = reinterpret_cast<__m256i*>(row + x);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(q0, q1, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
    _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
    if (x == to - 32) return to;
  }
}
#else
bool wideColoursAvailable() {
  return false;
}

int colourEntriesWide(std::uint32_t* /*row*/, const std::uint8_t* /*entries*/,
                      const std::uint32_t* /*colours*/, int from, int /*to*/) {
  return from;
}
#endif

void colourEntries(std::uint32_t* row, const std::uint8_t* entries, const std::uint32_t* colours,
                   const std::uint64_t* pairs, int from, int to) {
#if defined(__x86_64__)
  if (wideColoursAvailable()) from = colourEntriesWide(row, entries, colours, from, to);
#endif
  if (from < to) colourEntriesByPairs(row, entries, colours, pairs, from, to);
}

[[gnu::noinline]] void colourEntriesByPairs(std::uint32_t* row, const std::uint8_t* entries,
                                            const std::uint32_t* colours,
                                            const std::uint64_t* pairs, int from, int to) {
  for (int group = from; group < to; group += 8) {
    const std::uint8_t* e = entries + group;
    std::uint32_t* o = row + group;
    // Eight equal entries (a blank tile, a plain stretch of sky) are one colour.
    std::uint64_t same;
    std::memcpy(&same, e, sizeof same);
    if (same == (same & 0xFF) * 0x0101010101010101ull) {
      std::fill_n(o, 8, colours[same & 0xFF]);
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) {
      // Byte k becomes entry k | entry k + 1 << 4: the even bytes index the pairs.
      const std::uint64_t both = same | same >> 4;
      std::memcpy(o, &pairs[both & 0xFF], 8);
      std::memcpy(o + 2, &pairs[both >> 16 & 0xFF], 8);
      std::memcpy(o + 4, &pairs[both >> 32 & 0xFF], 8);
      std::memcpy(o + 6, &pairs[both >> 48 & 0xFF], 8);
    } else {
      for (int k = 0; k < 8; ++k) o[k] = colours[e[k]];
    }
  }
}

}  // namespace ppu_render

// Dots dot_..last of a visible line with rendering on, dot_ a tile's first dot and last a
// tile's last (up to 256), eight tiles or more, unless a probe is on the bus (false, having
// done nothing). Each tile's four fetches, made in the dots'
// order, become its eight palette entries in a line of them; then one pass merges the sprite
// line and turns entries into colours. Shifters, latches and v end as the dots leave them.
// When every page the line reads is shown and nothing needs to hear of the fetches, they are
// read straight from the pages.
bool Ppu2c02::renderLine(int last) {
  if (bus_.probe() != nullptr) return false;
  const StandardCartridgeSlot::PpuPages* direct = directPages();
  const std::uint16_t patternBase = (control_ & 0x10) != 0 ? 0x1000 : 0;
  const int first = dot_;
  const int tiles = (last + 1 - first) >> 3;
  const std::uint32_t v = v_;
  const std::uint32_t coarseX = v & 0x1F;
  const std::uint8_t* const* patterns = nullptr;
  bool contiguous = true;
  const std::uint8_t* names[2] = {};
  const std::uint8_t* attributes[2] = {};
  if (direct != nullptr) {
    const StandardCartridgeSlot::PpuPages& pages = *direct;
    patterns = pages.data() + (patternBase >> 8);
    const std::uint32_t page = (v >> 8) & 0x0F;
    names[0] = pages[0x20 | page];
    names[1] = pages[0x20 | (page ^ 4)];
    attributes[0] = pages[0x23 | (page & 0x0C)];
    attributes[1] = pages[0x23 | ((page ^ 4) & 0x0C)];
    bool shown = names[0] != nullptr && attributes[0] != nullptr &&
                 (coarseX + tiles <= 32 || (names[1] != nullptr && attributes[1] != nullptr));
    // Pattern pages in one run of memory (a bank of 4 KB or more) need no lookup per tile.
    contiguous = fetchSlot_->patternRun(patternBase) != nullptr;
    shown &= fetchSlot_->patternTableShown(patternBase);
    if (!shown) direct = nullptr;
  }
  // A line where the cartridge must hear a fetch goes through fetch() for the tiles that
  // hold one and the tile after each (whose first fetch is the address after the one heard),
  // and reads runs of the other tiles from the pages as they stand then: a bank the cartridge
  // switches on a fetch it hears shows from the next run on. A run stops at the first tile
  // whose pattern fetches the cartridge hears (the slot's table of tiles); where a nametable
  // or attribute page holds an address it hears, every tile goes on its own.
  const StandardCartridgeSlot::PpuPages* watchedPages = nullptr;
  const std::uint8_t* heardTiles = nullptr;  // null: no runs
  if (direct != nullptr && directWatch_ != nullptr) {
    const contracts::hardware::PpuAddressSet& watch = *directWatch_;
    const std::uint32_t page = (v >> 8) & 0x0F;
    const bool tablesWatched = watch.pageHolds(0x20 | page) || watch.pageHolds(0x20 | (page ^ 4)) ||
                               watch.pageHolds(0x23 | (page & 0x0C)) ||
                               watch.pageHolds(0x23 | ((page ^ 4) & 0x0C));
    watchedPages = direct;
    if (!tablesWatched) heardTiles = fetchSlot_->watchedTiles(patternBase, (v >> 12) & 7);
    // The first run from the pages as the line found them, unless the first fetch is the one
    // after an address the cartridge heard.
    if (heardTiles == nullptr ||
        fetchSlot_->mustReport(static_cast<std::uint16_t>(0x2000 | (v & 0x0FFF)))) {
      direct = nullptr;
    }
  }

  // The stream of tile rows the pixels come from: the shifters' two bytes as this dot's
  // reload leaves them, then each tile fetched.
  std::uint32_t patternLow = patternShiftLow_;
  std::uint32_t patternHigh = patternShiftHigh_;
  std::uint32_t attributeLow = attributeShiftLow_;
  std::uint32_t attributeHigh = attributeShiftHigh_;
  if (first >= 2) {
    patternLow <<= 1;
    patternHigh <<= 1;
    attributeLow <<= 1;
    attributeHigh <<= 1;
  }
  patternLow = (patternLow & 0xFF00) | patternLowLatch_;
  patternHigh = (patternHigh & 0xFF00) | patternHighLatch_;
  attributeLow = (attributeLow & 0xFF00) | ((attributeLatch_ & 1) != 0 ? 0xFF : 0);
  attributeHigh = (attributeHigh & 0xFF00) | ((attributeLatch_ & 2) != 0 ? 0xFF : 0);
  // Per entry: pattern low, pattern high and the two attribute bytes.
  const std::uint32_t shifted[2] = {(patternLow >> 8 & 0xFF) | (patternHigh & 0xFF00) |
                                        (attributeLow & 0xFF00) << 8 |
                                        (attributeHigh & 0xFF00) << 16,
                                    (patternLow & 0xFF) | (patternHigh & 0xFF) << 8 |
                                        (attributeLow & 0xFF) << 16 | (attributeHigh & 0xFF) << 24};

  // Entry of pixel x at entries[8 + x]: the stream starts fine X pixels left of this dot's.
  const int x0 = first - 1;
  alignas(8) std::array<std::uint8_t, 8 + kWidth + 24> entries;
  std::uint8_t* out = entries.data() + 8 + x0 - fineX_;
  for (const std::uint32_t word : shifted) {
    const std::uint64_t pixels = kByteSpread[word & 0xFF] | kByteSpread[word >> 8 & 0xFF] << 1 |
                                 kByteSpread[word >> 16 & 0xFF] << 2 | kByteSpread[word >> 24] << 3;
    std::memcpy(out, &pixels, sizeof pixels);
    out += 8;
  }
  const std::uint32_t fineY = (v >> 12) & 7;
  const std::uint32_t nameRow = v & 0xE0;
  const std::uint32_t attributeRow = 0xC0 | ((v >> 4) & 0x38);
  const std::uint32_t attributeShiftY = (v & 0x40) >> 4;
  // Up to coarse X 31 the tiles come from v's nametable, then from its neighbour.
  const auto firstTable =
      static_cast<std::uint32_t>(std::min(tiles, static_cast<int>(32 - coarseX)));
  const auto secondTable = static_cast<std::uint32_t>(tiles) - firstTable;
  constexpr std::uint64_t kEveryPixel = 0x0404040404040404ull;
  // Per tile: nametable byte, attribute bits, pattern low, pattern high.
  struct Tile {
    std::uint32_t name, attribute, low, high;
  };
  std::array<Tile, 32> fetched;
  auto rowOf = [&](std::uint32_t name) {
    return contiguous ? patterns[0] + fineY + (name << 4)
                      : patterns[name >> 4] + ((name & 15) << 4 | fineY);
  };
  // The pages hold still through the line: any tile can be read again.
  auto tileAt = [&](int t) -> Tile {
    if (direct == nullptr) return fetched[t];
    const std::uint32_t at = coarseX + static_cast<std::uint32_t>(t);
    const std::uint32_t x = at & 31;
    const std::uint32_t table = at >> 5;
    const std::uint32_t name = names[table][nameRow | x];
    const std::uint8_t* rowBytes = rowOf(name);
    const std::uint32_t bits = attributes[table][attributeRow | x >> 2];
    return {name, (bits >> (attributeShiftY | (x & 2))) & 3, rowBytes[0], rowBytes[8]};
  };
  // Tiles before this one are drawn.
  std::uint32_t drawn = 0;
  if (direct != nullptr && heardTiles != nullptr) {
    // Up to the first tile the cartridge must hear, if any; from there on tile by tile, with
    // the tiles drawn so far that the latches and shifters are made from kept as they were.
    const TileRow line{nameRow, attributeRow, attributeShiftY, fineY, patterns};
    auto run = [&](const std::uint8_t* runNames, const std::uint8_t* runAttributes, std::uint32_t x,
                   std::uint32_t end) {
      return (contiguous
                  ? drawQuietTiles<true>(out, line, runNames, runAttributes, x, end, heardTiles)
                  : drawQuietTiles<false>(out, line, runNames, runAttributes, x, end, heardTiles)) -
             x;
    };
    drawn = run(names[0], attributes[0], coarseX, coarseX + firstTable);
    if (drawn == firstTable) drawn += run(names[1], attributes[1], 0, secondTable);
    if (drawn < static_cast<std::uint32_t>(tiles)) {
      for (std::uint32_t t = std::max(drawn, 3u) - 3; t < drawn; ++t) {
        fetched[t] = tileAt(static_cast<int>(t));
      }
      direct = nullptr;
    }
  } else if (direct != nullptr) {
    if (directA12_ != nullptr) {
      observeTileFetches(static_cast<std::uint32_t>(tiles), patternBase);
    }
    const TileRow line{nameRow, attributeRow, attributeShiftY, fineY, patterns};
    if (contiguous) {
      out = drawTiles<true>(out, line, names[0], attributes[0], coarseX, coarseX + firstTable);
      out = drawTiles<true>(out, line, names[1], attributes[1], 0, secondTable);
    } else {
      out = drawTiles<false>(out, line, names[0], attributes[0], coarseX, coarseX + firstTable);
      out = drawTiles<false>(out, line, names[1], attributes[1], 0, secondTable);
    }
  }
  if (direct == nullptr) {
    // Through fetch(): the cartridge hears each address, and a bank it switches in answers
    // the next.
    Tile* tile = fetched.data() + drawn;
    // A tile none of whose fetches the cartridge must hear, read from the pages; false when
    // it must hear one or a page is not shown.
    auto quietTile = [&](std::uint32_t table, std::uint32_t x) {
      if (watchedPages == nullptr) return false;
      const StandardCartridgeSlot::PpuPages& pages = *watchedPages;
      const auto nameAddress = static_cast<std::uint16_t>(0x2000 | table | (v & 0x03E0) | x);
      const auto attributeAddress =
          static_cast<std::uint16_t>(0x2300 | table | attributeRow | x >> 2);
      const std::uint8_t* namePage = pages[nameAddress >> 8];
      const std::uint8_t* attributePage = pages[attributeAddress >> 8];
      if (namePage == nullptr || attributePage == nullptr || fetchSlot_->mustReport(nameAddress) ||
          directWatch_->contains(attributeAddress)) {
        return false;
      }
      const std::uint32_t name = namePage[nameAddress & 0xFF];
      const auto pattern = static_cast<std::uint16_t>(patternBase | name << 4 | fineY);
      const std::uint8_t* patternPage = pages[pattern >> 8];
      if (patternPage == nullptr || directWatch_->contains(pattern) ||
          directWatch_->contains(static_cast<std::uint16_t>(pattern | 8))) {
        return false;
      }
      tile->name = name;
      tile->attribute = (attributePage[attributeAddress & 0xFF] >> (attributeShiftY | (x & 2))) & 3;
      tile->low = patternPage[pattern & 0xFF];
      tile->high = patternPage[(pattern & 0xFF) | 8];
      bus_.setLastValue(static_cast<std::uint8_t>(tile->high));
      return true;
    };
    // Tiles from x of a table, up to end or the first one the cartridge must hear, from the
    // pages as they stand: the number drawn, 0 where a pattern page is not shown or the
    // nametables are no longer the line's.
    auto quietRun = [&](std::uint32_t table, std::uint32_t x, std::uint32_t end) -> std::uint32_t {
      const StandardCartridgeSlot::PpuPages& pages = *watchedPages;
      const std::size_t which = table == (v & 0x0C00) ? 0 : 1;
      const std::uint8_t* runNames = pages[0x20 | table >> 8 | ((v >> 8) & 3)];
      const std::uint8_t* runAttributes = pages[0x23 | table >> 8];
      const std::uint8_t* const* runPatterns = pages.data() + (patternBase >> 8);
      if (runNames == nullptr || runNames != names[which] || runAttributes != attributes[which]) {
        return 0;
      }
      if (!fetchSlot_->patternTableShown(patternBase)) return 0;
      const bool oneRun = fetchSlot_->patternRun(patternBase) != nullptr;
      const TileRow row{nameRow, attributeRow, attributeShiftY, fineY, runPatterns};
      const std::uint32_t stopped =
          oneRun ? drawQuietTiles<true>(out, row, runNames, runAttributes, x, end, heardTiles)
                 : drawQuietTiles<false>(out, row, runNames, runAttributes, x, end, heardTiles);
      return stopped - x;
    };
    auto tilesOf = [&](std::uint32_t table, std::uint32_t x, std::uint32_t end) {
      for (; x < end; ++x, ++tile, out += 8) {
        // A run of quiet tiles up to the next one the cartridge must hear; the line's last
        // three tiles, which the latches and shifters are made from, go one by one.
        const auto t = static_cast<std::uint32_t>(tile - fetched.data());
        const auto lastRun = static_cast<std::uint32_t>(tiles) - 3;
        if (heardTiles != nullptr && t < lastRun &&
            !fetchSlot_->mustReport(
                static_cast<std::uint16_t>(0x2000 | table | (v & 0x03E0) | x))) {
          const std::uint32_t count = quietRun(table, x, std::min(end, x + (lastRun - t)));
          if (count != 0) {
            x += count - 1;
            tile += count - 1;
            out -= 8;  // quietRun moved it on; the loop's step follows
            continue;
          }
        }
        if (quietTile(table, x)) {
          const std::uint64_t pixels =
              kByteSpread[tile->low] | kByteSpread[tile->high] << 1 | tile->attribute * kEveryPixel;
          std::memcpy(out, &pixels, sizeof pixels);
          continue;
        }
        tile->name = fetch(static_cast<std::uint16_t>(0x2000 | table | (v & 0x03E0) | x));
        tile->attribute =
            (fetch(static_cast<std::uint16_t>(0x2300 | table | attributeRow | x >> 2)) >>
             (attributeShiftY | (x & 2))) &
            3;
        const auto pattern = static_cast<std::uint16_t>(patternBase | tile->name << 4 | fineY);
        tile->low = fetch(pattern);
        tile->high = fetch(static_cast<std::uint16_t>(pattern | 8));
        const std::uint64_t pixels =
            kByteSpread[tile->low] | kByteSpread[tile->high] << 1 | tile->attribute * kEveryPixel;
        std::memcpy(out, &pixels, sizeof pixels);
      }
    };
    if (drawn < firstTable) tilesOf(v & 0x0C00, coarseX + drawn, coarseX + firstTable);
    tilesOf((v & 0x0C00) ^ 0x0400, drawn > firstTable ? drawn - firstTable : 0, secondTable);
  }
  const Tile latched = tileAt(tiles - 1);
  nametableLatch_ = static_cast<std::uint8_t>(latched.name);
  attributeLatch_ = static_cast<std::uint8_t>(latched.attribute);
  patternLowLatch_ = static_cast<std::uint8_t>(latched.low);
  patternHighLatch_ = static_cast<std::uint8_t>(latched.high);
  if (direct != nullptr) bus_.setLastValue(patternHighLatch_);
  // The last reload (the last tile's first dot, or this dot) and the one before it, shifted
  // by the last tile's seven other dots.
  static constexpr std::uint32_t kAttributeBytes[4] = {0x0000, 0x00FF, 0xFF00, 0xFFFF};
  auto streamWord = [&](int j) {
    if (j < 2) return shifted[j];
    const Tile tile = tileAt(j - 2);
    return tile.low | tile.high << 8 | kAttributeBytes[tile.attribute] << 16;
  };
  const std::uint32_t before = streamWord(tiles - 1);
  const std::uint32_t reloaded = streamWord(tiles);
  // with the seven bits they took in at the right (see shiftBackground).
  auto shifter = [&](int byte, std::uint32_t in) {
    return static_cast<std::uint16_t>(
        ((before >> (8 * byte) & 0xFF) << 8 | (reloaded >> (8 * byte) & 0xFF)) << 7 | in);
  };
  patternShiftLow_ = shifter(0, 0);
  patternShiftHigh_ = shifter(1, 0x7F);
  attributeShiftLow_ = shifter(2, (reloaded >> 16 & 1) * 0x7F);
  attributeShiftHigh_ = shifter(3, (reloaded >> 24 & 1) * 0x7F);
  const std::uint32_t x = (coarseX + tiles) & 31;
  v_ = static_cast<std::uint16_t>(coarseX + tiles >= 32 ? ((v & ~0x1Fu) ^ 0x0400) | x : v + tiles);
  if (last == 256) incrementY();

  const bool showBackground = (mask_ & 0x08) != 0;
  const bool showSprites = (mask_ & 0x10) != 0;
  std::uint8_t* lineEntries = entries.data() + 8;
  if (!showBackground) {
    std::memset(lineEntries + x0, 0, static_cast<std::size_t>(last - x0));
  } else if (x0 < 8 && (mask_ & 0x02) == 0) {
    std::memset(lineEntries + x0, 0, static_cast<std::size_t>(8 - x0));
  }
  if (showSprites && spriteLineDirty_) buildSpriteLine();
  const bool spritesDrawn = showSprites && spriteGroups_ != 0;
  const int spritesFrom = (mask_ & 0x04) != 0 ? 0 : 8;
  if (pixelColoursDirty_) refreshPixelColours();
  const std::uint32_t* colours = pixelColours_.data();
  std::uint32_t* row = buffer(frontBuffer_) + scanline_ * kWidth;
  // The pairs only where the wide path leaves pixels (a palette that changes every line
  // rebuilds them every line).
  if (pixelPairsDirty_ && (!wideColoursAvailable() || last - x0 < 32)) buildPixelPairs();
  colourEntries(row, lineEntries, colours, pixelPairs_.data(), x0, last);
  // Then the eight-pixel groups where a sprite pixel is (x0 starts a group, last ends one).
  const auto drawnGroups = static_cast<std::uint32_t>(~0ull << (x0 >> 3) & ~(~0ull << (last >> 3)));
  const std::uint32_t groups = spritesDrawn ? spriteGroups_ & drawnGroups : 0;
  for (std::uint32_t left = groups; left != 0; left &= left - 1) {
    const int group = 8 * std::countr_zero(left);
    std::uint64_t sprites = 0;
    std::memcpy(&sprites, spriteLine_.data() + group, sizeof sprites);
    if (sprites == 0 || group < spritesFrom) continue;
    // Bit 7 of each byte that holds a winner (they are below 0x80: adding 0x7F carries into
    // bit 7 alone, and only from a byte that is not 0).
    for (std::uint64_t held = (sprites + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull; held != 0;
         held &= held - 1) {
      const int px = group + (std::countr_zero(held) >> 3);
      const std::uint8_t winner = spriteLine_[px];
      std::uint32_t entry = lineEntries[px];
      const std::uint32_t slot = winner >> 2;
      const std::uint32_t spriteAttribute = spriteSlots_[slot].attribute;
      const bool opaque = (entry & 3) != 0;
      // Found on dot px + 1, set on the next.
      if (slot == 0 && sprite0InLine_ && opaque && px != 255) {
        noteSprite0Hit(nextDotTime_ + (px + 1 - first) * dotPeriod_);
      }
      if (!opaque || (spriteAttribute & 0x20) == 0) {
        entry = 16 | (spriteAttribute & 3) << 2 | (winner & 3);
      }
      row[px] = colours[entry];
    }
  }

  evaluateSpan(scanline_, first, last);
  if (last == 256) spritesLineEnd();
  nextDotTime_ += (last + 1 - first) * dotPeriod_;
  dot_ = last + 1;
  backgroundLatch_ = showBackground;
  return true;
}

}  // namespace velbra::logic::hardware
