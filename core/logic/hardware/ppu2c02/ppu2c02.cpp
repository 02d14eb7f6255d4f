#include "logic/hardware/ppu2c02/ppu2c02.hpp"

#include <algorithm>
#include <utility>

#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

namespace hw = contracts::hardware;

namespace {

constexpr std::uint32_t kBlankPixel = 0xFF000000u;

shared::CoreError invalidArgument(std::string message) {
  return shared::CoreError("hardware.invalidArgument", std::move(message));
}

}  // namespace

Ppu2c02::Ppu2c02(MasterScheduler& scheduler, PpuBus14& bus, hw::SignalLine& nmiLine,
                 hw::MasterTime dotPeriod, hw::MasterTime phase, PpuOptions options)
    : scheduler_(scheduler),
      bus_(bus),
      nmiLine_(nmiLine),
      dotPeriod_(dotPeriod),
      phase_(phase),
      options_(std::move(options)) {
  if (dotPeriod < 1) throw invalidArgument("PPU 点时钟的主时钟周期数必须大于 0");
  if (phase < 0) throw invalidArgument("PPU 的相位不能为负");
  checkTiming(options_.linesPerFrame, options_.vblankLine);
  applyTiming(options_.linesPerFrame, options_.vblankLine, options_.oddFrameSkip);
  nmiSource_ = nmiLine_.addSource();
  frameBuffers_.assign(2 * kPixels, kBlankPixel);
  colourTable_ = buildColourTable();
  oam_.fill(0xFF);
  secondaryOam_.fill(0xFF);
  paletteRam_ = powerUpPalette();
  nextDotTime_ = scheduler_.now() + phase_;
}

Ppu2c02::Ppu2c02(MasterScheduler& scheduler, PpuBus14& bus, hw::SignalLine& nmiLine,
                 hw::MasterTime dotPeriod, hw::MasterTime phase)
    : Ppu2c02(scheduler, bus, nmiLine, dotPeriod, phase, PpuOptions{}) {}

Ppu2c02::~Ppu2c02() {
  if (eventId_ != 0) scheduler_.cancel(eventId_);
}

void Ppu2c02::checkTiming(std::int32_t lines, std::int32_t vblankLine) {
  if (vblankLine < 241) throw invalidArgument("PPU 的 vblank 起始行不能小于 241");
  if (lines <= vblankLine) throw invalidArgument("PPU 每帧的行数必须大于 vblank 起始行");
}

void Ppu2c02::applyTiming(std::int32_t lines, std::int32_t vblankLine, bool oddFrameSkip) {
  linesPerFrame_ = lines;
  vblankLine_ = vblankLine;
  oddFrameSkip_ = oddFrameSkip;
  preRenderLine_ = lines - 1;
  vblankDotIndex_ = vblankLine * kDotsPerLine + 1;
}

void Ppu2c02::setPhase(hw::MasterTime phase) {
  if (phase < 0) throw invalidArgument("PPU 的相位不能为负");
  phase_ = phase;
}

void Ppu2c02::setTiming(std::int32_t lines, std::int32_t vblankLine, bool oddFrameSkip) {
  checkTiming(lines, vblankLine);
  timingPending_ = true;
  pendingLines_ = lines;
  pendingVblankLine_ = vblankLine;
  pendingOddFrameSkip_ = oddFrameSkip;
  a12MayMove();
}

// The watcher sees the bus as fetches show it, one address per two-dot read cycle. An idle
// address stays on the bus until v moves, so before it goes it is told again for each read
// cycle it was held (a few are enough for any low-time filter): A12 left low for three CPU
// cycles between two $2006 writes counts like the gap between fetches does.
void Ppu2c02::leaveIdleAddress() {
  if (idleWatcher_ == nullptr || (renderingEnabled() && renderingLine())) return;
  constexpr hw::MasterTime kMostRepeats = 8;
  const hw::MasterTime since = std::max(idleSince_, renderedUntil_);
  const hw::MasterTime held =
      std::clamp<hw::MasterTime>((scheduler_.now() - since) / (2 * dotPeriod_), 0, kMostRepeats);
  const auto address = static_cast<std::uint16_t>(v_ & 0x3FFF);
  for (hw::MasterTime i = 0; i < held; ++i) idleWatcher_->ppuAddressObserved(address);
}

