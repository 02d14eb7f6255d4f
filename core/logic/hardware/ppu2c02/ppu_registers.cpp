// $2000-$2007 as the CPU sees them. Every access first runs the unit up to the present.

#include "logic/hardware/ppu2c02/ppu2c02.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace velbra::logic::hardware {

namespace hw = contracts::hardware;

namespace {

// Dots 257-320: each sprite's eight dots read its Y, tile, attributes and X from secondary
// OAM, then X again while its pattern is fetched.
int fetchSecondaryAddress(int d) {
  return ((d - 257) >> 3) * 4 + (((d - 1) & 4) != 0 ? 3 : (d - 1) & 3);
}

}  // namespace

std::uint8_t Ppu2c02::readPalette(std::uint32_t address) const {
  const std::uint8_t entry = paletteRam_[paletteIndex(address)];
  return static_cast<std::uint8_t>(entry & ((mask_ & 0x01) != 0 ? 0x30 : 0x3F));
}

std::uint8_t Ppu2c02::readOamData(int d) const {
  if (renderingEnabled() && scanline_ < 240) {
    // While rendering, the data lines carry whatever the evaluation circuit is reading.
    if (d >= 1 && d <= 64) return 0xFF;
    if (d >= 65 && d <= 256) return evalReadByte_;
    if (d >= 257 && d <= 320) return secondaryOam_[fetchSecondaryAddress(d)];
    return secondaryOam_[0];
  }
  const std::uint8_t value = oam_[oamAddress_];
  // The attribute byte has no storage for bits 2-4.
  return (oamAddress_ & 3) == 2 ? static_cast<std::uint8_t>(value & 0xE3) : value;
}

// OAM and secondary OAM share one array of 32 rows, secondary OAM's address selecting the
// row on the evaluation's clearing and copying dots and on the sprite fetches' reads of
// secondary OAM (dots 257-320, on the pre-render line too). Rendering switched off there
// leaves that row selected, and switching it back on copies row 0 (OAM bytes 0-7) over it.
void Ppu2c02::switchRendering(std::uint8_t newMask) {
  const bool on = (newMask & 0x18) != 0;
  if (renderingEnabled() && !on) {
    // Rendering stopped mid-frame: the fetches held the bus until now.
    if (renderingLine()) renderedUntil_ = scheduler_.now();
    if (scanline_ < 240 && dot_ >= 1 && dot_ <= 256) {
      oamCorruptRow_ = dot_ <= 64 ? static_cast<std::uint8_t>((dot_ - 1) >> 1)
                                  : static_cast<std::uint8_t>(evalSecondaryIndex_ & 31);
    } else if (renderingLine() && dot_ >= 257 && dot_ <= 320) {
      oamCorruptRow_ = static_cast<std::uint8_t>(fetchSecondaryAddress(dot_));
    }
  } else if (!renderingEnabled() && on && oamCorruptRow_ != 0 && renderingLine()) {
    // Switched on again on a visible line's clearing dots, the clear selects its rows
    // afresh before evaluation reads OAM, and nothing is copied: a frame that stops and
    // resumes rendering there keeps its sprites for the lines below (sprite overflow
    // emulation ROM, #3). A guess that fits both that ROM and the copies seen otherwise.
    // Switched on outside the rendering lines, the copy waits for the pre-render line.
    if (!(scanline_ < 240 && dot_ >= 1 && dot_ <= 64)) copyOamRowZeroOverCorruptRow();
    oamCorruptRow_ = 0;
  }
}

void Ppu2c02::copyOamRowZeroOverCorruptRow() {
  std::copy_n(oam_.begin(), 8, oam_.begin() + 8 * oamCorruptRow_);
  oamLinesDirty_ = true;
}

// A read latches PPUSTATUS bit 7 when M2 rises, but bits 5 and 6 and the OAM data lines only
// when it falls, about two dots later: they show what the coming dot leaves. Running that
// dot now is safe, as the CPU cannot touch the unit again within it.
void Ppu2c02::runDotForReadEnd() {
  runDotsForReadEnd(nextDotTime_);
}

