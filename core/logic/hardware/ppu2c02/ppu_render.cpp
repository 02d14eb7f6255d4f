// The dot loop: counters and flags, background fetches, sprite evaluation and fetches, and
// the pixel multiplexer. Every fetch is a real PPU bus read on the dot the chip makes it, so
// cartridge hardware watching the address lines sees the console's sequence.

#include "logic/hardware/ppu2c02/ppu2c02.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace velbra::logic::hardware {

namespace {

// Bit 7 - k of a byte to bit 4k of a word: a tile row's pixels, one nibble each.
constexpr std::array<std::uint32_t, 256> kNibbleSpread = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    for (std::uint32_t k = 0; k < 8; ++k) table[b] |= (b >> (7 - k) & 1) << (4 * k);
  }
  return table;
}();

// Bit 7 - k of a byte to byte k of a word as it lies in memory: a tile row's pixels, one byte
// each, left to right.
constexpr std::array<std::uint64_t, 256> kByteSpread = [] {
  std::array<std::uint64_t, 256> table{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    for (std::uint32_t k = 0; k < 8; ++k) {
      const std::uint32_t shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
      table[b] |= std::uint64_t{(b >> (7 - k)) & 1u} << shift;
    }
  }
  return table;
}();

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// Per n (1-8): a word whose first n bytes in memory are all ones, the rest zero.
constexpr std::array<std::uint64_t, 9> kFirstBytes = [] {
  std::array<std::uint64_t, 9> table{};
  for (std::uint32_t n = 0; n <= 8; ++n) {
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
      table[n] |= std::uint64_t{0xFF} << shift;
    }
  }
  return table;
}();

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
  std::uint64_t shade = shadeAt(x);
  for (;;) {
    const std::uint32_t name = names[nameRow | x];
    const std::uint8_t* rowBytes =
        kOneRun ? patternRows + (name << 4) : patterns[name >> 4] + ((name & 15) << 4 | fineY);
    const std::uint64_t pixels = kByteSpread[rowBytes[0]] | kByteSpread[rowBytes[8]] << 1 | shade;
    std::memcpy(out, &pixels, sizeof pixels);
    out += 8;
    if (++x == end) return out;
    if ((x & 1) == 0) shade = shadeAt(x);
  }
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

// Pixels from..255 of a row from their palette entries (background ones, 0-15), sprites
// aside, two at a time by `pairs` (Ppu2c02::pixelPairs_).
[[gnu::noinline]] void colourEntries(std::uint32_t* row, const std::uint8_t* entries,
                                     const std::uint32_t* colours, const std::uint64_t* pairs,
                                     int from) {
  for (int group = from; group < 256; group += 8) {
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

constexpr std::uint8_t reverseBits(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The last dot from which the rest of a line goes at once: a few tiles are not worth the
// set-up.
constexpr int kLastLineStart = 193;

}  // namespace

// Flattened: the per-dot helpers are called from here only, and inlining them into the one
// dot loop removes a call chain per dot.
[[gnu::flatten]] void Ppu2c02::runUntil(contracts::hardware::MasterTime time) {
  while (time >= nextDotTime_) {
    if (refillIn_ != 0) [[unlikely]] {
      stepRefill();
      continue;
    }
    // Lines after the picture and before the pre-render line only count, except the dot
    // that raises vertical blank: run them a line at a time.
    if ((scanline_ > 240 || (scanline_ == 240 && dot_ > 0)) && scanline_ < preRenderLine_ &&
        !(scanline_ == vblankLine_ && dot_ <= 1)) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      const std::int32_t left = kDotsPerLine - dot_;
      backgroundLatch_ = (mask_ & 0x08) != 0;
      if (available < left) {
        dot_ += static_cast<std::int32_t>(available);
        nextDotTime_ += available * dotPeriod_;
        return;
      }
      nextDotTime_ += left * dotPeriod_;
      dot_ = 0;
      ++scanline_;  // stays below the pre-render line: no frame wrap here
      continue;
    }
    // Inside a visible line nothing but fetches, evaluation and pixels happen until dot 256:
    // run those dots as one span, or, when the catch-up reaches dot 256 with a good part of
    // the line left, the rest of it at once from the next tile on.
    if (scanline_ < 240 && dot_ >= 1 && dot_ <= 255 && renderingEnabled() &&
        !options_.spriteColourRemap) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      int last = static_cast<int>(std::min<std::int64_t>(255, dot_ + available - 1));
      if (dot_ + available > 256 && dot_ <= kLastLineStart) {
        if ((dot_ & 7) == 1) {
          if (renderLine()) continue;
        } else if (bus_.probe() == nullptr) {
          last = std::min(last, ((dot_ - 1) | 7) + 1);
        }
      }
      if (dot_ >= 2) {
        renderSpan(last, true);
        continue;
      }
    }
    // And the rest of it with the next line's dot 0 where the catch-up reaches that.
    if (scanline_ < 240 && dot_ == 257 && renderingEnabled() && !options_.spriteColourRemap &&
        (time - nextDotTime_) / dotPeriod_ >= (scanline_ < 239 ? 84 : 83)) {
      finishLine();
      continue;
    }
    // The pre-render line's dots 2-255 and every rendering line's 321-337 fetch and shift the
    // same way, drawing nothing.
    if (renderingEnabled() && !options_.spriteColourRemap &&
        ((scanline_ == preRenderLine_ && dot_ >= 2 && dot_ <= 255) ||
         (dot_ >= 321 && dot_ <= 337 && (scanline_ < 240 || scanline_ == preRenderLine_)))) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      const int end = dot_ <= 255 ? 255 : 337;
      renderSpan(static_cast<int>(std::min<std::int64_t>(end, dot_ + available - 1)), false);
      continue;
    }
    // A visible line with rendering off only shows one colour until dot 339.
    if (scanline_ < 240 && dot_ <= 339 && !renderingEnabled() && !options_.spriteColourRemap) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      blankSpan(static_cast<int>(std::min<std::int64_t>(339, dot_ + available - 1)));
      continue;
    }
    // The sprite fetches of dots 258-320 touch nothing the other dot work reads.
    if (dot_ >= 258 && dot_ <= 320 && renderingEnabled() &&
        (scanline_ < 240 || scanline_ == preRenderLine_)) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      fetchSpan(static_cast<int>(std::min<std::int64_t>(320, dot_ + available - 1)));
      continue;
    }
    // Dots 321-337 fetch the next line's first two tiles.
    if (dot_ >= 321 && dot_ <= 337 && renderingEnabled() &&
        (scanline_ < 240 || scanline_ == preRenderLine_)) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      const int last = static_cast<int>(std::min<std::int64_t>(337, dot_ + available - 1));
      int d = dot_;
      int lastReload = 0;
      for (; d <= last; ++d) {
        shiftBackgroundInZeros();
        if ((d & 7) == 1) lastReload = d;
        fetchBackground(d);
      }
      takeSerialBits(lastReload != 0 ? last - lastReload : last - dot_ + 1);
      nextDotTime_ += (d - dot_) * dotPeriod_;
      dot_ = d;
      backgroundLatch_ = (mask_ & 0x08) != 0;
      continue;
    }
    stepDot();
  }
}

// The background fetch of phase 1, 3, 5 or 7 of a tile's eight dots: nametable byte,
// attribute bits, pattern low, pattern high. Shared by the dot path and the spans.
template <bool kA12>
inline void Ppu2c02::fetchTileByte(int phase, std::uint16_t patternBase,
                                   const StandardCartridgeSlot::PpuPages* direct) {
  switch (phase) {
    case 1:
      nametableLatch_ = fetchVia<kA12>(direct, static_cast<std::uint16_t>(0x2000 | (v_ & 0x0FFF)));
      break;
    case 3: {
      std::uint8_t a = fetchVia<kA12>(direct, static_cast<std::uint16_t>(0x23C0 | (v_ & 0x0C00) |
                                                                  ((v_ >> 4) & 0x38) |
                                                                  ((v_ >> 2) & 7)));
      if ((v_ & 0x40) != 0) a = static_cast<std::uint8_t>(a >> 4);
      if ((v_ & 0x02) != 0) a = static_cast<std::uint8_t>(a >> 2);
      attributeLatch_ = a & 3;
      break;
    }
    case 5:
      patternLowLatch_ = fetchVia<kA12>(direct, static_cast<std::uint16_t>(patternBase | nametableLatch_ << 4 |
                                                                     ((v_ >> 12) & 7)));
      break;
    default:
      patternHighLatch_ = fetchVia<kA12>(direct, static_cast<std::uint16_t>(patternBase | nametableLatch_ << 4 |
                                                                      ((v_ >> 12) & 7) | 8));
      break;
  }
}

// Pages to read fetches from without asking anyone, when nothing needs to hear of them but an
// A12 filter the fetches step themselves, or only a few addresses the fetches report
// themselves (fetch() makes those).
inline const StandardCartridgeSlot::PpuPages* Ppu2c02::directPages() {
  const StandardCartridgeSlot* slot = fetchSlot_;
  if (slot == nullptr || bus_.probe() != nullptr) return nullptr;
  directA12_ = slot->a12Filter();
  directWatch_ = slot->watchedPpuAddresses();
  if (slot->watchesPpuAddresses() && directA12_ == nullptr && directWatch_ == nullptr) {
    return nullptr;
  }
  return &slot->ppuPages();
}

