// The "PPU_" state section. Save and load follow one field order; keep them side by side.

#include "logic/hardware/ppu2c02/ppu2c02.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>

namespace velbra::logic::hardware {

namespace hw = contracts::hardware;

namespace {

constexpr const char* kPositionOutOfRange = "PPU 的渲染位置超出合理范围";
// No FC-family timing comes near this; it keeps every dot index far from overflow.
constexpr std::int32_t kMaxLinesPerFrame = 1024;
// The picture unit is caught up at least once a frame; a state lagging more frames than this,
// or ahead of the clock by more than a few dots, was not written by a running machine.
constexpr std::int64_t kMaxFramesBehind = 8;
constexpr std::int64_t kMaxDotsAhead = 4;

std::int32_t readI32(hw::StateReader& in) {
  return static_cast<std::int32_t>(in.readU32());
}

// The word after the sprite fields: the front buffer in the low byte, the picture layout
// above it. Layout 0 (earlier states) holds both buffers raw; layout 1 the finished picture
// and only the part of the picture being drawn that this frame has already drawn, both as
// runs of equal pixels. The rest of the drawing buffer is redrawn before it is ever shown.
constexpr std::uint32_t kRawPictures = 0;
constexpr std::uint32_t kCompactPictures = 1;

// Chunks of pixels: a word with the top bit set is a run of that many copies of the next
// value; otherwise that many pixels follow as they are. Runs shorter than three stay literal,
// so a busy picture costs hardly more than its raw pixels.
constexpr std::uint32_t kRunFlag = 0x80000000u;
constexpr std::size_t kShortestRun = 3;

// Written straight into the stream: a chunk never costs more than four bytes a pixel (a run
// of three or more is eight bytes), so the picture's raw size and one word bound the whole.
void appendRuns(hw::StateBytes& out, const std::uint32_t* pixels, std::size_t count) {
  const std::size_t at = out.size();
  out.resize(at + 4 * count + 4);
  std::uint8_t* to = out.data() + at;
  auto putWord = [&to](std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(to, &value, 4);
      to += 4;
    } else {
      for (int i = 0; i < 4; ++i) *to++ = static_cast<std::uint8_t>(value >> (8 * i));
    }
  };
  std::size_t literalStart = 0;
  auto flushLiteral = [&](std::size_t end) {
    if (end == literalStart) return;
    putWord(static_cast<std::uint32_t>(end - literalStart));
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(to, pixels + literalStart, (end - literalStart) * 4);
      to += (end - literalStart) * 4;
    } else {
      for (std::size_t i = literalStart; i < end; ++i) putWord(pixels[i]);
    }
  };
  for (std::size_t i = 0; i < count;) {
    const std::uint32_t value = pixels[i];
    std::size_t end = i + 1;
    while (end < count && pixels[end] == value) ++end;
    if (end - i >= kShortestRun) {
      flushLiteral(i);
      putWord(kRunFlag | static_cast<std::uint32_t>(end - i));
      putWord(value);
      literalStart = end;
    }
    i = end;
  }
  flushLiteral(count);
  out.resize(static_cast<std::size_t>(to - out.data()));
}

void readRuns(hw::StateReader& in, std::uint32_t* pixels, std::size_t count) {
  for (std::size_t filled = 0; filled < count;) {
    const std::uint32_t word = in.readU32();
    const std::size_t length = word & ~kRunFlag;
    if (length == 0 || length > count - filled) {
      throw hw::stateCorruptError("状态里的画面数据超出合理范围");
    }
    if ((word & kRunFlag) != 0) {
      std::fill(pixels + filled, pixels + filled + length, in.readU32());
    } else {
      in.readU32Array(std::span(pixels + filled, length));
    }
    filled += length;
  }
}

}  // namespace