void Ppu2c02::runDotsForReadEnd(hw::MasterTime until) {
  runTo(until);
  if (rescheduleNeeded_) {
    rescheduleNeeded_ = false;
    scheduleNext();
  }
}

// A fetch reads on the dot after the one that put its address out, the low byte from the
// address latch and the high byte from the address lines as they are then. v changed by a
// $2006 copy (takeAddressCopy) between the two dots of a nametable or attribute fetch: the
// read takes the new v's high byte with the old one's low byte. (Pattern fetches' high bytes
// do not come from v.)
void Ppu2c02::hybridFetch(std::uint16_t before) {
  if (!renderingEnabled() || !renderingLine()) return;
  const int ale = dot_ - 1;
  if (!((ale >= 1 && ale <= 257) || (ale >= 321 && ale <= 337))) return;
  const int phase = ale & 7;
  if (phase == 1) {
    const auto address =
        static_cast<std::uint16_t>(((0x2000 | (v_ & 0x0F00)) & 0xFF00) | (before & 0xFF));
    nametableLatch_ = fetch(address);
  } else if (phase == 3 && ale <= 256) {
    const std::uint16_t low = (before >> 4 & 0x38) | (before >> 2 & 7);
    const auto address = static_cast<std::uint16_t>(0x2300 | (v_ & 0x0C00) | 0xC0 | low);
    std::uint8_t a = fetch(address);
    if ((before & 0x40) != 0) a = static_cast<std::uint8_t>(a >> 4);
    if ((before & 0x02) != 0) a = static_cast<std::uint8_t>(a >> 2);
    attributeLatch_ = a & 3;
  }
}

// The second $2006 write's copy into v, on its dot: the dots before it ran with the old v,
// and a fetch whose address went out on the last of them reads the hybrid (hybridFetch).
void Ppu2c02::takeAddressCopy() {
  runUntil(addressCopyDue_);
  addressCopyDue_ = kNoAddressCopy;
  leaveIdleAddress();
  const std::uint16_t before = v_;
  v_ = addressCopy_;
  hybridFetch(before);
  showIdleAddress();
  a12MayMove();
}

// A data port access while the last read's refill is still to come: that one ends now.
void Ppu2c02::finishRefill() {
  if (refillIn_ == 0) return;
  refillIn_ = 0;
  readBuffer_ = bus_.read(refillAddress_);
  advanceVramAfterAccess();
}

std::uint16_t Ppu2c02::addressAfterAccess() const {
  if (renderingEnabled() && renderingLine()) {
    // The access collides with the rendering counters: both increments happen.
    return ppu_address::yIncremented(ppu_address::coarseXIncremented(v_));
  }
  return static_cast<std::uint16_t>((v_ + ((control_ & 0x04) != 0 ? 32 : 1)) & 0x7FFF);
}

// The I/O latch is a row of capacitors: a bit holds what was last driven onto it for about
// 0.6 s (36 frames of dots) and then reads 0. Writes drive all eight bits, reads the bits
// the register answers with.
namespace {
constexpr hw::MasterTime kLatchDecayDots = 36 * 262 * 341;
}  // namespace

// Fast path: before latchDecayAt_ no set bit can have decayed, and the bits are left alone.
// Inlined, with the bits each access drives known: the store per bit unrolls.
[[gnu::always_inline]] inline void Ppu2c02::decayLatch(hw::MasterTime now) {
  if (now < latchDecayAt_) [[likely]]
    return;
  const hw::MasterTime decay = kLatchDecayDots * dotPeriod_;
  latchDecayAt_ = INT64_MAX;
  for (int bit = 0; bit < 8; ++bit) {
    if ((ioLatch_ >> bit & 1) == 0) continue;
    if (now - latchDriven_[bit] >= decay) {
      ioLatch_ = static_cast<std::uint8_t>(ioLatch_ & ~(1u << bit));
    } else {
      latchDecayAt_ = std::min(latchDecayAt_, latchDriven_[bit] + decay);
    }
  }
}