template <bool kA12>
inline std::uint8_t Ppu2c02::fetchVia(const StandardCartridgeSlot::PpuPages* direct,
                                      std::uint16_t address) {
  if (direct != nullptr) {
    if (const std::uint8_t* page = (*direct)[address >> 8]; page != nullptr) {
      if (directWatch_ != nullptr && fetchSlot_->mustReport(address)) return fetch(address);
      if constexpr (kA12) observeA12(address);
      const std::uint8_t value = page[address & 0xFF];
      bus_.setLastValue(value);
      return value;
    }
  }
  return fetch(address);
}

// A whole tile's four fetches from the pages, when all three pages are shown; false, having
// fetched nothing, otherwise.
inline bool Ppu2c02::fetchTileDirect(const StandardCartridgeSlot::PpuPages& pages,
                                     std::uint16_t patternBase) {
  const std::uint32_t v = v_;
  const std::uint32_t attributeAddress = 0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7);
  const std::uint8_t* names = pages[0x20 | ((v >> 8) & 0x0F)];
  const std::uint8_t* attributes = pages[attributeAddress >> 8];
  if (names == nullptr || attributes == nullptr) return false;
  const std::uint8_t name = names[v & 0xFF];
  const std::uint32_t patternAddress = patternBase | name << 4 | ((v >> 12) & 7);
  const std::uint8_t* patterns = pages[patternAddress >> 8];
  if (patterns == nullptr) return false;
  if (directWatch_ != nullptr && tileWatched(0, name, patternBase)) return false;
  nametableLatch_ = name;
  if (directA12_ != nullptr) observeTileFetches(1, patternBase);
  const unsigned attributeShift = (v & 0x40) >> 4 | (v & 0x02);
  attributeLatch_ = (attributes[attributeAddress & 0xFF] >> attributeShift) & 3;
  patternLowLatch_ = patterns[patternAddress & 0xFF];
  patternHighLatch_ = patterns[(patternAddress & 0xFF) | 8];
  bus_.setLastValue(patternHighLatch_);
  return true;
}

inline bool Ppu2c02::tileWatched(std::uint32_t x, std::uint32_t name,
                                  std::uint16_t patternBase) const {
  const std::uint32_t v = v_;
  const std::uint32_t at = (v & 0x1F) + x;
  const std::uint32_t table = (v & 0x0C00) ^ (at & 32) << 5;
  const auto nametable = static_cast<std::uint16_t>(0x2000 | table | (v & 0x03E0) | (at & 31));
  const auto attribute =
      static_cast<std::uint16_t>(0x23C0 | table | ((v >> 4) & 0x38) | ((at & 31) >> 2));
  if (fetchSlot_->watchedTiles(patternBase, (v >> 12) & 7)[name] != 0 ||
      fetchSlot_->reportPending()) {
    return true;
  }
  return fetchSlot_->watchesNametables() &&
         (directWatch_->contains(nametable) || directWatch_->contains(attribute));
}

// Dots dot_..last (258..320) of a rendering line with rendering on, as stepDot runs them:
// only the pattern fetches of dots 4 and 6 of each slot's eight do anything but repeat.
void Ppu2c02::fetchSpan(int last) {
  const int line = scanline_;
  const int first = dot_;
  if (line == preRenderLine_ && first <= 304 && last >= 280) {
    v_ = static_cast<std::uint16_t>((v_ & ~0x7BE0) | (t_ & 0x7BE0));
  }
  clearOamAddressForNextLine(line);
  spriteLineDirty_ = true;
  // Read straight from the pages, an empty slot's fetch leaves nothing but the bus value: only
  // the span's last fetch is made.
  const StandardCartridgeSlot::PpuPages* direct = directPages();
  const bool tall = (control_ & 0x20) != 0;
  const std::uint16_t emptyAddress = tall ? 0x1FF7 : ((control_ & 0x08) != 0 ? 0x1FF7 : 0x0FF7);
  if (direct != nullptr && (*direct)[emptyAddress >> 8] == nullptr) direct = nullptr;
  int unmade = -1;
  if (direct != nullptr && first == 258 && last == 320) {
    // The whole stretch: the real slots' fetches, then the empty ones at once.
    const std::uint32_t real = std::min<std::uint32_t>(spriteCount_, 8);
    // A watched set none of whose tiles the stretch fetches, at any row, need hear nothing.
    const contracts::hardware::PpuAddressSet* watch = directWatch_;
    if (watch != nullptr && !fetchSlot_->reportPending()) {
      const std::uint16_t base8 = (control_ & 0x08) != 0 ? 0x1000 : 0;
      auto heard = [&](std::uint32_t tile) {
        if (!tall) return fetchSlot_->watchedTilesAnyRow(base8)[tile] != 0;
        const std::uint8_t* tiles = fetchSlot_->watchedTilesAnyRow((tile & 1) != 0 ? 0x1000 : 0);
        return tiles[tile & 0xFE] != 0 || tiles[tile | 1] != 0;
      };
      bool quiet = real == 8 || !heard(0xFF);
      for (std::uint32_t slot = 0; slot < real && quiet; ++slot) {
        quiet = !heard(secondaryOam_[slot * 4 + 1]);
      }
      if (quiet) directWatch_ = nullptr;
    }
    for (std::uint32_t slot = 0; slot < real; ++slot) {
      fetchSprite(line, 257 + static_cast<int>(slot) * 8 + 4, direct);
      fetchSprite(line, 257 + static_cast<int>(slot) * 8 + 6, direct);
    }
    for (std::uint32_t slot = real; slot < 8; ++slot) {
      spriteSlots_[slot] = SpriteSlot{0, 0, 0xFF, 0xFF};
    }
    slotsFetched_ = 0xFF;
    liveSlots_ = fetchedLive_;
    // Every unit replaced whole: only the line end's counting mask is left to make.
    spritesUnsettled_ = 0;
    if (spriteCountingEnded_) spriteCounting_ = 0;
    spriteCountingEnded_ = false;
    if (real < 8 && directWatch_ != nullptr &&
        (fetchSlot_->mustReport(emptyAddress) ||
         directWatch_->contains(static_cast<std::uint16_t>(emptyAddress | 8)))) {
      for (std::uint32_t slot = real; slot < 8; ++slot) {
        fetchVia(direct, emptyAddress);
        fetchVia(direct, static_cast<std::uint16_t>(emptyAddress | 8));
      }
    } else if (real < 8) {
      if (directA12_ != nullptr) observeA12(emptyAddress, 2 * (8 - real) - 1);
      fetchVia(direct, static_cast<std::uint16_t>(emptyAddress | 8));
    }
    directWatch_ = watch;
    nextDotTime_ += (last + 1 - first) * dotPeriod_;
    dot_ = last + 1;
    backgroundLatch_ = (mask_ & 0x08) != 0;
    return;
  }
  auto fetchAt = [&](int slot, int d) {
    if (direct == nullptr || static_cast<std::uint32_t>(slot) < spriteCount_) {
      if (unmade >= 0) observeA12(static_cast<std::uint16_t>(unmade));
      fetchSprite(line, d, direct);
      unmade = -1;
      return;
    }
    SpriteSlot& empty = spriteSlots_[slot];
    if ((spritesUnsettled_ >> slot & 1) != 0) settleSprites();
    // The filter hears every fetch; the one made last is heard when it is made.
    if (unmade >= 0) observeA12(static_cast<std::uint16_t>(unmade));
    if (((d - 257) & 7) == 4) {
      empty.patternLow = 0;
      empty.attribute = 0xFF;
      empty.x = 0xFF;
      unmade = emptyAddress;
    } else {
      empty.patternHigh = 0;
      noteSlotFetched(static_cast<unsigned>(slot), false);
      unmade = emptyAddress | 8;
    }
    // One the cartridge must hear is made now.
    if (directWatch_ != nullptr && fetchSlot_->mustReport(static_cast<std::uint16_t>(unmade))) {
      fetchVia(direct, static_cast<std::uint16_t>(unmade));
      unmade = -1;
    }
  };
  for (int slot = (first - 257) >> 3; slot <= ((last - 257) >> 3); ++slot) {
    const int low = 257 + slot * 8 + 4;
    if (low >= first && low <= last) fetchAt(slot, low);
    if (low + 2 >= first && low + 2 <= last) fetchAt(slot, low + 2);
  }
  if (unmade >= 0) fetchVia(direct, static_cast<std::uint16_t>(unmade));
  nextDotTime_ += (last + 1 - first) * dotPeriod_;
  dot_ = last + 1;
  backgroundLatch_ = (mask_ & 0x08) != 0;
}