void Ppu2c02::showIdleAddress() {
  if (idleWatcher_ == nullptr || (renderingEnabled() && renderingLine())) return;
  idleSince_ = scheduler_.now();
  idleWatcher_->ppuAddressObserved(static_cast<std::uint16_t>(v_ & 0x3FFF));
}

void Ppu2c02::setNmi(bool level) {
  nmiSourceHigh_ = level;
  nmiLine_.set(nmiSource_, level);
}

void Ppu2c02::touch() {
  runTo(scheduler_.now());
  if (rescheduleNeeded_) {
    rescheduleNeeded_ = false;
    scheduleNext();
  }
}

void Ppu2c02::catchUp(hw::MasterTime time) {
  runTo(time);
  if (rescheduleNeeded_) {
    rescheduleNeeded_ = false;
    scheduleNext();
  }
}

void Ppu2c02::onEvent(hw::MasterTime time, std::int32_t /*tag*/) {
  eventId_ = 0;
  runTo(time);
  rescheduleNeeded_ = false;
  scheduleNext();
}

void Ppu2c02::scheduleNext() {
  const std::int32_t current = scanline_ * kDotsPerLine + dot_;
  const std::int32_t preRender = preRenderLine_ * kDotsPerLine;
  std::int32_t ahead;
  bool toVblank = true;
  if (vblankDotIndex_ >= current) {
    ahead = vblankDotIndex_ - current;
  } else if (current <= preRender + 1) {
    ahead = preRender + 1 - current;  // flags clear
    toVblank = false;
  } else if (current > preRender + 339) {
    ahead = vblankDotIndex_ + linesPerFrame_ * kDotsPerLine - current;  // next vertical blank
  } else {
    ahead = preRender + 339 - current;  // odd-frame skip decision
    toVblank = false;
  }
  // The CPU takes an NMI that rose strictly before its cycle's end: the vertical-blank dot
  // on that very clock is first seen by the next cycle, whose $2002 read can still suppress
  // it (PPU frame timing: a read on the flag's clock or one later suppresses the NMI; with
  // the CPU's cycle starting on the dot, that read is the next cycle's).
  const hw::MasterTime late = toVblank ? 1 : 0;
  if (eventId_ != 0) scheduler_.cancel(eventId_);
  eventId_ = scheduler_.schedule(ahead * dotPeriod_ + nextDotTime_ + late, *this, 0);
}

void Ppu2c02::reset(bool hard) {
  if (timingPending_) {
    applyTiming(pendingLines_, pendingVblankLine_, pendingOddFrameSkip_);
    timingPending_ = false;
  }
  if (eventId_ != 0) scheduler_.cancel(eventId_);
  eventId_ = 0;
  rescheduleNeeded_ = false;
  control_ = 0;
  mask_ = 0;
  pixelColoursDirty_ = true;
  writeToggle_ = false;
  readBuffer_ = 0;
  lastDataRead_ = INT64_MIN / 2;
  ioLatch_ = 0;
  vblankSuppress_ = false;
  oddFrame_ = false;
  scanline_ = 0;
  dot_ = 0;
  spriteCount_ = 0;
  spriteLineDirty_ = true;
  sprite0InLine_ = false;
  // The slots keep their bytes, but nothing is drawn from them before the next fetches.
  liveSlots_ = 0;
  spriteCounting_ = 0xFF;
  spritesUnsettled_ = 0;
  spriteCountingEnded_ = false;
  refillIn_ = 0;
  addressCopyDue_ = kNoAddressCopy;
  latchedSpriteCount_ = 0;
  latchedSprite0_ = false;
  patternShiftLow_ = patternShiftHigh_ = 0;
  attributeShiftLow_ = attributeShiftHigh_ = 0;
  nametableLatch_ = attributeLatch_ = patternLowLatch_ = patternHighLatch_ = 0;
  if (hard) {
    vblankFlag_ = sprite0Hit_ = spriteOverflow_ = false;
    sprite0HitDue_ = false;
    oamAddress_ = 0;
    oamCorruptRow_ = 0;
    v_ = t_ = 0;
    fineX_ = 0;
    oam_.fill(0xFF);
    oamLinesDirty_ = true;
    secondaryOam_.fill(0xFF);
    frameCount_ = 0;
    paletteRam_ = powerUpPalette();
    std::fill(frameBuffers_.begin(), frameBuffers_.end(), kBlankPixel);
    frontBuffer_ = 0;
  }
  nextDotTime_ = scheduler_.now() + phase_;
  frameEndKnown_ = false;
  ++a12Epoch_;
  idleSince_ = scheduler_.now();
  renderedUntil_ = 0;
  latchDrivenAt(scheduler_.now());
  setNmi(vblankFlag_ && (control_ & 0x80) != 0);
  scheduleNext();
}