[[gnu::always_inline]] inline void Ppu2c02::refreshLatch(std::uint8_t value,
                                                         std::uint8_t drivenBits,
                                                         hw::MasterTime now) {
  if (drivenBits == 0xFF) {
    latchDriven_.fill(now);
  } else {
    for (std::uint32_t bits = drivenBits; bits != 0; bits &= bits - 1) {
      latchDriven_[static_cast<std::size_t>(std::countr_zero(bits))] = now;
    }
  }
  ioLatch_ = static_cast<std::uint8_t>((ioLatch_ & ~drivenBits) | (value & drivenBits));
  // A bit set now decays no sooner than this; the bits driven again only later than before,
  // so the earliest time kept stays a safe one (decayLatch works it out again when it comes).
  if ((value & drivenBits) != 0) {
    latchDecayAt_ = std::min(latchDecayAt_, now + kLatchDecayDots * dotPeriod_);
  }
}

void Ppu2c02::latchDrivenAt(hw::MasterTime now) {
  latchDriven_.fill(now);
  latchDecayAt_ = now + kLatchDecayDots * dotPeriod_;
}

bool Ppu2c02::statusReadSteady(hw::MasterTime now) {
  if (bus_.probe() != nullptr) return false;
  if (steadyStatus_.at != nextDotTime_ || steadyStatus_.epoch != a12Epoch_) [[unlikely]] {
    refreshSteadyStatus();
  }
  return now < steadyStatus_.until;
}

// A read at `now` runs the dots from dot index `from` (dot_) up to from + ahead - 1, ahead being
// (now - nextDotTime_) / dotPeriod_ + 1 (0 before nextDotTime_): it is steady while from + ahead
// stays below a bound B, that is before nextDotTime_ + (B - from - 1) * dotPeriod_ (never when
// B <= from).
[[gnu::noinline]] void Ppu2c02::refreshSteadyStatus() {
  steadyStatus_.at = nextDotTime_;
  steadyStatus_.epoch = a12Epoch_;
  steadyStatus_.until = std::numeric_limits<hw::MasterTime>::min();
  if (sprite0HitDue_ || refillIn_ != 0 || !runsAllowed()) return;
  const std::int64_t from = scanline_ * kDotsPerLine + dot_;
  std::int64_t bound;
  if (!renderingEnabled() || scanline_ >= 240) {
    // Only the vertical-blank dot and the pre-render line's dot 1 change a flag here, and a
    // read on either's dot is special: the dots must stop short of both. The unit may lag
    // many lines behind.
    if (renderingEnabled() && scanline_ == preRenderLine_) return;
    // A read whose next dot is the pre-render line's dot 0 may already find dot 1's clear.
    if (from < vblankDotIndex_) {
      bound = vblankDotIndex_;
    } else if (from > vblankDotIndex_) {
      bound = preRenderLine_ * kDotsPerLine;
    } else {
      return;
    }
  } else {
    // The read's end runs up to two dots more on the picture's dots: bits 5 and 6 are latched
    // a dot after the read starts, the overflow flag half a dot after that. The last dot run
    // is the one after from + ahead at the latest.
    bound = firstFlagDot() - 1;
  }
  if (bound > from) steadyStatus_.until = nextDotTime_ + (bound - from - 1) * dotPeriod_;
}

