// The runs: runUntil's choice of path, and the stretches of dots it takes at once (a tile's
// dots, the sprite fetches, a blank line, the line's end, the evaluation's stretches), each
// leaving the unit as the dots one by one (ppu_dots.cpp) would.
#include "logic/hardware/ppu2c02/ppu_render_inline.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velbra::logic::hardware {

using namespace ppu_render;

namespace {

// The fewest whole tiles the line renderer takes at once: a few are not worth its set-up.
constexpr int kLineTiles = 8;

}  // namespace

// Flattened: the runs' helpers are called from here only, and inlining them into the one
// loop removes a call chain per run; a single dot is stepDot's, flattened itself.
[[gnu::flatten]] void Ppu2c02::runUntil(contracts::hardware::MasterTime time) {
  if (time < nextDotTime_) return;
  runTarget_ = time;
  // A hit the last catch-up found on its last dot is set on this one's first.
  if (sprite0HitDue_) [[unlikely]] {
    sprite0HitDue_ = false;
    sprite0Hit_ = true;
  }
  while (time >= nextDotTime_) {
    if (refillIn_ != 0) [[unlikely]] {
      stepRefill();
      continue;
    }
    // Lines after the picture and before the pre-render line only count, except the dot
    // that raises vertical blank: run them a line at a time.
    if (inBlankCount()) {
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
    // run those dots as one span, or, where the catch-up covers enough whole tiles (to the
    // line's end or into its middle), those at once from the next tile on and the dots left
    // over as a span.
    if (inVisiblePixels()) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      int last = static_cast<int>(std::min<std::int64_t>(256, dot_ + available - 1));
      const int tileEnd = ((dot_ - 1) | 7) + 1;
      const int wholeEnd = last & ~7;  // the last whole tile's last dot
      if (wholeEnd - tileEnd >= 8 * kLineTiles - ((dot_ & 7) == 1 ? 8 : 0)) {
        if ((dot_ & 7) == 1) {
          if (renderLine(wholeEnd)) continue;
        } else if (bus_.probe() == nullptr) {
          last = tileEnd;
        }
      }
      renderSpan(last, true);
      continue;
    }
    // And the rest of it with the next line's dot 0 where the catch-up reaches that.
    if (atLineEnd(time)) {
      finishLine();
      continue;
    }
    // The pre-render line's dots 2-255 and every rendering line's 321-337 fetch and shift the
    // same way, drawing nothing.
    if (inFetchOnlyDots()) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      const int end = dot_ <= 255 ? 255 : 337;
      renderSpan(static_cast<int>(std::min<std::int64_t>(end, dot_ + available - 1)), false);
      continue;
    }
    // A visible line with rendering off only shows one colour until dot 339.
    if (inBlankPixels()) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      blankSpan(static_cast<int>(std::min<std::int64_t>(339, dot_ + available - 1)));
      continue;
    }
    // The sprite fetches of dots 258-320 touch nothing the other dot work reads.
    if (inSpriteFetches()) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      fetchSpan(static_cast<int>(std::min<std::int64_t>(320, dot_ + available - 1)));
      continue;
    }
    // Dots 321-337 fetch the next line's first two tiles.
    if (inLineStartFetches()) {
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
    // Dots 338-340 of a visible line and the next one's dot 0 only count, but for dot 339
    // setting the sprite units counting.
    if (inLineTail()) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      const int from = dot_;
      // From 338 up to the next line's dot 0 (line 239: to its 340; line 240's dot 0 ends the
      // frame); dot 0 alone.
      const int end = from == 0 ? 0 : scanline_ < 239 ? 341 : 340;
      const int last = static_cast<int>(std::min<std::int64_t>(end, from + available - 1));
      if (from <= 339 && last >= 339) {
        if (spriteCountingEnded_) settleSprites();
        spriteCounting_ = 0xFF;
        spriteLineDirty_ = true;
      }
      nextDotTime_ += (last + 1 - from) * dotPeriod_;
      backgroundLatch_ = (mask_ & 0x08) != 0;
      if (last >= 340) {
        dot_ = last - 340;
        ++scanline_;
      } else {
        dot_ = last + 1;
      }
      continue;
    }
    if (inBlankPreRender()) {
      const std::int64_t available = (time - nextDotTime_) / dotPeriod_ + 1;
      const int last = static_cast<int>(std::min<std::int64_t>(338, dot_ + available - 1));
      nextDotTime_ += (last + 1 - dot_) * dotPeriod_;
      dot_ = last + 1;
      backgroundLatch_ = false;
      continue;
    }
    stepDot();
  }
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
    if (line != preRenderLine_) {
      // The real slots' two fetches each, in order, as fetchSprite makes them. Every unit is
      // replaced whole, so none need make its line end first.
      const int height = tall ? 16 : 8;
      const int base8 = (control_ & 0x08) != 0 ? 0x1000 : 0;
      for (std::uint32_t slot = 0; slot < real; ++slot) {
        const std::uint8_t* entry = &secondaryOam_[slot * 4];
        const std::uint8_t attribute = entry[2];
        const int tile = entry[1];
        int row = line - entry[0];
        if ((attribute & 0x80) != 0) row = height - 1 - row;
        const auto address = static_cast<std::uint16_t>(
            tall ? (tile & 1) << 12 | ((tile & 0xFE) | ((row >> 3) & 1)) << 4 | (row & 7)
                 : base8 | tile << 4 | (row & 7));
        std::uint8_t low = fetchVia(direct, address);
        std::uint8_t high = fetchVia(direct, static_cast<std::uint16_t>(address | 8));
        if ((attribute & 0x40) != 0) {
          low = reverseBits(low);
          high = reverseBits(high);
        }
        spriteSlots_[slot] = SpriteSlot{low, high, attribute, entry[3]};
      }
      if (real != 0) fetchedLive_ = real;
    } else {
      for (std::uint32_t slot = 0; slot < real; ++slot) {
        fetchSprite(line, 257 + static_cast<int>(slot) * 8 + 4, direct);
        fetchSprite(line, 257 + static_cast<int>(slot) * 8 + 6, direct);
      }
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
    fillPixels(row + from - 1, to - from + 1, colour);
    spritesIdle(from - 1, to - 1);
  }
  nextDotTime_ += (last + 1 - first) * dotPeriod_;
  dot_ = last + 1;
  backgroundLatch_ = false;
}