// Dots dot_..last (up to 339) of a visible line with rendering off, as stepDot runs them:
// every pixel shows the backdrop, or the palette entry v points at.
void Ppu2c02::blankSpan(int last) {
  const int first = dot_;
  const int from = std::max(first, 1);
  const int to = std::min(last, 256);
  if (from <= to) {
    const std::uint32_t entry = (v_ & 0x3F00) == 0x3F00 ? paletteIndex(v_) : 0;
    const std::uint8_t greyMask = (mask_ & 0x01) != 0 ? 0x30 : 0x3F;
    const std::uint32_t colour =
        colourTable_[(mask_ >> 5) * kColourCount + (paletteRam_[entry] & greyMask)];
    std::uint32_t* row = buffer(frontBuffer_) + scanline_ * kWidth;
    std::fill(row + from - 1, row + to, colour);
    spritesIdle(from - 1, to - 1);
  }
  nextDotTime_ += (last + 1 - first) * dotPeriod_;
  dot_ = last + 1;
  backgroundLatch_ = false;
}

void Ppu2c02::refreshPixelColours() {
  const std::uint32_t* colours = colourTable_.data() + (mask_ >> 5) * kColourCount;
  const std::uint8_t greyMask = (mask_ & 0x01) != 0 ? 0x30 : 0x3F;
  bool backgroundChanged = false;
  for (std::uint32_t e = 0; e < 32; ++e) {
    // A transparent background entry shows the backdrop.
    const std::uint32_t entry = (e & 3) != 0 ? e : 0;
    const std::uint32_t colour = colours[paletteRam_[entry] & greyMask];
    if (e < 16) backgroundChanged |= pixelColours_[e] != colour;
    pixelColours_[e] = colour;
  }
  if (backgroundChanged) pixelPairsDirty_ = true;
  pixelColoursDirty_ = false;
}

void Ppu2c02::buildPixelPairs() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    const std::uint32_t two[2] = {pixelColours_[i & 15], pixelColours_[i >> 4]};
    std::memcpy(&pixelPairs_[i], two, sizeof two);
  }
  pixelPairsDirty_ = false;
}

// Dots dot_..last (2..255 of a visible line, or with draw false 2..255 of the pre-render line
// or 321..337) with rendering on, as stepDot would run them one by one, a tile at a time: within a tile's eight dots nothing the pixels read changes (the
// fetches fill latches that reach the shifters only at the next tile), so each stretch of
// dots inside one tile shifts and reloads once, makes its fetches in order, and draws its
// pixels from an 8-bit window of the shifters. Sprite evaluation, which the pixels do not
// read, runs over the same dots after them.
void Ppu2c02::renderSpan(int last, bool draw) {
  const int line = scanline_;
  const bool showBackground = (mask_ & 0x08) != 0;
  const bool showSprites = (mask_ & 0x10) != 0;
  const int backgroundFrom = (mask_ & 0x02) != 0 ? 0 : 8;
  const int spritesFrom = (mask_ & 0x04) != 0 ? 0 : 8;
  const unsigned windowShift = 8u - fineX_;
  const std::uint16_t patternBase = (control_ & 0x10) != 0 ? 0x1000 : 0;
  std::uint32_t* row = draw ? buffer(frontBuffer_) + line * kWidth : nullptr;
  if (draw && showSprites && spriteLineDirty_) buildSpriteLine();
  const bool spritesDrawn = showSprites && spriteGroups_ != 0;
  if (pixelColoursDirty_) refreshPixelColours();
  const StandardCartridgeSlot::PpuPages* direct = directPages();
  // A local copy of the background's: the compiler need not reload them after every pixel
  // stored. The sprites' are read where a sprite pixel is.
  std::array<std::uint32_t, 16> backgroundColours;
  if (draw) std::copy_n(pixelColours_.begin(), 16, backgroundColours.begin());
  const std::uint32_t* spriteColours = pixelColours_.data() + 16;

  std::uint32_t patternLow = patternShiftLow_;
  std::uint32_t patternHigh = patternShiftHigh_;
  std::uint32_t attributeLow = attributeShiftLow_;
  std::uint32_t attributeHigh = attributeShiftHigh_;
  const int first = dot_;
  int d = first;
  // The pixels never read the lowest bits of a tile's stretch: the shifts take in zeros here
  // and the bits taken in since the last reload are put right at the end (takeSerialBits).
  auto shiftBy = [&](int n) {
    patternLow <<= n;
    patternHigh <<= n;
    attributeLow <<= n;
    attributeHigh <<= n;
  };
  int lastReload = 0;
  while (d <= last) {
    const int tileEnd = ((d - 1) | 7) + 1;
    const int end = std::min(last, tileEnd);
    const int count = end - d + 1;
    shiftBy(1);
    if ((d & 7) == 1) {
      lastReload = d;
      patternLow = (patternLow & 0xFF00) | patternLowLatch_;
      patternHigh = (patternHigh & 0xFF00) | patternHighLatch_;
      attributeLow = (attributeLow & 0xFF00) | ((attributeLatch_ & 1) != 0 ? 0xFF : 0);
      attributeHigh = (attributeHigh & 0xFF00) | ((attributeLatch_ & 2) != 0 ? 0xFF : 0);
    }
    if (count == 8 && direct != nullptr && fetchTileDirect(*direct, patternBase)) {
      incrementCoarseX();
    } else if (count == 8) {
      fetchTileByte(1, patternBase, direct);
      fetchTileByte(3, patternBase, direct);
      fetchTileByte(5, patternBase, direct);
      fetchTileByte(7, patternBase, direct);
      incrementCoarseX();
    } else if (directA12_ == nullptr || direct == nullptr) {
      for (int f = d; f <= end; ++f) {
        if ((f & 1) != 0) {
          fetchTileByte<false>(f & 7, patternBase, direct);
        } else if ((f & 7) == 0) {
          incrementCoarseX();
        }
      }
    } else {
      for (int f = d; f <= end; ++f) {
        if ((f & 1) != 0) {
          fetchTileByte(f & 7, patternBase, direct);
        } else if ((f & 7) == 0) {
          incrementCoarseX();
        }
      }
    }

    if (!draw) {
      if (count > 1) shiftBy(count - 1);
      d = end + 1;
      continue;
    }
    // Pixel k of the stretch (dot d + k, x = d - 1 + k) is nibble k: pattern in bits 0-1,
    // palette in bits 2-3.
    const int x0 = d - 1;
    std::uint32_t nibbles = 0;
    if (showBackground) {
      nibbles = kNibbleSpread[(patternLow >> windowShift) & 0xFF] |
                kNibbleSpread[(patternHigh >> windowShift) & 0xFF] << 1 |
                kNibbleSpread[(attributeLow >> windowShift) & 0xFF] << 2 |
                kNibbleSpread[(attributeHigh >> windowShift) & 0xFF] << 3;
      if (x0 < backgroundFrom) {
        nibbles &= static_cast<std::uint32_t>(~0ull << (4 * (backgroundFrom - x0)));
      }
    }
    std::uint64_t sprites = 0;
    if (spritesDrawn) std::memcpy(&sprites, spriteLine_.data() + x0, sizeof sprites);
    if (sprites == 0 && count == 8) {
      std::uint32_t* out = row + x0;
      out[0] = backgroundColours[nibbles & 15];
      out[1] = backgroundColours[nibbles >> 4 & 15];
      out[2] = backgroundColours[nibbles >> 8 & 15];
      out[3] = backgroundColours[nibbles >> 12 & 15];
      out[4] = backgroundColours[nibbles >> 16 & 15];
      out[5] = backgroundColours[nibbles >> 20 & 15];
      out[6] = backgroundColours[nibbles >> 24 & 15];
      out[7] = backgroundColours[nibbles >> 28];
    } else if (sprites == 0) {
      for (int k = 0; k < count; ++k) row[x0 + k] = backgroundColours[nibbles >> (4 * k) & 15];
    } else {
      for (int k = 0; k < count; ++k) {
        const int x = x0 + k;
        const std::uint32_t nibble = nibbles >> (4 * k) & 15;
        std::uint32_t colour = backgroundColours[nibble];
        const std::uint8_t winner = spriteLine_[x];
        if (winner != 0 && x >= spritesFrom) {
          const std::uint32_t slot = winner >> 2;
          const int attribute = spriteSlots_[slot].attribute;
          const bool opaque = (nibble & 3) != 0;
          if (slot == 0 && sprite0InLine_ && opaque && x != 255) sprite0Hit_ = true;
          if (!opaque || (attribute & 0x20) == 0) {
            colour = spriteColours[(attribute & 3) << 2 | (winner & 3)];
          }
        }
        row[x] = colour;
      }
    }
    if (count > 1) shiftBy(count - 1);
    d = end + 1;
  }
  patternShiftLow_ = static_cast<std::uint16_t>(patternLow);
  patternShiftHigh_ = static_cast<std::uint16_t>(patternHigh);
  attributeShiftLow_ = static_cast<std::uint16_t>(attributeLow);
  attributeShiftHigh_ = static_cast<std::uint16_t>(attributeHigh);
  takeSerialBits(lastReload != 0 ? last - lastReload : last - first + 1);
  if (draw) evaluateSpan(line, first, last);
  nextDotTime_ += (d - first) * dotPeriod_;
  dot_ = d;
  backgroundLatch_ = showBackground;
}