std::int64_t Ppu2c02::firstFlagDot() {
  const std::int64_t line = scanline_;
  const std::int64_t here = line * kDotsPerLine;
  std::int64_t first = vblankDotIndex_;
  const bool tall = (control_ & 0x20) != 0;
  if (oamLinesDirty_) buildOamLines();
  const std::array<std::uint64_t, kHeight>& inRange = oamLines_[tall ? 1 : 0];
  const bool plain = plainEvaluation_.line == scanline_ && plainEvaluation_.epoch == a12Epoch_;
  // Whether sprite 0 is drawn on the next line, as this line's evaluation finds it.
  bool nextHasSprite0 = true;
  if (dot_ >= 258) {
    nextHasSprite0 = sprite0InLine_;
  } else if (dot_ == 257) {
    nextHasSprite0 = latchedSprite0_;
  } else if (plain) {
    nextHasSprite0 = (inRange[static_cast<std::size_t>(line)] & 1) != 0;
  }
  if (dot_ <= 256) {
    if (!sprite0Hit_ && sprite0InLine_) {
      // Sprite 0's unit draws from its X while counting, else from pixel 0; a hit at pixel x
      // is found on dot x + 1.
      const SpriteSlot& slot = spriteSlots_[0];
      const bool counting =
          (spriteCounting_ & 1) != 0 && !spriteCountingEnded_ && (spritesUnsettled_ & 1) == 0;
      const int start = counting ? slot.x : 0;
      if ((slot.patternLow | slot.patternHigh) != 0) first = std::min(first, here + start + 1);
    }
    // The flag comes only once eight sprites are in secondary OAM: an evaluation from sprite 0
    // (no register touched since the last line's fetches) on a line of seven or fewer finds
    // none.
    if (!spriteOverflow_ &&
        (!plain || std::popcount(inRange[static_cast<std::size_t>(line)]) > 7)) {
      first = std::min(first, here + 65);
    }
  }
  if (!sprite0Hit_ && nextHasSprite0) first = std::min(first, here + kDotsPerLine + 1);
  // The lines below evaluate from sprite 0, OAM as it stands.
  for (std::int64_t next = line + 1; next < 240 && next * kDotsPerLine < first; ++next) {
    const auto at = static_cast<std::size_t>(next);
    if (!spriteOverflow_ && std::popcount(inRange[at]) > 7) {
      first = std::min(first, next * kDotsPerLine + 65);
    }
    if (!sprite0Hit_ && (inRange[at] & 1) != 0) {
      first = std::min(first, (next + 1) * kDotsPerLine + 1);
    }
  }
  return first;
}

inline std::uint8_t Ppu2c02::acknowledgeStatus(bool vblank, bool hit, bool overflow) {
  const auto result = static_cast<std::uint8_t>((vblank ? 0x80 : 0) | (hit ? 0x40 : 0) |
                                                (overflow ? 0x20 : 0) | (ioLatch_ & 0x1F));
  vblankFlag_ = false;
  writeToggle_ = false;
  // Most reads find the source low already: the line is left alone then.
  if (nmiSourceHigh_) setNmi(false);
  return result;
}

hw::BusValue Ppu2c02::read(std::uint16_t address) {
  const hw::MasterTime now = scheduler_.now();
  // The poll's usual read, with no call in it: steady, the NMI source low (the read moves
  // nothing outside the unit's registers: it is quiet) and no latch bit due to decay.
  // The steady span as last worked out (statusReadSteady, which works it out afresh), and
  // acknowledgeStatus with the NMI line left alone.
  if ((address & 7) == 2 && !nmiSourceHigh_ && now < latchDecayAt_ && bus_.probe() == nullptr &&
      steadyStatus_.at == nextDotTime_ && steadyStatus_.epoch == a12Epoch_ &&
      now < steadyStatus_.until) [[likely]] {
    const auto result =
        static_cast<std::uint8_t>((vblankFlag_ ? 0x80 : 0) | (sprite0Hit_ ? 0x40 : 0) |
                                  (spriteOverflow_ ? 0x20 : 0) | (ioLatch_ & 0x1F));
    vblankFlag_ = false;
    writeToggle_ = false;
    refreshLatch(result, 0xE0, now);
    return hw::BusValue{result, 0xFF, true};
  }
  return readUnusual(address, now);
}

[[gnu::noinline]] hw::BusValue Ppu2c02::readUnusual(std::uint16_t address, hw::MasterTime now) {
  if ((address & 7) == 2 && statusReadSteady(now)) {
    // The flags as they stand; the dots up to now are left for the next catch-up. With the
    // NMI source low the read moves nothing outside the unit's registers: it is quiet.
    decayLatch(now);
    const bool quiet = !nmiSourceHigh_;
    const std::uint8_t result = acknowledgeStatus(vblankFlag_, sprite0Hit_, spriteOverflow_);
    refreshLatch(result, 0xE0, now);
    return hw::BusValue{result, 0xFF, quiet};
  }
  return readCaughtUp(address, now);
}