// Dots dot_..last (2..255 of a visible line, or with draw false 2..255 of the pre-render line
// or 321..337) with rendering on, as stepDot would run them one by one, a tile at a time: within a
// tile's eight dots nothing the pixels read changes (the fetches fill latches that reach the
// shifters only at the next tile), so each stretch of dots inside one tile shifts and reloads once,
// makes its fetches in order, and draws its pixels from an 8-bit window of the shifters. Sprite
// evaluation, which the pixels do not read, runs over the same dots after them.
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
    if (d >= 2) shiftBy(1);  // dot 1 reloads without a shift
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
          if (slot == 0 && sprite0InLine_ && opaque && x != 255) {
            noteSprite0Hit(nextDotTime_ + (x + 1 - first) * dotPeriod_);
          }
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
  if (draw) {
    if (last == 256) incrementY();
    evaluateSpan(line, first, last);
    if (last == 256) spritesLineEnd();
  }
  nextDotTime_ += (d - first) * dotPeriod_;
  dot_ = d;
  backgroundLatch_ = showBackground;
}

// Dots 257-340 of a visible line with rendering on and, above the last line, the next line's
// dot 0, which does nothing there: the horizontal copy and the sprite fetches, then the next
// line's first two tiles; 338-340 only count.
void Ppu2c02::finishLine() {
  const int line = scanline_;
  // Dot 257 as renderDot makes it, but for its shift and reload: they only touch shifters
  // that fetchLineStart fills afresh. Its nametable fetch is still heard.
  nametableLatch_ = fetch(static_cast<std::uint16_t>(0x2000 | (v_ & 0x0FFF)));
  v_ = static_cast<std::uint16_t>((v_ & ~0x041F) | (t_ & 0x041F));
  fetchSprite(line, 257);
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
          const int n = std::min(
              (254 - d) >> 1, ahead != 0 ? std::countr_zero(ahead) : static_cast<int>(64 - sprite));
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

}  // namespace velbra::logic::hardware
