#pragma once
// What the picture unit's three rendering paths share (ppu_dots.cpp, the dot-by-dot reference;
// ppu_runs.cpp, the runs; ppu_line.cpp, the whole-line renderer): the bit-spreading tables, the
// fetch helpers each path inlines, and the background shifters' steps.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "logic/hardware/ppu2c02/ppu2c02.hpp"

namespace velbra::logic::hardware {

namespace ppu_render {

// Bit 7 - k of a byte to bit 4k of a word: a tile row's pixels, one nibble each.
inline constexpr std::array<std::uint32_t, 256> kNibbleSpread = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    for (std::uint32_t k = 0; k < 8; ++k) table[b] |= (b >> (7 - k) & 1) << (4 * k);
  }
  return table;
}();

// Bit 7 - k of a byte to byte k of a word as it lies in memory: a tile row's pixels, one byte
// each, left to right.
inline constexpr std::array<std::uint64_t, 256> kByteSpread = [] {
  std::array<std::uint64_t, 256> table{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    for (std::uint32_t k = 0; k < 8; ++k) {
      const std::uint32_t shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
      table[b] |= std::uint64_t{(b >> (7 - k)) & 1u} << shift;
    }
  }
  return table;
}();

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// Per n (1-8): a word whose first n bytes in memory are all ones, the rest zero.
inline constexpr std::array<std::uint64_t, 9> kFirstBytes = [] {
  std::array<std::uint64_t, 9> table{};
  for (std::uint32_t n = 0; n <= 8; ++n) {
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
      table[n] |= std::uint64_t{0xFF} << shift;
    }
  }
  return table;
}();

constexpr std::uint8_t reverseBits(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// `count` pixels of one colour from `out` on, eight a step (a blank line's 256 would take a
// store each).
inline void fillPixels(std::uint32_t* out, int count, std::uint32_t colour) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
  for (; k + 8 <= count; k += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4), four);
  }
#endif
  for (; k < count; ++k) out[k] = colour;
}

// Pixels from..to - 1 (multiples of 8) of a row from their palette entries (background
// ones, 0-15; sprites aside): colourEntriesWide where the host has AVX2, then
// colourEntriesByPairs, two pixels at a time by `pairs` (per two entries a, b as a | b << 4,
// colours a then b as they lie in memory: Ppu2c02::pixelPairs_).
void colourEntries(std::uint32_t* row, const std::uint8_t* entries, const std::uint32_t* colours,
                   const std::uint64_t* pairs, int from, int to);
void colourEntriesByPairs(std::uint32_t* row, const std::uint8_t* entries,
                          const std::uint32_t* colours, const std::uint64_t* pairs, int from,
                          int to);
// 32 pixels a step, the last step ending at to - 1: what it did up to (to, or from when fewer
// than 32 pixels are left or the host lacks AVX2 (wideColoursAvailable)).
bool wideColoursAvailable();
int colourEntriesWide(std::uint32_t* row, const std::uint8_t* entries, const std::uint32_t* colours,
                      int from, int to);

}  // namespace ppu_render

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
      std::uint8_t a =
          fetchVia<kA12>(direct, static_cast<std::uint16_t>(0x23C0 | (v_ & 0x0C00) |
                                                            ((v_ >> 4) & 0x38) | ((v_ >> 2) & 7)));
      if ((v_ & 0x40) != 0) a = static_cast<std::uint8_t>(a >> 4);
      if ((v_ & 0x02) != 0) a = static_cast<std::uint8_t>(a >> 2);
      attributeLatch_ = a & 3;
      break;
    }
    case 5:
      patternLowLatch_ = fetchVia<kA12>(
          direct,
          static_cast<std::uint16_t>(patternBase | nametableLatch_ << 4 | ((v_ >> 12) & 7)));
      break;
    default:
      patternHighLatch_ = fetchVia<kA12>(
          direct,
          static_cast<std::uint16_t>(patternBase | nametableLatch_ << 4 | ((v_ >> 12) & 7) | 8));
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

// What the shifters take in at the right: 0 into the low plane's, 1 into the high plane's,
// and into each palette shifter its own last bit (the tile's palette latch feeds it). Normally
// the reload every eight dots overwrites those bits before they reach the pixels; a reload
// missed with rendering off around it lets them through.
inline void Ppu2c02::shiftBackgroundInZeros() {
  patternShiftLow_ = static_cast<std::uint16_t>(patternShiftLow_ << 1);
  patternShiftHigh_ = static_cast<std::uint16_t>(patternShiftHigh_ << 1);
  attributeShiftLow_ = static_cast<std::uint16_t>(attributeShiftLow_ << 1);
  attributeShiftHigh_ = static_cast<std::uint16_t>(attributeShiftHigh_ << 1);
}

// The last n (up to 8) shifts, made taking in zeros, took in what shiftBackground says.
inline void Ppu2c02::takeSerialBits(int n) {
  if (n <= 0) return;
  const auto ones = static_cast<std::uint16_t>((1u << n) - 1);
  patternShiftHigh_ |= ones;
  if ((attributeShiftLow_ >> n & 1) != 0) attributeShiftLow_ |= ones;
  if ((attributeShiftHigh_ >> n & 1) != 0) attributeShiftHigh_ |= ones;
}

inline void Ppu2c02::shiftBackground() {
  patternShiftLow_ = static_cast<std::uint16_t>(patternShiftLow_ << 1);
  patternShiftHigh_ = static_cast<std::uint16_t>(patternShiftHigh_ << 1 | 1);
  attributeShiftLow_ =
      static_cast<std::uint16_t>(attributeShiftLow_ << 1 | (attributeShiftLow_ & 1));
  attributeShiftHigh_ =
      static_cast<std::uint16_t>(attributeShiftHigh_ << 1 | (attributeShiftHigh_ & 1));
}

inline void Ppu2c02::incrementCoarseX() {
  v_ = ppu_address::coarseXIncremented(v_);
}

inline void Ppu2c02::incrementY() {
  v_ = ppu_address::yIncremented(v_);
}

inline void Ppu2c02::fetchBackground(int d) {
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

}  // namespace velbra::logic::hardware