// Out of line: the polls above need none of its registers saved.
[[gnu::noinline]] hw::BusValue Ppu2c02::readCaughtUp(std::uint16_t address, hw::MasterTime now) {
  touch();
  if ((address & 7) == 7) a12MayMove();  // the address reaches the cartridge
  decayLatch(now);
  std::uint8_t result = ioLatch_;
  std::uint8_t drivenBits = 0;
  switch (address & 7) {
    case 2: {
      // Bit 7 is latched as the read starts, bits 5 and 6 a dot later, before a dot starting
      // on that very clock. The flags rise on their dots' starts but for the overflow flag,
      // which, like the pre-render line's clear of all three, comes half a dot sooner. So the
      // four clock alignments part where a dot starts near a latch (blargg's power-up trials,
      // linked from PPU frame timing: relative to the usual third, the first sees the overflow
      // flag rise and the vertical-blank flag clear sooner, the second that clear too, the
      // fourth the hit later).
      const hw::MasterTime late = now + dotPeriod_;  // bits 5 and 6
      const hw::MasterTime half = dotPeriod_ / 2;
      const bool clearing = scanline_ == preRenderLine_;
      const bool vblank = vblankFlag_ && !(clearing && dot_ == 1 && nextDotTime_ - now <= half);
      // A read just before the flag would set keeps it from setting this frame.
      if (scanline_ == vblankLine_ && dot_ == 1) vblankSuppress_ = true;
      // The sprite flags change only on a visible line's rendering dots and at the
      // pre-render line's dot 1.
      bool hit;
      bool overflow;
      if (scanline_ < 240 && dot_ >= 1 && dot_ <= 256 && (renderingEnabled() || sprite0HitDue_)) {
        // Running those dots now is safe: the CPU cannot touch the unit again within them.
        runDotsForReadEnd(late - 1);
        hit = sprite0Hit_;
        runDotsForReadEnd(late + half - 1);
        overflow = spriteOverflow_;
      } else {
        // The pre-render line's dot 1, half a dot early, against the later latch.
        bool cleared = false;
        if (clearing && dot_ <= 1) {
          cleared = nextDotTime_ + (dot_ == 0 ? dotPeriod_ : 0) < late + half;
        }
        hit = sprite0Hit_ && !cleared;
        overflow = spriteOverflow_ && !cleared;
      }
      result = acknowledgeStatus(vblank, hit, overflow);
      drivenBits = 0xE0;
      break;
    }
    case 4: {
      // On the evaluation dots the data lines change every dot: the read sees what the
      // coming dot leaves on them.
      const int dot = dot_;
      if (scanline_ < 240 && dot >= 65 && dot <= 256 && renderingEnabled()) runDotForReadEnd();
      result = readOamData(dot);
      drivenBits = 0xFF;
      break;
    }
    case 7: {
      finishRefill();
      const std::uint32_t vram = v_ & 0x3FFFu;
      std::uint32_t refill = vram;
      leaveIdleAddress();
      if (vram < 0x3F00) {
        // A read in the CPU cycle right after another finds the buffer still waiting for the
        // first read's fetch: it answers what the first did, and its own fetch (from the
        // address the first one moved on) is what the buffer ends up with. (Reads at one and
        // the same time are not the CPU's.)
        const hw::MasterTime since = now - lastDataRead_;
        const bool backToBack = since > 0 && since < 4 * dotPeriod_;
        result = backToBack ? lastDataValue_ : readBuffer_;
        lastDataValue_ = result;
        lastDataRead_ = now;
        drivenBits = 0xFF;
      } else {
        result = static_cast<std::uint8_t>(readPalette(vram) | (ioLatch_ & 0xC0));
        drivenBits = 0x3F;
        // The buffer is filled from the nametable byte "under" the palette.
        refill = v_ & 0x2FFFu;
      }
      if (renderingEnabled() && renderingLine()) {
        // The refill comes with the data state machine's read, four dots after the one in
        // which this read ends (the next to run), from whatever the rendering fetches put on
        // the bus then, and the address moves on after it (see stepRefill).
        refillIn_ = 5;
        refillAddress_ = static_cast<std::uint16_t>(refill);
      } else {
        readBuffer_ = bus_.read(static_cast<std::uint16_t>(refill));
        advanceVramAfterAccess();
      }
      showIdleAddress();
      break;
    }
    default:
      break;
  }
  refreshLatch(result, drivenBits, now);
  return hw::driven(result);
}