// Dots dot_..256 of a visible line with rendering on, dot_ a tile's first dot, unless a probe
// is on the bus (false, having done nothing). Each tile's four fetches, made in the dots'
// order, become its eight palette entries in a line of them; then one pass merges the sprite
// line and turns entries into colours. Shifters, latches and v end as the dots leave them.
// When every page the line reads is shown and nothing needs to hear of the fetches, they are
// read straight from the pages.
bool Ppu2c02::renderLine() {
  if (bus_.probe() != nullptr) return false;
  const StandardCartridgeSlot::PpuPages* direct = directPages();
  const std::uint16_t patternBase = (control_ & 0x10) != 0 ? 0x1000 : 0;
  const int first = dot_;
  const int tiles = (257 - first) >> 3;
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
    if (heardTiles == nullptr || fetchSlot_->mustReport(static_cast<std::uint16_t>(
                                     0x2000 | (v & 0x0FFF)))) {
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
    auto run = [&](const std::uint8_t* runNames, const std::uint8_t* runAttributes,
                   std::uint32_t x, std::uint32_t end) {
      return (contiguous ? drawQuietTiles<true>(out, line, runNames, runAttributes, x, end, heardTiles)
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
      tile->attribute =
          (attributePage[attributeAddress & 0xFF] >> (attributeShiftY | (x & 2))) & 3;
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
      if (runNames == nullptr || runNames != names[which] ||
          runAttributes != attributes[which]) {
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
            !fetchSlot_->mustReport(static_cast<std::uint16_t>(0x2000 | table | (v & 0x03E0) | x))) {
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
  // The last reload (dot 249, or this dot) and the one before it, shifted by dots 250-256.
  static constexpr std::uint32_t kAttributeBytes[4] = {0x0000, 0x00FF, 0xFF00, 0xFFFF};
  auto streamWord = [&](int j) {
    if (j < 2) return shifted[j];
    const Tile tile = tileAt(j - 2);
    return tile.low | tile.high << 8 | kAttributeBytes[tile.attribute] << 16;
  };
  const std::uint32_t before = streamWord(tiles - 1);
  const std::uint32_t last = streamWord(tiles);
  // with the seven bits they took in at the right (see shiftBackground).
  auto shifter = [&](int byte, std::uint32_t in) {
    return static_cast<std::uint16_t>(
        ((before >> (8 * byte) & 0xFF) << 8 | (last >> (8 * byte) & 0xFF)) << 7 | in);
  };
  patternShiftLow_ = shifter(0, 0);
  patternShiftHigh_ = shifter(1, 0x7F);
  attributeShiftLow_ = shifter(2, (last >> 16 & 1) * 0x7F);
  attributeShiftHigh_ = shifter(3, (last >> 24 & 1) * 0x7F);
  const std::uint32_t x = (coarseX + tiles) & 31;
  v_ = static_cast<std::uint16_t>(coarseX + tiles >= 32 ? ((v & ~0x1Fu) ^ 0x0400) | x : v + tiles);
  incrementY();

  const bool showBackground = (mask_ & 0x08) != 0;
  const bool showSprites = (mask_ & 0x10) != 0;
  std::uint8_t* lineEntries = entries.data() + 8;
  if (!showBackground) {
    std::memset(lineEntries + x0, 0, static_cast<std::size_t>(kWidth - x0));
  } else if (x0 < 8 && (mask_ & 0x02) == 0) {
    std::memset(lineEntries + x0, 0, static_cast<std::size_t>(8 - x0));
  }
  if (showSprites && spriteLineDirty_) buildSpriteLine();
  const bool spritesDrawn = showSprites && spriteGroups_ != 0;
  const int spritesFrom = (mask_ & 0x04) != 0 ? 0 : 8;
  if (pixelColoursDirty_) refreshPixelColours();
  const std::uint32_t* colours = pixelColours_.data();
  std::uint32_t* row = buffer(frontBuffer_) + scanline_ * kWidth;
  if (pixelPairsDirty_) buildPixelPairs();
  colourEntries(row, lineEntries, colours, pixelPairs_.data(), x0);
  // Then the eight-pixel groups where a sprite pixel is (x0 starts a group).
  const std::uint32_t groups = spritesDrawn ? spriteGroups_ & ~0u << (x0 >> 3) : 0;
  for (std::uint32_t left = groups; left != 0; left &= left - 1) {
    const int group = 8 * std::countr_zero(left);
    std::uint64_t sprites = 0;
    std::memcpy(&sprites, spriteLine_.data() + group, sizeof sprites);
    if (sprites == 0) continue;
    for (int px = group; px < group + 8; ++px) {
      const std::uint8_t winner = spriteLine_[px];
      if (winner == 0 || px < spritesFrom) continue;
      std::uint32_t entry = lineEntries[px];
      const std::uint32_t slot = winner >> 2;
      const std::uint32_t spriteAttribute = spriteSlots_[slot].attribute;
      const bool opaque = (entry & 3) != 0;
      if (slot == 0 && sprite0InLine_ && opaque && px != 255) sprite0Hit_ = true;
      if (!opaque || (spriteAttribute & 0x20) == 0) {
        entry = 16 | (spriteAttribute & 3) << 2 | (winner & 3);
      }
      row[px] = colours[entry];
    }
  }

  evaluateSpan(scanline_, first, 256);
  spritesLineEnd();
  nextDotTime_ += (257 - first) * dotPeriod_;
  dot_ = 257;
  backgroundLatch_ = showBackground;
  return true;
}

// Dots 257-340 of a visible line with rendering on and, above the last line, the next line's
// dot 0, which does nothing there: the horizontal copy and the sprite fetches, then the next
// line's first two tiles; 338-340 only count.
void Ppu2c02::finishLine() {
  const int line = scanline_;
  renderDot(line, 257);
  nextDotTime_ += dotPeriod_;
  dot_ = 258;
  fetchSpan(320);
  fetchLineStart();
  // Dot 339 sets the sprite units counting.
  if (spriteCountingEnded_) settleSprites();
  spriteCounting_ = 0xFF;
  spriteLineDirty_ = true;
  nextDotTime_ += 3 * dotPeriod_;
  dot_ = 0;
  if (++scanline_ < 240) {
    nextDotTime_ += dotPeriod_;
    dot_ = 1;
  }
}

// Dots 321-337 with rendering on: the next line's first two tiles and the third's nametable
// byte, fetched in the dots' order. Seventeen shifts and three reloads leave the two tiles
// whole in the shifters.
void Ppu2c02::fetchLineStart() {
  const StandardCartridgeSlot::PpuPages* direct = directPages();
  const std::uint16_t patternBase = (control_ & 0x10) != 0 ? 0x1000 : 0;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::uint32_t attribute = 0;
  for (int tile = 0; tile < 2; ++tile) {
    if (direct == nullptr || !fetchTileDirect(*direct, patternBase)) {
      fetchTileByte(1, patternBase, direct);
      fetchTileByte(3, patternBase, direct);
      fetchTileByte(5, patternBase, direct);
      fetchTileByte(7, patternBase, direct);
    }
    incrementCoarseX();
    low = low << 8 | patternLowLatch_;
    high = high << 8 | patternHighLatch_;
    attribute = attribute << 8 | ((attributeLatch_ & 1) != 0 ? 0x01 : 0) |
                ((attributeLatch_ & 2) != 0 ? 0x10 : 0);
  }
  fetchTileByte(1, patternBase, direct);
  patternShiftLow_ = static_cast<std::uint16_t>(low);
  patternShiftHigh_ = static_cast<std::uint16_t>(high);
  attributeShiftLow_ =
      static_cast<std::uint16_t>(((attribute >> 8) & 1 ? 0xFF00 : 0) | (attribute & 1 ? 0xFF : 0));
  attributeShiftHigh_ = static_cast<std::uint16_t>(((attribute >> 8) & 0x10 ? 0xFF00 : 0) |
                                                   (attribute & 0x10 ? 0xFF : 0));
  nextDotTime_ += 17 * dotPeriod_;
  dot_ = 338;
  backgroundLatch_ = (mask_ & 0x08) != 0;
}

void Ppu2c02::stepDot() {
  const bool latchBefore = backgroundLatch_;
  const int line = scanline_;
  const int d = dot_;
  if (line < 240 || line == preRenderLine_) renderDot(line, d);

  if (d == 339) {
    if (renderingEnabled() && (line < 240 || line == preRenderLine_)) {
      if (spriteCountingEnded_) settleSprites();
      spriteCounting_ = 0xFF;  // the sprite units start counting
      spriteLineDirty_ = true;
    }
  } else if (d == 1) {
    if (line == vblankLine_) {
      if (!vblankSuppress_) vblankFlag_ = true;
      vblankSuppress_ = false;
      setNmi(vblankFlag_ && (control_ & 0x80) != 0);
    }
    if (line == preRenderLine_) {
      vblankFlag_ = sprite0Hit_ = spriteOverflow_ = false;
      setNmi(false);
      // An OAM row left selected when rendering stopped on a rendering line, with rendering
      // back on since vertical blank: row 0 is copied over it now.
      if (oamCorruptRow_ != 0 && renderingEnabled()) {
        copyOamRowZeroOverCorruptRow();
        oamCorruptRow_ = 0;
      }
      // Rendering that starts with the OAM address at 8 or more copies the address's row of
      // eight bytes over sprites 0 and 1.
      if (renderingEnabled() && oamAddress_ >= 8) {
        const std::size_t row = oamAddress_ & 0xF8u;
        std::copy_n(oam_.begin() + static_cast<std::ptrdiff_t>(row), 8, oam_.begin());
        oamLinesDirty_ = true;
      }
    }
  } else if (d == 0 && line == 240) {
    frontBuffer_ ^= 1;
    ++frameCount_;
    frameEndKnown_ = false;
    if (renderingEnabled()) renderedUntil_ = nextDotTime_;  // the fetches held the bus so far
  }

  nextDotTime_ += dotPeriod_;
  backgroundLatch_ = (mask_ & 0x08) != 0;
  // The odd frame drops the last dot of the pre-render line, decided by the background
  // enable as the previous dot saw it.
  const bool skip = line == preRenderLine_ && d == 339 && oddFrameSkip_ && oddFrame_ && latchBefore;
  if (!skip && ++dot_ <= 340) return;

  dot_ = 0;
  if (++scanline_ == linesPerFrame_) {
    scanline_ = 0;
    oddFrame_ = !oddFrame_;
    if (timingPending_) {
      applyTiming(pendingLines_, pendingVblankLine_, pendingOddFrameSkip_);
      timingPending_ = false;
      rescheduleNeeded_ = true;
    }
  }
}

// Dots by range, tested once each: 1-257 background and evaluation, 258-320 sprite fetches,
// 321-337 the next line's first tiles.
void Ppu2c02::renderDot(int line, int d) {
  const bool visible = line < 240;
  if (renderingEnabled()) {
    if (d <= 257) {
      if (d >= 2) shiftBackground();
      if (d >= 1) fetchBackground(d);
      if (d == 256) {
        incrementY();
      } else if (d == 257) {
        v_ = static_cast<std::uint16_t>((v_ & ~0x041F) | (t_ & 0x041F));
      }
      if (visible && d >= 1 && d <= 256) evaluateSprites(line, d);
      if (d == 257) fetchSprite(line, d);
    } else if (d <= 320) {
      if (!visible && d >= 280 && d <= 304) {
        v_ = static_cast<std::uint16_t>((v_ & ~0x7BE0) | (t_ & 0x7BE0));
      }
      fetchSprite(line, d);
    } else if (d <= 337) {
      shiftBackground();
      fetchBackground(d);
    }
  }
  if (visible && d >= 1 && d <= 256) {
    outputPixel(line, d - 1);
    if (!renderingEnabled()) {
      spritesIdle(d - 1, d - 1);
    } else if (d == 256) {
      spritesLineEnd();
    }
  }
}

// What the bus read would give, without the calls through bus, slot and cartridge. The
// order of the notification is the devices': a nametable's wiring is asked before the
// cartridge hears the address, a pattern byte is read after (a latch it trips may switch the
// bank under it).
std::uint8_t Ppu2c02::fetch(std::uint16_t address) {
  StandardCartridgeSlot* slot = fetchSlot_;
  if (slot == nullptr || bus_.probe() != nullptr) return bus_.read(address);
  const StandardCartridgeSlot::PpuPages& pages = slot->ppuPages();
  const std::uint8_t* bytes = pages[address >> 8];
  if (bytes == nullptr) return bus_.read(address);
  if (!slot->watchesPpuAddresses()) {
  } else if (contracts::hardware::A12Filter* filter = slot->a12Filter(); filter != nullptr) {
    // Nothing but the filter hears the address, and it remaps nothing.
    if (filter->observe(address)) slot->a12Circuit()->countA12Rise();
  } else if (!slot->mustReport(address)) {
    // An address the cartridge does not act on.
  } else {
    slot->ppuAddressObserved(address);
    if (address < 0x2000 && (bytes = pages[address >> 8]) == nullptr) {
      // The cartridge stopped showing the page: its side answers, unnotified this time.
      const contracts::hardware::BusValue v = slot->cartridge()->ppuSide().read(address);
      const auto value = static_cast<std::uint8_t>((v.value & v.drivenMask) |
                                                   (~v.drivenMask & bus_.lastValue()));
      bus_.setLastValue(value);
      return value;
    }
  }
  const std::uint8_t value = bytes[address & 0xFF];
  bus_.setLastValue(value);
  return value;
}

void Ppu2c02::observeA12(std::uint16_t address, std::uint32_t count) {
  contracts::hardware::A12Filter* filter = fetchSlot_->a12Filter();
  if (filter == nullptr || count == 0) return;
  if ((address & 0x1000) == 0) {
    filter->observeLow(count);
  } else if (filter->observe(address)) {
    fetchSlot_->a12Circuit()->countA12Rise();  // the rest of the run stays high
  }
}

void Ppu2c02::observeTileFetches(std::uint32_t tiles, std::uint16_t patternBase) {
  contracts::hardware::A12Filter* filter = fetchSlot_->a12Filter();
  if ((patternBase & 0x1000) == 0) {
    filter->observeLow(4 * tiles);
    return;
  }
  contracts::hardware::MapperCircuit* circuit = fetchSlot_->a12Circuit();
  for (std::uint32_t t = 0; t < tiles; ++t) {
    filter->observeLow(2);  // nametable and attribute bytes
    if (filter->observe(patternBase)) circuit->countA12Rise();
    filter->observe(patternBase);
  }
}

// What the shifters take in at the right: 0 into the low plane's, 1 into the high plane's,
// and into each palette shifter its own last bit (the tile's palette latch feeds it). Normally
// the reload every eight dots overwrites those bits before they reach the pixels; a reload
// missed with rendering off around it lets them through.
void Ppu2c02::shiftBackgroundInZeros() {
  patternShiftLow_ = static_cast<std::uint16_t>(patternShiftLow_ << 1);
  patternShiftHigh_ = static_cast<std::uint16_t>(patternShiftHigh_ << 1);
  attributeShiftLow_ = static_cast<std::uint16_t>(attributeShiftLow_ << 1);
  attributeShiftHigh_ = static_cast<std::uint16_t>(attributeShiftHigh_ << 1);
}

// The last n (up to 8) shifts, made taking in zeros, took in what shiftBackground says.
void Ppu2c02::takeSerialBits(int n) {
  if (n <= 0) return;
  const auto ones = static_cast<std::uint16_t>((1u << n) - 1);
  patternShiftHigh_ |= ones;
  if ((attributeShiftLow_ >> n & 1) != 0) attributeShiftLow_ |= ones;
  if ((attributeShiftHigh_ >> n & 1) != 0) attributeShiftHigh_ |= ones;
}

void Ppu2c02::shiftBackground() {
  patternShiftLow_ = static_cast<std::uint16_t>(patternShiftLow_ << 1);
  patternShiftHigh_ = static_cast<std::uint16_t>(patternShiftHigh_ << 1 | 1);
  attributeShiftLow_ = static_cast<std::uint16_t>(attributeShiftLow_ << 1 | (attributeShiftLow_ & 1));
  attributeShiftHigh_ =
      static_cast<std::uint16_t>(attributeShiftHigh_ << 1 | (attributeShiftHigh_ & 1));
}

void Ppu2c02::incrementCoarseX() { v_ = ppu_address::coarseXIncremented(v_); }

void Ppu2c02::incrementY() { v_ = ppu_address::yIncremented(v_); }

void Ppu2c02::fetchBackground(int d) {
  switch (d & 7) {
    case 0:
      incrementCoarseX();
      break;
    case 1:
      patternShiftLow_ = static_cast<std::uint16_t>((patternShiftLow_ & 0xFF00) | patternLowLatch_);
      patternShiftHigh_ =
          static_cast<std::uint16_t>((patternShiftHigh_ & 0xFF00) | patternHighLatch_);
      attributeShiftLow_ = static_cast<std::uint16_t>((attributeShiftLow_ & 0xFF00) |
                                                      ((attributeLatch_ & 1) != 0 ? 0xFF : 0));
      attributeShiftHigh_ = static_cast<std::uint16_t>((attributeShiftHigh_ & 0xFF00) |
                                                       ((attributeLatch_ & 2) != 0 ? 0xFF : 0));
      fetchTileByte<false>(1, (control_ & 0x10) != 0 ? 0x1000 : 0, nullptr);
      break;
    case 3:
    case 5:
    case 7:
      fetchTileByte<false>(d & 7, (control_ & 0x10) != 0 ? 0x1000 : 0, nullptr);
      break;
    default:
      break;
  }
}

void Ppu2c02::evaluateSprites(int line, int d) {
  if (d <= 64) {
    // Secondary OAM is cleared two dots a byte.
    evalReadByte_ = 0xFF;
    secondaryOam_[(d - 1) >> 1] = 0xFF;
    return;
  }
  if (d == 65) {
    evalDone_ = evalSprite0Found_ = evalCopying_ = false;
    evalSecondaryIndex_ = 0;
    overflowCountdown_ = 0;
    // Evaluation starts wherever the OAM address points.
    evalSprite_ = oamAddress_ >> 2;
    evalByte_ = oamAddress_ & 3;
    evalReadByte_ = oam_[oamAddress_];
    return;
  }
  if ((d & 1) != 0) {
    evalReadByte_ = oam_[oamAddress_];
    return;
  }
  if (d == 256) {
    latchedSprite0_ = evalSprite0Found_;
    latchedSpriteCount_ = evalSecondaryIndex_ >> 2;
  }

  auto nextSprite = [this] {
    evalSprite_ = (evalSprite_ + 1) & 63;
    if (evalSprite_ == 0) evalDone_ = true;
  };

  if (evalDone_) {
    // Past the end the even dots read secondary OAM where the next copy would go.
    evalSprite_ = (evalSprite_ + 1) & 63;
    evalReadByte_ = secondaryOam_[evalSecondaryIndex_ & 31];
  } else {
    const int height = (control_ & 0x20) != 0 ? 16 : 8;
    const int offset = line - evalReadByte_;
    const bool inRange = offset >= 0 && offset < height;
    if (!evalCopying_ && inRange) evalCopying_ = true;
    if (evalSecondaryIndex_ < 32) {
      secondaryOam_[evalSecondaryIndex_] = evalReadByte_;
      if (evalCopying_) {
        const bool xByte = (evalSecondaryIndex_ & 3) == 3;
        ++evalSecondaryIndex_;
        // The chip marks whichever sprite it examines first (at dot 66) as sprite 0: with the
        // OAM address left misaligned at dot 65, another sprite can take its place.
        if (d == 66) evalSprite0Found_ = true;
        // A copied byte moves the address on by one (carrying into the sprite index). The X
        // byte meets the Y comparison too: out of range it moves the address on by 4 and
        // drops the byte index instead, which is the same place unless misaligned.
        if (xByte) evalCopying_ = false;
        if (xByte && !inRange) {
          evalByte_ = 0;
          nextSprite();
        } else if (++evalByte_ == 4) {
          evalByte_ = 0;
          nextSprite();
        }
      } else {
        // The next sprite's Y overwrites the same byte. A Y out of range also realigns a
        // misaligned address: it moves on by 4 and drops the byte index.
        evalByte_ = 0;
        nextSprite();
      }
    } else {
      evalReadByte_ = secondaryOam_[0];
      if (evalCopying_) {
        spriteOverflow_ = true;
        if (++evalByte_ == 4) {
          evalByte_ = 0;
          nextSprite();
        }
        if (overflowCountdown_ == 0) {
          overflowCountdown_ = 3;
        } else if (--overflowCountdown_ == 0) {
          evalByte_ = 0;
          evalDone_ = true;
        }
      } else {
        // The console's overflow scan advances the byte index too: it reads diagonally.
        evalByte_ = (evalByte_ + 1) & 3;
        nextSprite();
      }
    }
  }
  oamAddress_ = static_cast<std::uint8_t>((evalByte_ & 3) | evalSprite_ << 2);
}

// Dots first..last (1..256) of evaluation, ending where evaluateSprites dot by dot would: the
// stretches where it only clears, scans for Y in range, or counts past the end go at once.
void Ppu2c02::evaluateSpan(int line, int first, int last) {
  if (last == 256) {
    evaluateLine(line, first);
    return;
  }
  int d = first;
  if (d <= 64) {
    const int stop = std::min(last, 64);
    std::fill(secondaryOam_.begin() + ((d - 1) >> 1), secondaryOam_.begin() + ((stop - 1) >> 1) + 1,
              std::uint8_t{0xFF});
    evalReadByte_ = 0xFF;
    d = stop + 1;
  }
  const int height = (control_ & 0x20) != 0 ? 16 : 8;
  while (d <= last) {
    if (d > 65 && evalDone_) {
      // Past the end only the sprite index moves; the odd dots read OAM, the even ones
      // secondary OAM where the next copy would go.
      const int evens = (last >> 1) - ((d - 1) >> 1);
      if (last == 256) {
        latchedSprite0_ = evalSprite0Found_;
        latchedSpriteCount_ = evalSecondaryIndex_ >> 2;
      }
      // Each even dot sets the address from the sprite index; an odd dot reads the address
      // as it stands (a register write may have moved it before the first even dot).
      const std::uint8_t base = evalByte_ & 3;
      auto addressAfter = [&](int steps) {
        return steps == 0 ? oamAddress_
                          : static_cast<std::uint8_t>(base | ((evalSprite_ + steps) & 63) << 2);
      };
      if ((last & 1) != 0) {
        evalReadByte_ = oam_[addressAfter(evens)];
      } else {
        evalReadByte_ = secondaryOam_[evalSecondaryIndex_ & 31];
      }
      oamAddress_ = addressAfter(evens);
      evalSprite_ = static_cast<std::uint8_t>((evalSprite_ + evens) & 63);
      return;
    }
    // The scan: each odd dot reads a Y, each even dot drops it when out of range.
    // Each dropped Y lands in the same secondary byte, so only the last one stays.
    if (d > 65 && (d & 1) != 0 && !evalCopying_ && evalSecondaryIndex_ < 32) {
      const std::uint32_t base = evalByte_ & 3;
      std::uint32_t sprite = evalSprite_;
      std::uint32_t address = oamAddress_;
      const int scanned = d;
      std::uint8_t dropped = 0;
      // Pairs of dots that fit before last and before 256, and sprites left before the wrap.
      const int pairs = std::min((std::min(last, 255) - d + 1) >> 1, static_cast<int>(64 - sprite));
      int n = 0;
      if (base == 0 && address == sprite << 2) {
        // Aligned: the next sprite in range is the next bit of the line's table.
        if (oamLinesDirty_) buildOamLines();
        const std::uint64_t ahead = oamLines_[height == 16 ? 1 : 0][line] >> sprite;
        n = std::min(pairs, ahead != 0 ? std::countr_zero(ahead) : static_cast<int>(64 - sprite));
        if (n != 0) dropped = oam_[((sprite + n - 1) & 63) << 2];
        address = ((sprite + n) & 63) << 2;
      } else {
        // Misaligned: the first Y out of range realigns the address.
        for (; n < pairs; ++n) {
          const std::uint8_t y = oam_[address];
          if (static_cast<unsigned>(line - y) < static_cast<unsigned>(height)) break;
          dropped = y;
          address = ((sprite + n + 1) & 63) << 2;
        }
        if (n != 0) evalByte_ = 0;
      }
      d += 2 * n;
      sprite = (sprite + n) & 63;
      if (n != 0 && sprite == 0) evalDone_ = true;
      if (d != scanned) {
        evalReadByte_ = dropped;
        secondaryOam_[evalSecondaryIndex_] = dropped;
        evalSprite_ = static_cast<std::uint8_t>(sprite);
        oamAddress_ = static_cast<std::uint8_t>(address);
      }
      if (evalDone_ || d > last) continue;
    }
    evaluateSprites(line, d);
    ++d;
  }
}

// Dots first..256 of evaluation in one loop with the state in locals, ending exactly where
// evaluateSprites dot by dot would. The loop steps from even dot to even dot, each even dot
// followed by the odd dot's read at the address it leaves.
void Ppu2c02::evaluateLine(int line, int first) {
  int d = first;
  if (d <= 64) {
    std::fill(secondaryOam_.begin() + ((d - 1) >> 1), secondaryOam_.end(), std::uint8_t{0xFF});
    evalReadByte_ = 0xFF;
    d = 65;
  }
  const unsigned height = (control_ & 0x20) != 0 ? 16 : 8;
  std::uint32_t read = evalReadByte_;
  std::uint32_t index = evalSecondaryIndex_;
  std::uint32_t sprite = evalSprite_;
  std::uint32_t byte = evalByte_;
  bool copying = evalCopying_;
  bool done = evalDone_;
  bool found0 = evalSprite0Found_;
  std::uint32_t countdown = overflowCountdown_;
  std::uint32_t address = oamAddress_;
  bool overflow = spriteOverflow_;
  if (d == 65) {
    done = found0 = copying = false;
    index = 0;
    countdown = 0;
    sprite = address >> 2;
    byte = address & 3;
    read = oam_[address];
    d = 66;
  } else if ((d & 1) != 0) {
    read = oam_[address];  // a register write may have moved the address
    ++d;
  }
  std::uint32_t latchedCount = latchedSpriteCount_;
  bool latched0 = latchedSprite0_;
  const std::uint8_t* oam = oam_.data();
  std::uint8_t* secondary = secondaryOam_.data();
  for (;; d += 2) {
    if (d == 256) {
      latched0 = found0;
      latchedCount = index >> 2;
    }
    if (done) {
      // Past the end only the sprite index moves; the odd dots read OAM, the even ones
      // secondary OAM where the next copy would go.
      latched0 = found0;
      latchedCount = index >> 2;
      const int evens = ((256 - d) >> 1) + 1;
      read = secondary[index & 31];
      sprite = (sprite + evens) & 63;
      address = (byte & 3) | sprite << 2;
      break;
    }
    const bool inRange = static_cast<unsigned>(line - static_cast<int>(read)) < height;
    if (index < 32) {
      if (!copying && !inRange) {
        // The dropped Y stays in the free secondary byte; an aligned scan jumps to the next
        // sprite in range by the line's table, stopping short of dot 256 and its latch.
        secondary[index] = static_cast<std::uint8_t>(read);
        byte = 0;  // a misaligned address realigns
        sprite = (sprite + 1) & 63;
        if (sprite == 0) done = true;
        if (!done && d < 254) {
          if (oamLinesDirty_) buildOamLines();
          const std::uint64_t ahead = oamLines_[height == 16 ? 1 : 0][line] >> sprite;
          const int n = std::min((254 - d) >> 1, ahead != 0 ? std::countr_zero(ahead)
                                                            : static_cast<int>(64 - sprite));
          if (n != 0) {
            read = oam[((sprite + n - 1) & 63) << 2];
            secondary[index] = static_cast<std::uint8_t>(read);
            sprite = (sprite + n) & 63;
            if (sprite == 0) done = true;
            d += 2 * n;
          }
        }
      } else if (!copying && d <= 248) {
        // In range with the whole copy before dot 256: its four bytes at once, the address
        // moving on by one each (see evaluateSprites for the X byte's step).
        const std::uint32_t at = byte | sprite << 2;
        const std::uint32_t x = oam[(at + 3) & 255];
        secondary[index] = static_cast<std::uint8_t>(read);
        secondary[index + 1] = oam[(at + 1) & 255];
        secondary[index + 2] = oam[(at + 2) & 255];
        secondary[index + 3] = static_cast<std::uint8_t>(x);
        // The chip marks whichever sprite it examines first (at dot 66) as sprite 0.
        if (d == 66) found0 = true;
        index += 4;
        const bool xInRange = static_cast<unsigned>(line - static_cast<int>(x)) < height;
        const std::uint32_t next = xInRange ? at + 4 : (at + 7) & ~3u;
        if (next > 255) done = true;
        byte = next & 3;
        sprite = (next >> 2) & 63;
        d += 6;
      } else {
        copying = true;
        const bool xByte = (index & 3) == 3;
        secondary[index] = static_cast<std::uint8_t>(read);
        ++index;
        if (d == 66) found0 = true;
        if (xByte) copying = false;
        if ((xByte && !inRange) || ++byte == 4) {
          byte = 0;
          sprite = (sprite + 1) & 63;
          if (sprite == 0) done = true;
        }
      }
    } else {
      read = secondary[0];
      if (!copying && inRange) copying = true;
      if (copying) {
        overflow = true;
        if (++byte == 4) {
          byte = 0;
          sprite = (sprite + 1) & 63;
          if (sprite == 0) done = true;
        }
        if (countdown == 0) {
          countdown = 3;
        } else if (--countdown == 0) {
          byte = 0;
          done = true;
        }
      } else {
        // The overflow scan advances the byte index too: it reads diagonally. The same steps
        // go on at once while the bytes it reads stay out of range, short of dot 256.
        byte = (byte + 1) & 3;
        sprite = (sprite + 1) & 63;
        if (sprite == 0) done = true;
        while (!done && d < 254) {
          const int y = oam[byte | sprite << 2];
          if (static_cast<unsigned>(line - y) < height) break;
          d += 2;
          byte = (byte + 1) & 3;
          sprite = (sprite + 1) & 63;
          if (sprite == 0) done = true;
        }
      }
    }
    address = (byte & 3) | sprite << 2;
    if (d >= 256) break;
    read = oam[address];
  }
  evalReadByte_ = static_cast<std::uint8_t>(read);
  evalSecondaryIndex_ = static_cast<std::uint8_t>(index);
  evalSprite_ = static_cast<std::uint8_t>(sprite);
  evalByte_ = static_cast<std::uint8_t>(byte);
  evalCopying_ = copying;
  evalDone_ = done;
  evalSprite0Found_ = found0;
  overflowCountdown_ = countdown;
  oamAddress_ = static_cast<std::uint8_t>(address);
  spriteOverflow_ = overflow;
  latchedSpriteCount_ = latchedCount;
  latchedSprite0_ = latched0;
}

// The pattern address of slot s's fetch (phase 4 low plane, 6 high) on `line`; an empty slot
// fetches tile $FF's last row.
std::uint16_t Ppu2c02::spritePatternAddress(int line, unsigned s, int phase, bool real) const {
  const std::uint8_t* entry = &secondaryOam_[s * 4];
  const bool tall = (control_ & 0x20) != 0;
  int tile = 0xFF;
  int row = tall ? 15 : 7;
  if (real) {
    tile = entry[1];
    row = (line == preRenderLine_ ? line & 0xFF : line) - entry[0];
    if ((entry[2] & 0x80) != 0) row = (tall ? 15 : 7) - row;
  }
  int address = tall ? (tile & 1) << 12 | ((tile & 0xFE) | ((row >> 3) & 1)) << 4 | (row & 7)
                     : ((control_ & 0x08) != 0 ? 0x1000 : 0) | tile << 4 | (row & 7);
  if (phase == 6) address |= 8;
  return static_cast<std::uint16_t>(address);
}

// Rendering on, line a rendering line: whether this unit makes the fetch whose address goes
// out on `dot` (odd) itself. The chip also fetches nametable bytes on the sprite slots' first
// four dots and on dot 339 that nothing uses; those are left out.
namespace {
bool fetchMade(int dot) {
  if ((dot & 1) == 0) return false;
  if (dot <= 257 || (dot >= 321 && dot <= 337)) return true;
  return dot < 321 && ((dot - 257) & 7) >= 4;
}
}  // namespace

// The address of the rendering fetch whose address goes out on `dot` (odd), as things stand
// before it, or -1 for none.
std::int32_t Ppu2c02::renderFetchAddress(int line, int dot) const {
  if (dot < 1 || dot > 339 || (dot & 1) == 0) return -1;
  const std::uint32_t v = v_;
  const std::int32_t nametable = static_cast<std::int32_t>(0x2000 | (v & 0x0FFF));
  if (dot >= 258 && dot <= 320) {
    const int phase = (dot - 257) & 7;
    if (phase < 4) return nametable;
    const auto slot = static_cast<unsigned>((dot - 257) >> 3);
    return spritePatternAddress(line, slot, phase, spriteSlotReal(line, slot));
  }
  if (dot >= 338) return nametable;
  const std::uint16_t patternBase = (control_ & 0x10) != 0 ? 0x1000 : 0;
  switch (dot & 7) {
    case 1:
      return nametable;
    case 3:
      return static_cast<std::int32_t>(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
    case 5:
      return patternBase | nametableLatch_ << 4 | ((v >> 12) & 7);
    default:
      return patternBase | nametableLatch_ << 4 | ((v >> 12) & 7) | 8;
  }
}

// The dots up to a $2007 read's refill one by one, then the refill itself. Every PPU cycle
// on a rendering line either puts an address out (ALE, the odd dots) or reads (the even ones):
// a state machine read on an even dot hears the byte that fetch read; on an odd dot the address
// latch, open to the data bus at once, keeps the byte the last read left, and both the buffer
// and that dot's fetch read from its high byte and that low byte.
[[gnu::noinline]] void Ppu2c02::stepRefill() {
  if (refillIn_ > 1) {
    --refillIn_;
    stepDot();
    return;
  }
  refillIn_ = 0;
  refillBuffer();
  // The access moves the address on as it ends.
  advanceVramAfterAccess();
}

[[gnu::noinline]] void Ppu2c02::refillBuffer() {
  const int line = scanline_;
  const int d = dot_;
  if (!renderingEnabled() || !renderingLine() || d == 0) {
    stepDot();
    readBuffer_ = bus_.read(refillAddress_);
    return;
  }
  // The byte on the data bus from the read of dot d - 1 (even) or d - 2 (d odd): a fetch this
  // unit made leaves it as the bus's last value, a nametable fetch it leaves out is looked up.
  auto lastRead = [&](int aleDot) -> std::uint8_t {
    if (aleDot >= 1 && fetchMade(aleDot)) return bus_.lastValue();
    return bus_.peek(static_cast<std::uint16_t>(0x2000 | (v_ & 0x0FFF)));
  };
  if ((d & 1) == 0) {
    readBuffer_ = lastRead(d - 1);
    stepDot();
    return;
  }
  const std::int32_t address = renderFetchAddress(line, d);
  const std::uint8_t latch = lastRead(d - 2);
  const bool made = fetchMade(d);
  stepDot();
  const std::uint8_t value = fetch(static_cast<std::uint16_t>((address & 0x3F00) | latch));
  readBuffer_ = value;
  if (!made) return;
  if (d >= 258 && d <= 320) {
    const unsigned s = static_cast<unsigned>((d - 257) >> 3);
    if (!spriteSlotReal(line, s)) return;
    const std::uint8_t bits = (spriteSlots_[s].attribute & 0x40) != 0 ? reverseBits(value) : value;
    if (((d - 257) & 7) == 4) {
      spriteSlots_[s].patternLow = bits;
    } else {
      spriteSlots_[s].patternHigh = bits;
    }
    spriteLineDirty_ = true;
    return;
  }
  switch (d & 7) {
    case 1:
      nametableLatch_ = value;
      break;
    case 3: {
      // v has moved on by a coarse X only at the tile's last dot: its bits still select.
      std::uint8_t a = value;
      if ((v_ & 0x40) != 0) a = static_cast<std::uint8_t>(a >> 4);
      if ((v_ & 0x02) != 0) a = static_cast<std::uint8_t>(a >> 2);
      attributeLatch_ = a & 3;
      break;
    }
    case 5:
      patternLowLatch_ = value;
      break;
    default:
      patternHighLatch_ = value;
      break;
  }
}

void Ppu2c02::fetchSprite(int line, int d, const StandardCartridgeSlot::PpuPages* direct) {
  clearOamAddressForNextLine(line);
  spriteLineDirty_ = true;
  const int c = d - 257;
  if (c == 0) {
    // The pre-render line has no evaluation of its own: its fetches take whatever secondary
    // OAM still holds in range of its line number's low byte, and the sprite 0 mark stays.
    spriteCount_ = line == preRenderLine_ ? 8 : latchedSpriteCount_;
    sprite0InLine_ = latchedSprite0_;
    slotsFetched_ = 0;
    fetchedLive_ = 0;
  }
  const int phase = c & 7;
  if (phase != 4 && phase != 6) return;

  const unsigned s = static_cast<unsigned>(c >> 3);
  if ((spritesUnsettled_ >> s & 1) != 0) settleSprites();
  const std::uint8_t* entry = &secondaryOam_[s * 4];
  const bool real = spriteSlotReal(line, s);
  const int attribute = real ? entry[2] : 0xFF;
  const std::uint16_t address = spritePatternAddress(line, s, phase, real);
  // Made even for empty slots.
  std::uint8_t bits = direct != nullptr ? fetchVia(direct, static_cast<std::uint16_t>(address))
                                        : fetch(static_cast<std::uint16_t>(address));
  if (!real) {
    bits = 0;
  } else if ((attribute & 0x40) != 0) {
    bits = reverseBits(bits);
  }
  SpriteSlot& slot = spriteSlots_[s];
  if (phase == 4) {
    slot.patternLow = bits;
    slot.attribute = static_cast<std::uint8_t>(attribute);
    slot.x = real ? entry[3] : 0xFF;
  } else {
    slot.patternHigh = bits;
    noteSlotFetched(s, real);
  }
}

// A slot's second pattern byte is in: once all eight are, only the real ones hold bits (a
// line whose fetches rendering cut short keeps what the slots it missed held).


void Ppu2c02::buildOamLines() {
  for (auto& table : oamLines_) table.fill(0);
  for (std::uint32_t s = 0; s < 64; ++s) {
    const int y = oam_[s * 4];
    for (int tall = 0; tall < 2; ++tall) {
      const int end = std::min(y + (tall != 0 ? 16 : 8), kHeight);
      for (int line = y; line < end; ++line) oamLines_[tall][line] |= std::uint64_t{1} << s;
    }
  }
  oamLinesDirty_ = false;
}

void Ppu2c02::buildSpriteLine() {
  if (spriteCountingEnded_) settleSprites();
  for (std::uint32_t groups = spriteGroups_; groups != 0; groups &= groups - 1) {
    std::memset(spriteLine_.data() + 8 * std::countr_zero(groups), 0, 8);
  }
  std::uint32_t groups = 0;
  // Lower slots are written last so that they win: a slot's eight pixels at once, the
  // opaque ones over what is there.
  for (std::uint32_t s = liveSlots_; s-- > 0;) {
    const SpriteSlot& slot = spriteSlots_[s];
    if ((slot.patternLow | slot.patternHigh) == 0) continue;
    const int start = (spriteCounting_ >> s & 1) != 0 ? slot.x : 0;
    const std::uint64_t pixels = kByteSpread[slot.patternLow] | kByteSpread[slot.patternHigh] << 1;
    std::uint64_t opaque = ((pixels | pixels >> 1) & kEveryByte) * 0xFF;
    if (start > kWidth - 8) opaque &= kFirstBytes[kWidth - start];  // none past the line's end
    std::uint8_t* at = spriteLine_.data() + start;
    std::uint64_t under;
    std::memcpy(&under, at, sizeof under);
    const std::uint64_t merged = (under & ~opaque) | ((pixels | (s << 2) * kEveryByte) & opaque);
    std::memcpy(at, &merged, sizeof merged);
    groups |= 1u << (start >> 3) | 1u << (std::min(start + 7, kWidth - 1) >> 3);
  }
  spriteGroups_ = groups;
  spriteLineDirty_ = false;
}

// Forced blank over pixels first..last: a unit that has started drawing (or starts within
// them) shifts nothing there and goes on after them with the pixels it has left; one still
// counting past them is not held up. Through the line's last pixel the units end the line.
[[gnu::noinline]] void Ppu2c02::spritesIdle(int first, int last) {
  if (spriteCountingEnded_) settleSprites();
  for (std::uint32_t s = 0; s < liveSlots_; ++s) {
    SpriteSlot& slot = spriteSlots_[s];
    const bool counting = (spriteCounting_ >> s & 1) != 0;
    const int start = counting ? slot.x : 0;
    if (start > last) continue;
    const int drawn = std::min(8, std::max(0, first - start));
    slot.patternLow = static_cast<std::uint8_t>(drawn == 8 ? 0 : slot.patternLow << drawn);
    slot.patternHigh = static_cast<std::uint8_t>(drawn == 8 ? 0 : slot.patternHigh << drawn);
    if (last == kWidth - 1) {
      slot.x = 0;
    } else {
      slot.x = static_cast<std::uint8_t>(last + 1);
      spriteCounting_ = static_cast<std::uint8_t>(spriteCounting_ | 1u << s);
    }
  }
  if (last == kWidth - 1) spriteCounting_ = 0;
  spriteLineDirty_ = true;
}

// The line's pixels drawn with rendering on from each unit's start: what a unit starting past
// pixel 248 had no room for stays in its shifters, and every unit has stopped counting. Made
// when a unit is next looked at (settleSprites), since the next line's fetches mostly
// replace every unit whole.
void Ppu2c02::spritesLineEnd() {
  spritesUnsettled_ = static_cast<std::uint8_t>((1u << liveSlots_) - 1);
  spriteCountingEnded_ = true;
}

[[gnu::noinline]] void Ppu2c02::settleSprites() {
  for (std::uint32_t s = 0; s < 8; ++s) {
    if ((spritesUnsettled_ >> s & 1) == 0) continue;
    SpriteSlot& slot = spriteSlots_[s];
    const int start = (spriteCounting_ >> s & 1) != 0 ? slot.x : 0;
    const int drawn = kWidth - start;
    slot.patternLow = static_cast<std::uint8_t>(drawn >= 8 ? 0 : slot.patternLow << drawn);
    slot.patternHigh = static_cast<std::uint8_t>(drawn >= 8 ? 0 : slot.patternHigh << drawn);
    slot.x = 0;
  }
  spritesUnsettled_ = 0;
  if (spriteCountingEnded_) spriteCounting_ = 0;
  spriteCountingEnded_ = false;
  spriteLineDirty_ = true;
}



void Ppu2c02::outputPixel(int line, int x) {
  int bgPattern = 0;
  int bgPalette = 0;
  if ((mask_ & 0x08) != 0 && (x >= 8 || (mask_ & 0x02) != 0)) {
    const unsigned b = 0x8000u >> fineX_;
    bgPattern = ((patternShiftHigh_ & b) != 0 ? 2 : 0) | ((patternShiftLow_ & b) != 0 ? 1 : 0);
    bgPalette = ((attributeShiftHigh_ & b) != 0 ? 2 : 0) | ((attributeShiftLow_ & b) != 0 ? 1 : 0);
  }

  int spritePixel = 0;
  int spriteAttribute = 0;
  bool spriteShown = false;
  if ((mask_ & 0x10) != 0 && (x >= 8 || (mask_ & 0x04) != 0)) {
    if (spriteLineDirty_) buildSpriteLine();
    // The first slot with an opaque pixel at x wins.
    const std::uint8_t winner = spriteLine_[x];
    if (winner != 0) {
      const std::uint32_t s = winner >> 2;
      spritePixel = winner & 3;
      spriteAttribute = spriteSlots_[s].attribute;
      const bool behind = (spriteAttribute & 0x20) != 0;
      if (s == 0 && sprite0InLine_ && bgPattern != 0 && x != 255) sprite0Hit_ = true;
      spriteShown = bgPattern == 0 || !behind;
    }
  }

  std::uint32_t entry;
  if (spriteShown) {
    if (options_.spriteColourRemap && options_.spriteColourRemap()) {
      const int k = ((spriteAttribute & 3) * 4 + spritePixel + 2) & 15;
      entry = (k & 3) == 0 ? 0 : paletteIndex(16 + k);
    } else {
      entry = paletteIndex(0x10 | (spriteAttribute & 3) << 2 | spritePixel);
    }
  } else if (bgPattern != 0) {
    entry = paletteIndex(bgPalette << 2 | bgPattern);
  } else if (!renderingEnabled() && (v_ & 0x3F00) == 0x3F00) {
    entry = paletteIndex(v_);  // the backdrop shows the entry v points at
  } else {
    entry = 0;
  }
  std::uint32_t colour = paletteRam_[entry];
  if ((mask_ & 0x01) != 0) colour &= 0x30;
  buffer(frontBuffer_)[line * kWidth + x] = colourTable_[(mask_ >> 5) * kColourCount + colour];
}

}  // namespace velbra::logic::hardware