void Ppu2c02::releaseLines() {
  if (eventId_ != 0) scheduler_.cancel(eventId_);
  eventId_ = 0;
  setNmi(false);
}

hw::PpuFrame Ppu2c02::frame() const {
  if (frameCount_ == 0) return hw::PpuFrame{};
  return hw::PpuFrame{kWidth, kHeight, buffer(frontBuffer_ ^ 1), kPixels};
}

void Ppu2c02::predictFrameEnd() const {
  const std::int32_t current = scanline_ * kDotsPerLine + dot_;
  const std::int32_t end = 240 * kDotsPerLine;
  std::int64_t ahead = end - current;
  if (current > end) {
    ahead += linesPerFrame_ * kDotsPerLine;
    // The odd frame's skip is still to come: decided by the background enable as dot 338
    // left it, which is $2001 now unless dot 338 has already run.
    const std::int32_t decision = preRenderLine_ * kDotsPerLine + 339;
    const bool background = current == decision ? backgroundLatch_ : (mask_ & 0x08) != 0;
    if (current <= decision && oddFrameSkip_ && oddFrame_ && background) --ahead;
  }
  frameEnd_ = nextDotTime_ + ahead * dotPeriod_;
  frameEndKnown_ = true;
}

hw::VideoPosition Ppu2c02::positionAt(hw::MasterTime time) const {
  const std::int32_t current = scanline_ * kDotsPerLine + dot_;
  hw::VideoPosition position;
  position.frame = current > 240 * kDotsPerLine && frameCount_ > 0 ? frameCount_ - 1 : frameCount_;
  position.scanline = scanline_;
  position.dot = dot_;
  if (time < nextDotTime_) return position;
  std::int64_t dots = (time - nextDotTime_) / dotPeriod_ + 1;
  bool odd = oddFrame_;
  const bool skipping = oddFrameSkip_ && (mask_ & 0x08) != 0;
  while (dots > 0) {
    const std::int32_t lineLength =
        position.scanline == preRenderLine_ && odd && skipping ? kDotsPerLine - 1 : kDotsPerLine;
    const std::int64_t left = lineLength - position.dot;
    if (dots < left) {
      position.dot += static_cast<std::int32_t>(dots);
      break;
    }
    dots -= left;
    position.dot = 0;
    if (++position.scanline == linesPerFrame_) {
      position.scanline = 0;
      odd = !odd;
      ++position.frame;
    }
  }
  return position;
}

std::array<std::uint32_t, kColourCount> Ppu2c02::palette() const {
  std::array<std::uint32_t, kColourCount> colours{};
  const int emphasis = mask_ >> 5;
  const bool grey = (mask_ & 0x01) != 0;
  for (int c = 0; c < kColourCount; ++c) {
    colours[c] = colourTable_[emphasis * kColourCount + (grey ? c & 0x30 : c)];
  }
  return colours;
}

}  // namespace velbra::logic::hardware