void Ppu2c02::write(std::uint16_t address, std::uint8_t value) {
  touch();
  // Pattern tables, sprite size, rendering, OAM and the address on the bus outside rendering
  // decide where A12 rises; the scroll does not.
  if ((address & 7) != 5) a12MayMove();
  refreshLatch(value, 0xFF, scheduler_.now());
  switch (address & 7) {
    case 0:
      control_ = value;
      t_ = static_cast<std::uint16_t>((t_ & 0xF3FF) | (value & 3) << 10);
      // Enabling NMI inside vertical blank raises it at once.
      setNmi(vblankFlag_ && (control_ & 0x80) != 0);
      break;
    case 1:
      switchRendering(value);
      mask_ = value;
      pixelColoursDirty_ = true;
      frameEndKnown_ = false;
      break;
    case 3:
      oamAddress_ = value;
      break;
    case 4:
      if (renderingEnabled() && renderingLine()) {
        // OAM keeps its byte, but the address's sprite index still steps: on the evaluation
        // dots that is the index the scan goes on from. Elsewhere the step also clears the
        // byte index, as the scan's own sprite step does.
        if (scanline_ < 240 && dot_ >= 65 && dot_ <= 256) {
          oamAddress_ = static_cast<std::uint8_t>(oamAddress_ + 4);
          evalSprite_ = static_cast<std::uint8_t>((evalSprite_ + 1) & 63);
          if (evalSprite_ == 0) evalDone_ = true;
        } else {
          oamAddress_ = static_cast<std::uint8_t>((oamAddress_ + 4) & 0xFC);
        }
      } else {
        // The attribute byte has no storage for bits 2-4.
        oam_[oamAddress_] =
            (oamAddress_ & 3) == 2 ? static_cast<std::uint8_t>(value & 0xE3) : value;
        oamLinesDirty_ = true;
        oamAddress_ = static_cast<std::uint8_t>(oamAddress_ + 1);
      }
      break;
    case 5:
      if (!writeToggle_) {
        fineX_ = value & 7;
        t_ = static_cast<std::uint16_t>((t_ & 0xFFE0) | value >> 3);
      } else {
        t_ = static_cast<std::uint16_t>((t_ & 0x0C1F) | (value & 7) << 12 | (value & 0xF8) << 2);
      }
      writeToggle_ = !writeToggle_;
      break;
    case 6:
      if (!writeToggle_) {
        t_ = static_cast<std::uint16_t>(((value << 8) & 0x3F00) | (t_ & 0xFF));
      } else {
        t_ = static_cast<std::uint16_t>((t_ & 0xFF00) | value);
        if (renderingEnabled() && renderingLine()) {
          // The fetches see v change a few dots after the write (addressCopyDue_): on the
          // first dot starting kAddressCopyDots or more after the access, which is two or
          // three dots after the one the access meets, as the CPU/PPU clock alignment puts
          // the access within its dot. Outside rendering nothing reads v that soon.
          const hw::MasterTime from = scheduler_.now() + kAddressCopyDots * dotPeriod_;
          const hw::MasterTime dots = (from - nextDotTime_ + dotPeriod_ - 1) / dotPeriod_;
          addressCopy_ = t_;
          addressCopyDue_ = nextDotTime_ + dots * dotPeriod_ - 1;
          if (options_.onAddressWrite) options_.onAddressWrite(t_);
        } else {
          leaveIdleAddress();
          v_ = t_;
          if (options_.onAddressWrite) options_.onAddressWrite(v_);
          showIdleAddress();
        }
      }
      writeToggle_ = !writeToggle_;
      break;
    case 7: {
      finishRefill();
      const std::uint32_t vram = v_ & 0x3FFFu;
      leaveIdleAddress();
      if (vram >= 0x3F00) {
        paletteRam_[paletteIndex(vram)] = value & 0x3F;
        pixelColoursDirty_ = true;
      } else if (!(options_.ignoreDataWritesWhileRendering && renderingEnabled() &&
                   renderingLine())) {
        bus_.write(static_cast<std::uint16_t>(vram), value);
      }
      advanceVramAfterAccess();
      showIdleAddress();
      break;
    }
    default:
      break;
  }
}