void Ppu2c02::saveState(hw::StateBytes& out) const {
  hw::appendTag(out, "PPU_");
  hw::appendU32(out, static_cast<std::uint32_t>(preRenderLine_));
  hw::appendU32(out, static_cast<std::uint32_t>(vblankDotIndex_));
  hw::appendBool(out, timingPending_);
  if (timingPending_) {
    hw::appendU32(out, static_cast<std::uint32_t>(pendingLines_));
    hw::appendU32(out, static_cast<std::uint32_t>(pendingVblankLine_));
    hw::appendBool(out, pendingOddFrameSkip_);
  }
  hw::appendBool(out, rescheduleNeeded_);
  hw::appendEvent(out, scheduler_, eventId_);

  hw::appendU64(out, static_cast<std::uint64_t>(nextDotTime_));
  hw::appendU32(out, static_cast<std::uint32_t>(scanline_));
  hw::appendU32(out, static_cast<std::uint32_t>(dot_));
  hw::appendBool(out, oddFrame_);
  hw::appendBool(out, backgroundLatch_);
  hw::appendU64(out, frameCount_);

  hw::appendByte(out, control_);
  hw::appendByte(out, mask_);
  hw::appendBool(out, vblankFlag_);
  hw::appendBool(out, sprite0Hit_);
  hw::appendBool(out, spriteOverflow_);
  hw::appendBool(out, vblankSuppress_);
  hw::appendByte(out, oamAddress_);
  // A refill still to come is saved as done: the byte at its address, the address stepped
  // as the access ends.
  std::uint8_t dataBuffer = readBuffer_;
  std::uint16_t v = addressCopyDue_ != kNoAddressCopy ? addressCopy_ : v_;
  if (refillIn_ != 0) {
    dataBuffer = bus_.peek(refillAddress_);
    v = addressAfterAccess();
  }
  hw::appendByte(out, dataBuffer);
  hw::appendByte(out, ioLatch_);
  hw::appendU16(out, v);
  hw::appendU16(out, t_);
  hw::appendByte(out, fineX_);
  hw::appendBool(out, writeToggle_);

  hw::appendBytes(out, oam_);
  hw::appendBytes(out, secondaryOam_);
  hw::appendBytes(out, paletteRam_);

  hw::appendByte(out, nametableLatch_);
  hw::appendByte(out, attributeLatch_);
  hw::appendByte(out, patternLowLatch_);
  hw::appendByte(out, patternHighLatch_);
  hw::appendU16(out, patternShiftLow_);
  hw::appendU16(out, patternShiftHigh_);
  hw::appendU16(out, attributeShiftLow_);
  hw::appendU16(out, attributeShiftHigh_);
  hw::appendByte(out, evalReadByte_);
  hw::appendByte(out, evalSecondaryIndex_);
  hw::appendByte(out, evalSprite_);
  hw::appendByte(out, evalByte_);
  hw::appendBool(out, evalCopying_);
  hw::appendBool(out, evalDone_);
  hw::appendBool(out, evalSprite0Found_);
  hw::appendU32(out, overflowCountdown_);
  hw::appendU32(out, latchedSpriteCount_);
  hw::appendBool(out, latchedSprite0_);
  // The units as their line end leaves them (spritesLineEnd).
  std::uint8_t counting = spriteCountingEnded_ ? 0 : spriteCounting_;
  for (std::uint32_t s = 0; s < 8; ++s) {
    SpriteSlot slot = spriteSlots_[s];
    if ((spritesUnsettled_ >> s & 1) != 0) {
      const int drawn = kWidth - ((spriteCounting_ >> s & 1) != 0 ? slot.x : 0);
      slot.patternLow = static_cast<std::uint8_t>(drawn >= 8 ? 0 : slot.patternLow << drawn);
      slot.patternHigh = static_cast<std::uint8_t>(drawn >= 8 ? 0 : slot.patternHigh << drawn);
      slot.x = 0;
    }
    hw::appendByte(out, slot.patternLow);
    hw::appendByte(out, slot.patternHigh);
    hw::appendByte(out, slot.attribute);
    hw::appendByte(out, slot.x);
  }
  hw::appendU32(out, spriteCount_);
  hw::appendBool(out, sprite0InLine_);

  // The word's third byte carries the OAM row a rendering switch left to overwrite (with, in
  // bit 7, a sprite 0 hit due on the next dot), the fourth the sprite units not counting (all
  // 0 in states of earlier versions).
  const std::uint32_t rowByte = oamCorruptRow_ | (sprite0HitDue_ ? 0x80u : 0u);
  hw::appendU32(out, static_cast<std::uint32_t>(static_cast<std::uint8_t>(~counting)) << 24 |
                         rowByte << 16 | kCompactPictures << 8 |
                         static_cast<std::uint32_t>(frontBuffer_));
  appendRuns(out, buffer(frontBuffer_ ^ 1), kPixels);
  const std::size_t drawn = drawnPixels();
  hw::appendU32(out, static_cast<std::uint32_t>(drawn));
  appendRuns(out, buffer(frontBuffer_), drawn);
}

