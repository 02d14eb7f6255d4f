// The dot-by-dot reference: one dot of counters and flags, background fetches, sprite
// evaluation and fetches, and the pixel multiplexer at a time. Every fetch is a real PPU bus
// read on the dot the chip makes it, so cartridge hardware watching the address lines sees the
// console's sequence. The runs (ppu_runs.cpp) and the whole-line renderer (ppu_line.cpp) must
// leave the unit exactly as these dots do.
#include "logic/hardware/ppu2c02/ppu_render_inline.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velbra::logic::hardware {

using namespace ppu_render;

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

// Flattened: the per-dot helpers are called from here (and the runs) only, and inlining them
// removes a call chain per dot.
[[gnu::flatten]] void Ppu2c02::stepDot() {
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
      vblankFlag_ = sprite0Hit_ = sprite0HitDue_ = spriteOverflow_ = false;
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
      const auto value =
          static_cast<std::uint8_t>((v.value & v.drivenMask) | (~v.drivenMask & bus_.lastValue()));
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

// A sprite is in range from line Y for 8 or 16 lines: the sets are running masks, each sprite
// joining at its first line and leaving after its last (a sprite at Y 240 or more is on none).
void Ppu2c02::buildOamLines() {
  std::array<std::uint64_t, kHeight> joins{};
  std::array<std::array<std::uint64_t, kHeight + 16>, 2> leaves{};
  for (std::uint32_t s = 0; s < 64; ++s) {
    const std::uint32_t y = oam_[s * 4];
    if (y >= kHeight) continue;
    const std::uint64_t bit = std::uint64_t{1} << s;
    joins[y] |= bit;
    leaves[0][y + 8] |= bit;
    leaves[1][y + 16] |= bit;
  }
  std::uint64_t short8 = 0;
  std::uint64_t tall16 = 0;
  for (int line = 0; line < kHeight; ++line) {
    short8 = (short8 | joins[line]) & ~leaves[0][line];
    tall16 = (tall16 | joins[line]) & ~leaves[1][line];
    oamLines_[0][line] = short8;
    oamLines_[1][line] = tall16;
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
      // Made while this dot (x + 1) runs, nextDotTime_ its time.
      if (s == 0 && sprite0InLine_ && bgPattern != 0 && x != 255) noteSprite0Hit(nextDotTime_);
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