// A $2002 read clears the vertical-blank flag and the write toggle (NESdev wiki, "PPU
// registers", PPUSTATUS), and drives bits 5-7 of the I/O latch, which answers bits 0-4. Once
// one has cleared them, with the NMI source low, and the flags still read what it drove, each
// read within the steady span (statusReadSteady: no dot up to its end moves a flag; the
// vertical-blank dot lies past it, where a read races the flag and keeps it and its NMI from
// coming that frame, "PPU frame timing") and before a latch bit may decay (latchDecayAt_)
// answers the same and only drives bits 5-7 again, which the last read of a run does for all.
std::int64_t Ppu2c02::repeatReadsUntil(std::uint16_t address) {
  if ((address & 7) != 2 || bus_.probe() != nullptr || vblankFlag_ || writeToggle_ ||
      nmiSourceHigh_) {
    return kNoRepeat;
  }
  const auto flags =
      static_cast<std::uint8_t>((sprite0Hit_ ? 0x40 : 0) | (spriteOverflow_ ? 0x20 : 0));
  if (flags != (ioLatch_ & 0xE0)) return kNoRepeat;
  const hw::MasterTime now = scheduler_.now();
  if (!statusReadSteady(now)) return kNoRepeat;
  return std::min(steadyStatus_.until, latchDecayAt_);
}

// The first write's catch-up, then where the writes fall: rendering off, or every dot from
// the next one to the one `last` reaches on the lines after the picture, before the pre-render
// line (whose clearing and sprite fetches read OAM).
bool Ppu2c02::takesOamCopyAtOnce(hw::MasterTime last) {
  touch();
  if (!renderingEnabled()) return true;
  if (scanline_ < 240 || scanline_ >= preRenderLine_) return false;
  const hw::VideoPosition end = positionAt(last);
  return end.scanline >= scanline_ && end.scanline < preRenderLine_;
}

// As write() makes each of them outside rendering: the latch ends as the last one leaves it.
void Ppu2c02::writeOamCopy(std::span<const std::uint8_t> bytes, hw::MasterTime last) {
  touch();
  a12MayMove();
  bool anySet = false;
  for (const std::uint8_t value : bytes) {
    // The attribute byte has no storage for bits 2-4.
    oam_[oamAddress_] = (oamAddress_ & 3) == 2 ? static_cast<std::uint8_t>(value & 0xE3) : value;
    oamAddress_ = static_cast<std::uint8_t>(oamAddress_ + 1);
    anySet = anySet || value != 0;
  }
  oamLinesDirty_ = true;
  if (bytes.empty()) return;
  // Each write drives all eight bits: the last one decides the latch and its times; a bit set
  // by an earlier one decays no sooner than from now (decayLatch works it out when it comes).
  if (anySet) refreshLatch(0xFF, 0xFF, scheduler_.now());
  refreshLatch(bytes.back(), 0xFF, last);
}

hw::BusValue Ppu2c02::peek(std::uint16_t /*address*/) {
  return hw::kUndriven;
}

}  // namespace velbra::logic::hardware