std::size_t Ppu2c02::drawnPixels() const {
  // Dot d of a visible line draws pixel d - 1; the buffers swap at dot 0 of line 240.
  if (scanline_ < 240) {
    return static_cast<std::size_t>(scanline_) * kWidth + std::clamp(dot_ - 1, 0, kWidth);
  }
  return scanline_ == 240 && dot_ == 0 ? kPixels : 0;
}

void Ppu2c02::loadState(hw::StateReader& in) {
  in.expectTag("PPU_");
  preRenderLine_ = readI32(in);
  vblankDotIndex_ = readI32(in);
  timingPending_ = in.readBool();
  if (timingPending_) {
    pendingLines_ = readI32(in);
    pendingVblankLine_ = readI32(in);
    pendingOddFrameSkip_ = in.readBool();
  }
  rescheduleNeeded_ = in.readBool();
  if (eventId_ != 0) scheduler_.cancel(eventId_);
  eventId_ = in.restoreEvent(scheduler_, *this);

  nextDotTime_ = static_cast<hw::MasterTime>(in.readU64());
  scanline_ = readI32(in);
  dot_ = readI32(in);
  oddFrame_ = in.readBool();
  backgroundLatch_ = in.readBool();
  frameCount_ = in.readU64();
  frameEndKnown_ = false;
  ++a12Epoch_;
  nmiSourceHigh_ = true;  // the line's own state says what the source holds

  control_ = in.readU8();
  mask_ = in.readU8();
  vblankFlag_ = in.readBool();
  sprite0Hit_ = in.readBool();
  spriteOverflow_ = in.readBool();
  vblankSuppress_ = in.readBool();
  oamAddress_ = in.readU8();
  readBuffer_ = in.readU8();
  lastDataRead_ = INT64_MIN / 2;
  ioLatch_ = in.readU8();
  v_ = in.readU16() & 0x7FFF;
  addressCopyDue_ = kNoAddressCopy;
  t_ = in.readU16() & 0x7FFF;
  fineX_ = in.readU8() & 7;
  writeToggle_ = in.readBool();

  in.readBytes(oam_);
  oamLinesDirty_ = true;
  in.readBytes(secondaryOam_);
  in.readBytes(paletteRam_);
  for (std::uint8_t& entry : paletteRam_) entry &= 0x3F;
  pixelColoursDirty_ = true;

  nametableLatch_ = in.readU8();
  attributeLatch_ = in.readU8() & 3;
  patternLowLatch_ = in.readU8();
  patternHighLatch_ = in.readU8();
  patternShiftLow_ = in.readU16();
  patternShiftHigh_ = in.readU16();
  attributeShiftLow_ = in.readU16();
  attributeShiftHigh_ = in.readU16();
  evalReadByte_ = in.readU8();
  evalSecondaryIndex_ = in.readU8();
  evalSprite_ = in.readU8() & 63;
  evalByte_ = in.readU8();
  evalCopying_ = in.readBool();
  evalDone_ = in.readBool();
  evalSprite0Found_ = in.readBool();
  overflowCountdown_ = in.readU32();
  latchedSpriteCount_ = in.readU32();
  latchedSprite0_ = in.readBool();
  for (SpriteSlot& slot : spriteSlots_) {
    slot.patternLow = in.readU8();
    slot.patternHigh = in.readU8();
    slot.attribute = in.readU8();
    slot.x = in.readU8();
  }
  spriteCount_ = in.readU32();
  spriteLineDirty_ = true;
  sprite0InLine_ = in.readBool();

  const std::uint32_t layoutWord = in.readU32();
  const std::uint32_t front = layoutWord & 0xFF;
  const std::uint32_t layout = layoutWord >> 8 & 0xFF;
  const std::uint32_t corruptRow = layoutWord >> 16 & 0x7F;
  if (front > 1 || layout > kCompactPictures || corruptRow > 31) {
    throw hw::stateCorruptError(kPositionOutOfRange);
  }
  oamCorruptRow_ = static_cast<std::uint8_t>(corruptRow);
  sprite0HitDue_ = (layoutWord >> 23 & 1) != 0;
  // Earlier states read as every unit counting, as the units are from dot 339 to the line's end.
  spriteCounting_ = static_cast<std::uint8_t>(~(layoutWord >> 24));
  liveSlots_ = 8;
  spritesUnsettled_ = 0;
  spriteCountingEnded_ = false;
  refillIn_ = 0;
  frontBuffer_ = static_cast<std::int32_t>(front);
  std::optional<std::size_t> drawn;
  if (layout == kRawPictures) {
    in.readU32Array(frameBuffers_);
  } else {
    readRuns(in, buffer(frontBuffer_ ^ 1), kPixels);
    drawn = in.readCount(kPixels);
    readRuns(in, buffer(frontBuffer_), *drawn);
  }

  // Counts index the eight sprite slots, and the timing fields bound the dot loop: a value
  // outside what the unit itself can produce is refused rather than run.
  const std::int32_t vblankLine = vblankDotIndex_ / kDotsPerLine;
  const bool timingValid =
      preRenderLine_ >= 241 && preRenderLine_ < kMaxLinesPerFrame &&
      vblankDotIndex_ % kDotsPerLine == 1 && vblankLine >= 241 && vblankLine <= preRenderLine_ &&
      (!timingPending_ || (pendingVblankLine_ >= 241 && pendingLines_ > pendingVblankLine_ &&
                           pendingLines_ <= kMaxLinesPerFrame));
  const hw::MasterTime now = scheduler_.now();
  const hw::MasterTime frame =
      timingValid ? static_cast<hw::MasterTime>(preRenderLine_ + 1) * kDotsPerLine * dotPeriod_ : 0;
  const bool timeValid = timingValid && nextDotTime_ >= now - kMaxFramesBehind * frame - phase_ &&
                         nextDotTime_ <= now + kMaxDotsAhead * dotPeriod_ + phase_;
  if (!timingValid || !timeValid || spriteCount_ > 8 || latchedSpriteCount_ > 8 ||
      evalSecondaryIndex_ > 32 || scanline_ < 0 || dot_ < 0 || scanline_ > preRenderLine_ ||
      dot_ > 340) {
    throw hw::stateCorruptError(kPositionOutOfRange);
  }
  // Fewer drawn pixels would leave stale ones in a picture that is about to be shown.
  if (drawn && *drawn != drawnPixels()) throw hw::stateCorruptError(kPositionOutOfRange);
  linesPerFrame_ = preRenderLine_ + 1;
  vblankLine_ = vblankLine;
  idleSince_ = now;
  renderedUntil_ = 0;
  latchDrivenAt(now);
}

}  // namespace velbra::logic::hardware
