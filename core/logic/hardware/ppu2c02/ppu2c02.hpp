#pragma once
// The 2C02 picture processor of the FC and its descendants.
//
// The unit is lazy: it runs dot by dot only when touched (a register access, catchUp, or its
// one scheduled event) and then exactly up to the master-clock time of that touch. The event
// sits on the next dot that must not run late: the vertical-blank dot (a master clock after
// it, see scheduleNext), the flag-clearing dot of the pre-render line, or the odd-frame skip
// decision.
//
// Where things live:
//   ppu2c02.cpp        construction, timing, reset, scheduling, position prediction
//   ppu_registers.cpp  $2000-$2007
//   ppu_dots.cpp       the dot-by-dot reference: fetches, sprite evaluation, pixel multiplexer
//   ppu_runs.cpp       runUntil and the runs of dots it takes at once
//   ppu_line.cpp       the whole-line renderer
//   ppu_render_inline.hpp  the fetch helpers and tables the three share
//   ppu_state.cpp      the "PPU_" state section
//   ppu_a12.cpp        the forecast of the fetches' A12 rises
//   colour_table.*     colours, emphasis, palette mirroring, power-up palette
//
// Fast paths. Each must leave the unit (every saved byte, every value a register reads, every
// fetch address the cartridge hears, in order) exactly as its reference does; the dot-by-dot
// path (stepDot, taken for every dot while a sprite colour hook is set) is the reference of all
// of runUntil's runs. Proof: PpuRunLengths.StretchesMatchTheDotByDotPath (ppu_run_tests.cpp)
// runs busy scenes both ways, caught up in stretches of every length; the fc_golden tables pin
// every shared test ROM's and program's frames and sound.
//   runUntil branch (named condition)        run            reference
//   inBlankCount: lines 240-260 but the      counts dots    stepDot (nothing happens there)
//     dots that raise vertical blank
//   inVisiblePixels: dots 1-256 of a         renderSpan,    stepDot / renderDot
//     visible line, rendering on             renderLine (eight tiles or more, from a tile's
//                                            first dot to a tile's last)
//   atLineEnd: dot 257 with the rest of the  finishLine     stepDot
//     line (and the next line's dot 0) due
//   inFetchOnlyDots: pre-render 2-255,       renderSpan     stepDot (fetches, no pixels)
//     rendering lines' 321-337               (draw false)
//   inBlankPixels: a visible line with       blankSpan      stepDot / outputPixel
//     rendering off, dots 0-339
//   inSpriteFetches: dots 258-320            fetchSpan      stepDot / fetchSprite
//   inLineStartFetches: dots 321-337         its loop       stepDot / fetchBackground
//   inLineTail: a visible line's 338-340     counts dots,   stepDot (dot 339 sets the
//     and dot 0, rendering on                dot 339        sprite units counting)
//   inBlankPreRender: pre-render 2-338,      counts dots    stepDot (nothing happens there)
//     rendering off
//   A $2002 read (statusReadSteady: no      the flags as   touch, runDotForReadEnd, then
//     dot up to its end can change a flag,  they stand     the flags (PpuStatusRead.*, the
//     however many lines it lags; the                      statusPolls scenes)
//     bound kept as a time, steadyStatus_);
//     quiet (BusValue::quiet) with the NMI                 (QuietReadsMoveNothing-
//     source low: nothing outside moves                    OutsideTheUnit)
//     (read() makes the usual one, no latch                (the same tests; the latch's
//     bit due to decay and the span as last                decay: PpuRegisters.LatchBits-
//     worked out, with no call; readUnusual                DecayUnlessDriven)
//     the rest)
//   $2002 reads a CPU poll passes over      not made: the   each read made
//     (repeatReadsUntil: in that span,      run's last      (PpuStatusRead.
//     before a latch bit may decay, once a  read answers    RepeatedReadsKeepTheirPromise)
//     read has cleared the flag and toggle) for them all
// Within them: evaluateSpan/evaluateLine equal evaluateSprites dot by dot; reads straight from
// the slot's pages (directPages, fetchTileDirect, drawTiles) equal fetch() through the bus
// (the probedPages, watched* and latch* scenes); a visible line's whole stretch of sprite
// fetches (fetchSpan's own loop) equals fetchSprite's two a slot (the crowded and tall scenes);
// finishLine's dot 257 leaves out the background shift and reload, whose shifters
// fetchLineStart fills afresh before anything reads them;
// the A12 forecast (ppu_a12.cpp) equals the rises the fetches make (ppu_a12_tests.cpp); a
// line's entries become colours 32 at a time where the host has AVX2, else two at a time
// (colourEntriesWide, colourEntriesByPairs), equal to a colour per entry
// (PpuRender.EntryRowsBecomeTheSameColoursEveryWay). The open-bus latch's decay is looked at
// only from latchDecayAt_ on (PpuRegisters.LatchBitsDecayUnlessDriven). A sprite DMA's 256
// writes to $2004 outside the rendering lines are taken at once (writeOamCopy), equal to
// write() for each at its put (OamDma.CopyAtOnceEqualsTheCopyByEvents, dma_bus_tests.cpp).
// The timings come from the NESdev wiki: "PPU rendering" (the fetches of each dot, the
// increments of v at dots 256 and 257, the copy of dots 280-304, the odd frame's skipped dot),
// "PPU sprite evaluation" (clearing on dots 1-64, evaluation 65-256, fetches 257-320), "PPU
// scrolling" (loopy's v and t) and "PPU registers" (the latch's decay after about 600 ms, a
// write's effect 3-4 dots after it: the second $2006 write's copy into v, addressCopyDue_).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "contracts/hardware/cartridge.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/signal_line.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "contracts/hardware/video.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/oam_copy_target.hpp"
#include "logic/hardware/kernel/standard_cartridge_slot.hpp"
#include "logic/hardware/ppu2c02/colour_table.hpp"

namespace velbra::logic::hardware {

// The rendering counters' steps of the VRAM address (loopy's v), as pure functions so that a
// saved state can apply one without touching the running unit.
namespace ppu_address {
constexpr std::uint16_t coarseXIncremented(std::uint16_t v) {
  return (v & 0x1F) == 0x1F ? static_cast<std::uint16_t>((v & 0xFFE0) ^ 0x0400)
                            : static_cast<std::uint16_t>(v + 1);
}
constexpr std::uint16_t yIncremented(std::uint16_t v) {
  if ((v & 0x7000) != 0x7000) return static_cast<std::uint16_t>(v + 0x1000);
  v &= 0x0FFF;
  int coarseY = (v >> 5) & 0x1F;
  if (coarseY == 29) {
    coarseY = 0;
    v ^= 0x0800;  // next nametable down
  } else if (coarseY == 31) {
    coarseY = 0;  // rows 30-31 are attribute bytes: wraps without switching tables
  } else {
    ++coarseY;
  }
  return static_cast<std::uint16_t>((v & ~0x03E0) | coarseY << 5);
}
}  // namespace ppu_address

struct PpuOptions {
  std::int32_t linesPerFrame = 262;
  bool oddFrameSkip = true;
  std::int32_t vblankLine = 241;
  // Asked for every opaque sprite pixel that wins; true selects the remapped sprite colours.
  std::function<bool()> spriteColourRemap;
  bool ignoreDataWritesWhileRendering = false;
  // Called with the new VRAM address after the second $2006 write.
  std::function<void(std::uint16_t)> onAddressWrite;
};

class Ppu2c02 final : public contracts::hardware::Ppu,
                      public contracts::hardware::EventListener,
                      public OamCopyTarget {
 public:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 240;
  static constexpr int kPixels = kWidth * kHeight;
  static constexpr int kDotsPerLine = 341;

  struct SpriteSlot {
    std::uint8_t patternLow = 0;
    std::uint8_t patternHigh = 0;
    std::uint8_t attribute = 0;
    std::uint8_t x = 0;
  };

  Ppu2c02(MasterScheduler& scheduler, PpuBus14& bus, contracts::hardware::SignalLine& nmiLine,
          contracts::hardware::MasterTime dotPeriod, contracts::hardware::MasterTime phase,
          PpuOptions options);
  Ppu2c02(MasterScheduler& scheduler, PpuBus14& bus, contracts::hardware::SignalLine& nmiLine,
          contracts::hardware::MasterTime dotPeriod, contracts::hardware::MasterTime phase);
  Ppu2c02(const Ppu2c02&) = delete;
  Ppu2c02& operator=(const Ppu2c02&) = delete;
  ~Ppu2c02() override;

  contracts::hardware::BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  // Registers have side effects: nothing is peekable.
  contracts::hardware::BusValue peek(std::uint16_t address) override;
  // $2002 only: within the steady span, once a read has cleared what reading clears.
  std::int64_t repeatReadsUntil(std::uint16_t address) override;
  void reset(bool hard) override;
  void catchUp(contracts::hardware::MasterTime time) override;
  contracts::hardware::PpuFrame frame() const override;
  std::uint64_t frameCount() const override { return frameCount_; }
  // The master time from which catching up finishes the picture being drawn (runs line 240's
  // dot 0), as things stand: only a $2001 write can move it, and it moves on once the frame
  // is counted.
  contracts::hardware::MasterTime frameEndTime() const {
    if (!frameEndKnown_) predictFrameEnd();
    return frameEnd_;
  }

  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  // A sprite DMA's $2004 writes at once: outside the rendering lines (or with rendering off)
  // each write only stores its byte and nothing reads OAM; on the lines 240 up to the
  // pre-render line the whole copy must end before the pre-render line starts.
  bool takesOamCopyAtOnce(contracts::hardware::MasterTime last) override;
  void writeOamCopy(std::span<const std::uint8_t> bytes,
                    contracts::hardware::MasterTime last) override;

  // Master clocks from a reset to the first dot; takes effect at the next reset. Throws
  // "hardware.invalidArgument" when negative.
  void setPhase(contracts::hardware::MasterTime phase);
  // Takes effect at the next wrap to line 0 or the next reset.
  void setTiming(std::int32_t lines, std::int32_t vblankLine, bool oddFrameSkip);
  contracts::hardware::VideoPosition positionAt(contracts::hardware::MasterTime time) const;
  // The 64 colours as displayed under the current $2001.
  std::array<std::uint32_t, kColourCount> palette() const;
  // Hands the screen to another video unit: no event, NMI source low.
  void releaseLines();

  void saveState(contracts::hardware::StateBytes& out) const;
  void loadState(contracts::hardware::StateReader& in);

  // Outside rendering the address bus carries v: the slot is told each address a $2006 write
  // or a $2007 access puts there, so cartridge hardware watching A12 sees it as it sees
  // fetches. Null for none.
  void setIdleAddressWatcher(contracts::hardware::CartridgeSlot* slot) { idleWatcher_ = slot; }
  // Rendering fetches read the pages the slot shows straight from memory (telling the slot
  // each address when its cartridge watches them) and go through the bus elsewhere, or while
  // a probe is on it. The slot must be the one mounted on the bus. Null for the bus alone.
  void setFetchPages(StandardCartridgeSlot* slot) { fetchSlot_ = slot; }

  // For a cartridge whose A12 filter the fetches step (StandardCartridgeSlot::a12Filter): when
  // the rise that brings the filter's count to `target` (counted with wrapping, at least one
  // rise ahead) comes, as the registers and OAM stand; a time no later than that, or kNoRise
  // when none comes before the picture being drawn is finished (frameEndTime). Only a register
  // access that changes a12Epoch, a new frame, the target, or the unit running past an
  // earlier time it gave make it answer differently.
  static constexpr contracts::hardware::MasterTime kNoRise =
      std::numeric_limits<contracts::hardware::MasterTime>::max();
  contracts::hardware::MasterTime a12RiseTime(std::uint32_t target);
  // The same for the filter's next counted rise, with its own cache: asked before writes to
  // the counter, between the asks for the rise that may change the IRQ.
  contracts::hardware::MasterTime nextA12RiseTime();
  // The times of the coming rises, the filter's next counted one first, as far as the forecast
  // knows them (up to kA12RiseRecord): n of them and, last, what a12RiseTime gives for the
  // rise after those (the next rise, an earlier time or kNoRise). Kept until the registers,
  // the frame or the filter move it, so asking again as the unit runs on costs little.
  static constexpr std::uint32_t kA12RiseRecord = 64;
  std::span<const contracts::hardware::MasterTime> a12RiseTimes();
  std::uint64_t a12Epoch() const { return a12Epoch_; }

  // Read-only views for debuggers and tests (no catch-up).
  std::int32_t scanline() const { return scanline_; }
  // Lines of the frame now running (262 NTSC, 312 PAL and Dendy); the last is the pre-render line.
  std::int32_t linesPerFrame() const { return linesPerFrame_; }
  std::int32_t dot() const { return dot_; }
  bool oddFrame() const { return oddFrame_; }
  std::uint16_t vramAddress() const { return v_; }
  std::uint16_t tempAddress() const { return t_; }
  std::uint8_t fineX() const { return fineX_; }
  bool writeToggle() const { return writeToggle_; }
  std::uint8_t control() const { return control_; }
  std::uint8_t mask() const { return mask_; }
  bool vblankFlag() const { return vblankFlag_; }
  bool sprite0Hit() const { return sprite0Hit_; }
  bool spriteOverflow() const { return spriteOverflow_; }
  std::uint8_t oamAddress() const { return oamAddress_; }
  const std::array<std::uint8_t, 256>& oam() const { return oam_; }
  const std::array<std::uint8_t, 32>& secondaryOam() const { return secondaryOam_; }
  const std::array<std::uint8_t, 32>& paletteRam() const { return paletteRam_; }
  // Debugger stores: OAM bytes as given, palette entries kept to their six bits.
  void pokeOam(std::uint8_t index, std::uint8_t value) {
    oam_[index] = value;
    oamLinesDirty_ = true;
    ++a12Epoch_;
  }
  void pokePalette(std::uint8_t index, std::uint8_t value) {
    paletteRam_[index & 0x1F] = value & 0x3F;
    pixelColoursDirty_ = true;
  }
  const ColourTable& colourTable() const { return colourTable_; }
  contracts::hardware::EventId eventId() const { return eventId_; }
  contracts::hardware::MasterTime nextDotTime() const { return nextDotTime_; }
  const std::uint32_t* drawingBuffer() const { return buffer(frontBuffer_); }

 private:
  // A register access or change that may move the A12 rises: the forecast starts again, and
  // a cartridge handed rise times forgets them.
  void a12MayMove() {
    ++a12Epoch_;
    if (fetchSlot_ != nullptr && fetchSlot_->a12Filter() != nullptr) {
      fetchSlot_->a12Circuit()->forgetA12RiseTimes();
    }
  }
  static void checkTiming(std::int32_t lines, std::int32_t vblankLine);
  void applyTiming(std::int32_t lines, std::int32_t vblankLine, bool oddFrameSkip);
  void touch();
  void predictFrameEnd() const;
  // With kRecord, each rise's time also goes to `log` in order.
  template <bool kRecord>
  contracts::hardware::MasterTime forecastA12(const contracts::hardware::A12Filter& start,
                                              std::uint32_t target,
                                              contracts::hardware::MasterTime* log);
  struct A12Forecast;
  contracts::hardware::MasterTime cachedA12Rise(A12Forecast& cache, std::uint32_t target);
  void runUntil(contracts::hardware::MasterTime time);
  // runUntil for every catch-up from outside the runs: a $2006 copy still to come is taken
  // between the dots it falls between (one compare while none is).
  void runTo(contracts::hardware::MasterTime time) {
    if (time >= addressCopyDue_) [[unlikely]]
      takeAddressCopy();
    runUntil(time);
  }
  void takeAddressCopy();
  // runUntil's fast branches, tested in this order (see the list at the top): the runs are
  // taken only without a sprite colour hook, which asks for every pixel.
  bool runsAllowed() const { return !options_.spriteColourRemap; }
  // Lines 240 (after dot 0) to the one before the pre-render line, but the dots that raise
  // vertical blank: nothing happens there but counting.
  bool inBlankCount() const {
    return (scanline_ > 240 || (scanline_ == 240 && dot_ > 0)) && scanline_ < preRenderLine_ &&
           !(scanline_ == vblankLine_ && dot_ <= 1);
  }
  // Dots 1-256 of a visible line with rendering on: pixels, fetches and evaluation (dot 256
  // also steps v's Y and ends the sprite units' line).
  bool inVisiblePixels() const {
    return scanline_ < 240 && dot_ >= 1 && dot_ <= 256 && renderingEnabled() && runsAllowed();
  }
  // Dots 338-340 of a visible line and the next visible line's dot 0, rendering on: counting,
  // and dot 339 sets the sprite units counting.
  bool inLineTail() const {
    return scanline_ < 240 && (dot_ >= 338 || dot_ == 0) && renderingEnabled() && runsAllowed();
  }
  // Dot 257 of a visible line with rendering on, with the catch-up reaching the next line's
  // dot 1 (the last line's 340).
  bool atLineEnd(contracts::hardware::MasterTime time) const {
    return scanline_ < 240 && dot_ == 257 && renderingEnabled() && runsAllowed() &&
           (time - nextDotTime_) / dotPeriod_ >= (scanline_ < 239 ? 84 : 83);
  }
  // Rendering on, dots that fetch and shift but draw nothing: the pre-render line's 2-255 and
  // every rendering line's 321-337.
  bool inFetchOnlyDots() const {
    return renderingEnabled() && runsAllowed() &&
           ((scanline_ == preRenderLine_ && dot_ >= 2 && dot_ <= 255) ||
            (dot_ >= 321 && dot_ <= 337 && renderingLine()));
  }
  // A visible line with rendering off, up to dot 339: the backdrop (or v's palette entry).
  bool inBlankPixels() const {
    return scanline_ < 240 && dot_ <= 339 && !renderingEnabled() && runsAllowed();
  }
  // The pre-render line with rendering off, dots 2-338: only counting, between the dot that
  // clears the flags and the odd-frame skip's (which looks at the dot before it).
  bool inBlankPreRender() const {
    return scanline_ == preRenderLine_ && dot_ >= 2 && dot_ <= 338 && !renderingEnabled();
  }
  // Rendering on, a rendering line's sprite fetches (dots 258-320), hook or not.
  bool inSpriteFetches() const {
    return dot_ >= 258 && dot_ <= 320 && renderingEnabled() && renderingLine();
  }
  // Rendering on, a rendering line's first two tiles of the next line (dots 321-337).
  bool inLineStartFetches() const {
    return dot_ >= 321 && dot_ <= 337 && renderingEnabled() && renderingLine();
  }
  // A $2002 read at `now` that finds the flags as the unit stands, so that it may answer
  // without catching up (the read changes nothing the picture depends on, and the dots it
  // leaves are run as one stretch later): no dot from here to the read's end can set or clear
  // a flag. With rendering on that means no dot of firstFlagDot or after; with rendering off,
  // no vertical-blank or flag-clearing dot.
  bool statusReadSteady(contracts::hardware::MasterTime now);
  // With rendering on and the unit on a visible line: the frame's dot index (line * 341 + dot)
  // of the first dot that may set or clear a flag, as the unit and the registers stand (the
  // vertical-blank dot at the latest). The lines after the one running evaluate from sprite 0,
  // so their sprites are known: one with sprite 0 may hit from its first pixel, one with eight
  // or more sprites in range may overflow from its evaluation's first dot (65).
  std::int64_t firstFlagDot();
  // The $2002 byte of these flags; the read clears the vertical-blank flag, the write toggle
  // and the NMI line.
  std::uint8_t acknowledgeStatus(bool vblank, bool hit, bool overflow);
  // read() but for the steady $2002 reads with the NMI source low and no latch bit to decay:
  // the other steady ones, then readCaughtUp.
  contracts::hardware::BusValue readUnusual(std::uint16_t address,
                                            contracts::hardware::MasterTime now);
  // A register read that runs the unit up to `now` first (all but the steady $2002 reads).
  contracts::hardware::BusValue readCaughtUp(std::uint16_t address,
                                             contracts::hardware::MasterTime now);
  void scheduleNext();
  void setNmi(bool level);
  bool renderingEnabled() const { return (mask_ & 0x18) != 0; }
  bool renderingLine() const { return scanline_ < 240 || scanline_ == preRenderLine_; }
  void advanceVramAfterAccess() { v_ = addressAfterAccess(); }
  std::uint16_t addressAfterAccess() const;
  // What $2004 answers when the read ends on dot `d` of the current line.
  std::uint8_t readOamData(int d) const;
  void runDotForReadEnd();
  // The same for every dot starting by `until`.
  void runDotsForReadEnd(contracts::hardware::MasterTime until);
  void hybridFetch(std::uint16_t before);
  void switchRendering(std::uint8_t newMask);
  void copyOamRowZeroOverCorruptRow();
  void decayLatch(contracts::hardware::MasterTime now);
  void refreshLatch(std::uint8_t value, std::uint8_t drivenBits,
                    contracts::hardware::MasterTime now);
  // Every latch bit counted as driven at `now` (a reset, a loaded state).
  void latchDrivenAt(contracts::hardware::MasterTime now);
  std::uint8_t readPalette(std::uint32_t address) const;

  // Rendering pipeline (ppu_dots.cpp, ppu_runs.cpp, ppu_line.cpp).
  void stepDot();
  void renderSpan(int last, bool draw);
  bool renderLine(int last);
  void fetchSpan(int last);
  void blankSpan(int last);
  void renderDot(int line, int dot);
  void shiftBackground();
  void shiftBackgroundInZeros();
  void takeSerialBits(int n);
  void fetchBackground(int dot);
  // kA12 false: the caller knows there is no A12 filter to tell.
  template <bool kA12 = true>
  void fetchTileByte(int phase, std::uint16_t patternBase,
                     const StandardCartridgeSlot::PpuPages* direct);
  const StandardCartridgeSlot::PpuPages* directPages();
  bool fetchTileDirect(const StandardCartridgeSlot::PpuPages& pages, std::uint16_t patternBase);
  // Whether a tile's fetches from v at `x` tiles on include one the cartridge must hear.
  bool tileWatched(std::uint32_t x, std::uint32_t name, std::uint16_t patternBase) const;
  template <bool kA12 = true>
  std::uint8_t fetchVia(const StandardCartridgeSlot::PpuPages* direct, std::uint16_t address);
  // A fetch read straight from the pages (directPages) tells the cartridge's A12 filter, when
  // it has one.
  void observeA12(std::uint16_t address) {
    if (directA12_ != nullptr && directA12_->observe(address)) {
      fetchSlot_->a12Circuit()->countA12Rise();
    }
  }
  // The same for `count` fetches of one address.
  void observeA12(std::uint16_t address, std::uint32_t count);
  // And for a line's background tiles: nametable, attribute and two pattern fetches each.
  void observeTileFetches(std::uint32_t tiles, std::uint16_t patternBase);
  // The sprite units between fetches (see the slots below): rendering off over pixels
  // first..last of a visible line, and a line's pixels done with rendering on to the end.
  void spritesIdle(int first, int last);
  void spritesLineEnd();
  // Whether a slot's fetch on `line` finds a sprite there (the pre-render line compares its low
  // eight bits, as the chip's comparator does, against what secondary OAM still holds).
  bool spriteSlotReal(int line, unsigned slot) const {
    if (line != preRenderLine_) return slot < spriteCount_;
    const int height = (control_ & 0x20) != 0 ? 16 : 8;
    const int row = (line & 0xFF) - secondaryOam_[slot * 4];
    return row >= 0 && row < height;
  }
  void noteSlotFetched(unsigned slot, bool real) {
    slotsFetched_ = static_cast<std::uint8_t>(slotsFetched_ | 1u << slot);
    if (real) {
      fetchedLive_ = slot + 1;
      liveSlots_ = std::max(liveSlots_, fetchedLive_);
    }
    if (slot == 7 && slotsFetched_ == 0xFF) liveSlots_ = fetchedLive_;
  }
  void settleSprites();
  std::uint16_t spritePatternAddress(int line, unsigned slot, int phase, bool real) const;
  // The $2007 read's buffer refill, four dots after the read (see refillIn_).
  void stepRefill();
  void refillBuffer();
  void finishRefill();
  std::int32_t renderFetchAddress(int line, int dot) const;
  void evaluateSprites(int line, int dot);
  void evaluateSpan(int line, int first, int last);
  void evaluateLine(int line, int first);
  void fetchSprite(int line, int dot, const StandardCartridgeSlot::PpuPages* direct = nullptr);
  // The sprite fetches of `line` clear the OAM address: the next line evaluates from sprite 0.
  void clearOamAddressForNextLine(int line) {
    oamAddress_ = 0;
    plainEvaluation_ = {line == preRenderLine_ ? 0 : line + 1, a12Epoch_};
  }
  void finishLine();
  void fetchLineStart();
  void outputPixel(int line, int x);
  void buildSpriteLine();
  void buildOamLines();
  void refreshPixelColours();
  void buildPixelPairs();
  std::uint8_t fetch(std::uint16_t address);
  void incrementCoarseX();
  void incrementY();

  std::uint32_t* buffer(int index) { return frameBuffers_.data() + index * kPixels; }
  // Pixels of the drawing buffer this frame has drawn so far (the saved part of it).
  std::size_t drawnPixels() const;
  const std::uint32_t* buffer(int index) const { return frameBuffers_.data() + index * kPixels; }

  void leaveIdleAddress();
  void showIdleAddress();

  MasterScheduler& scheduler_;  // final: its calls are direct
  PpuBus14& bus_;
  contracts::hardware::CartridgeSlot* idleWatcher_ = nullptr;
  StandardCartridgeSlot* fetchSlot_ = nullptr;
  // The slot's A12 filter and the only addresses its cartridge acts on, as directPages last
  // found them.
  contracts::hardware::A12Filter* directA12_ = nullptr;
  const contracts::hardware::PpuAddressSet* directWatch_ = nullptr;
  // When v last moved outside rendering, and when rendering last gave the bus back (line 240
  // or a $2001 write turning it off on a rendering line). Not saved: a load restarts the idle
  // address's time at the present.
  contracts::hardware::MasterTime idleSince_ = 0;
  contracts::hardware::MasterTime renderedUntil_ = 0;
  contracts::hardware::SignalLine& nmiLine_;
  const contracts::hardware::MasterTime dotPeriod_;
  contracts::hardware::MasterTime phase_;
  PpuOptions options_;
  std::uint32_t nmiSource_ = 0;
  // What setNmi last put on the source; true when not known (a loaded state's line may hold
  // it high). Never saved.
  bool nmiSourceHigh_ = true;

  // Timing.
  std::int32_t linesPerFrame_ = 262;
  std::int32_t vblankLine_ = 241;
  bool oddFrameSkip_ = true;
  std::int32_t preRenderLine_ = 261;
  std::int32_t vblankDotIndex_ = 241 * kDotsPerLine + 1;
  bool timingPending_ = false;
  std::int32_t pendingLines_ = 0;
  std::int32_t pendingVblankLine_ = 0;
  bool pendingOddFrameSkip_ = false;
  bool rescheduleNeeded_ = false;
  contracts::hardware::EventId eventId_ = 0;
  contracts::hardware::MasterTime nextDotTime_ = 0;
  std::int32_t scanline_ = 0;
  std::int32_t dot_ = 0;
  bool oddFrame_ = false;
  bool backgroundLatch_ = false;
  std::uint64_t frameCount_ = 0;
  // frameEndTime's cache, never saved.
  mutable contracts::hardware::MasterTime frameEnd_ = 0;
  mutable bool frameEndKnown_ = false;
  // Moves on with every register access that changes the fetches' addresses or the A12
  // filter outside them; with a12RiseTime's cache, never saved.
  std::uint64_t a12Epoch_ = 0;
  struct A12Forecast {
    std::uint64_t epoch = ~0ull;
    std::uint64_t frame = 0;
    std::uint32_t target = 0;
    const contracts::hardware::A12Filter* filter = nullptr;
    contracts::hardware::MasterTime time = 0;
  } a12Forecast_, nextA12Forecast_;
  // a12RiseTimes' record, from the rise that brought the filter's count to `first` + 1 on;
  // never saved.
  struct A12RiseRecord {
    std::uint64_t epoch = ~0ull;
    std::uint64_t frame = 0;
    const contracts::hardware::A12Filter* filter = nullptr;
    std::uint32_t first = 0;
    std::uint32_t n = 0;
    std::array<contracts::hardware::MasterTime, kA12RiseRecord + 1> times{};
  } a12Record_;
  // The line whose sprite evaluation starts from sprite 0 (the sprite fetches before it clear
  // the OAM address) with OAM and the registers as at a12Epoch `epoch`: while that holds, the
  // forecast knows its sprites before the evaluation is done. Derived, never saved.
  struct PlainEvaluation {
    std::int32_t line = -1;
    std::uint64_t epoch = 0;
  } plainEvaluation_;
  // statusReadSteady's answer as a time, for the unit standing at `at` (nextDotTime_) with the
  // registers and OAM as at a12Epoch `epoch`: a read before `until` finds the flags as they
  // stand. The dots run, a register or OAM touched, a reset or a loaded state move one of those
  // (a pending hit or refill comes and goes with them too). Derived, never saved.
  struct SteadyStatus {
    contracts::hardware::MasterTime at = -1;
    std::uint64_t epoch = ~0ull;
    contracts::hardware::MasterTime until = 0;
  } steadyStatus_;
  void refreshSteadyStatus();

  // Registers.
  std::uint8_t control_ = 0;
  std::uint8_t mask_ = 0;
  bool vblankFlag_ = false;
  bool sprite0Hit_ = false;
  // A hit found at pixel x (on dot x + 1) sets the flag on dot x + 2, the flag's logic seeing
  // the picture from dot 2 on: at once when the catch-up runs that dot too, else due, and set
  // as the next catch-up starts.
  bool sprite0HitDue_ = false;
  // Where the running catch-up goes (runUntil's time); not saved.
  contracts::hardware::MasterTime runTarget_ = 0;
  // Pixel x's hit, found on its dot (at `pixelDot`, the master time of dot x + 1).
  void noteSprite0Hit(contracts::hardware::MasterTime pixelDot) {
    (pixelDot + dotPeriod_ <= runTarget_ ? sprite0Hit_ : sprite0HitDue_) = true;
  }
  bool spriteOverflow_ = false;
  bool vblankSuppress_ = false;
  std::uint8_t oamAddress_ = 0;
  // OAM row (1-31) that rendering switched off during a visible line's evaluation left
  // selected, to be overwritten with row 0 on the first rendering line's dot that rendering
  // is on again (the pre-render line when it comes back on in vertical blank); 0 for none.
  std::uint8_t oamCorruptRow_ = 0;
  std::uint8_t readBuffer_ = 0;
  // The last $2007 read below the palette: when, and what it answered. Not saved: a load
  // cannot fall between two reads on back-to-back cycles.
  contracts::hardware::MasterTime lastDataRead_ = INT64_MIN / 2;
  std::uint8_t lastDataValue_ = 0;
  std::uint8_t ioLatch_ = 0;
  // When each latch bit was last driven: a bit left alone for about 0.6 s decays to 0. Not
  // saved: a load counts every bit as driven just now.
  std::array<contracts::hardware::MasterTime, 8> latchDriven_{};
  // No set bit decays before this time (derived, never saved; may be early, never late).
  contracts::hardware::MasterTime latchDecayAt_ = 0;
  std::uint16_t v_ = 0;
  std::uint16_t t_ = 0;
  // A second $2006 write while rendering reaches v only on the first dot starting three dots
  // or more after its access, 3-4 dots after the write as the CPU/PPU clock alignment falls
  // (NESdev wiki, "PPU registers", PPUMASK: toggling rendering takes effect approximately 3-4
  // dots after the write; the copy into v is taken to come through the same write path): the
  // address it copies, and the last master clock before that dot (kNoAddressCopy: none to
  // come). Not saved as pending: a state saved in those dots holds the copy as done.
  static constexpr contracts::hardware::MasterTime kNoAddressCopy =
      std::numeric_limits<contracts::hardware::MasterTime>::max();
  static constexpr contracts::hardware::MasterTime kAddressCopyDots = 3;
  contracts::hardware::MasterTime addressCopyDue_ = kNoAddressCopy;
  std::uint16_t addressCopy_ = 0;
  std::uint8_t fineX_ = 0;
  bool writeToggle_ = false;

  std::array<std::uint8_t, 256> oam_{};
  std::array<std::uint8_t, 32> secondaryOam_{};
  std::array<std::uint8_t, 32> paletteRam_{};

  // Background fetch latches and shifters.
  std::uint8_t nametableLatch_ = 0;
  std::uint8_t attributeLatch_ = 0;
  std::uint8_t patternLowLatch_ = 0;
  std::uint8_t patternHighLatch_ = 0;
  std::uint16_t patternShiftLow_ = 0;
  std::uint16_t patternShiftHigh_ = 0;
  std::uint16_t attributeShiftLow_ = 0;
  std::uint16_t attributeShiftHigh_ = 0;

  // Sprite evaluation.
  std::uint8_t evalReadByte_ = 0;
  std::uint8_t evalSecondaryIndex_ = 0;
  std::uint8_t evalSprite_ = 0;
  std::uint8_t evalByte_ = 0;
  bool evalCopying_ = false;
  bool evalDone_ = false;
  bool evalSprite0Found_ = false;
  std::uint32_t overflowCountdown_ = 0;
  std::uint32_t latchedSpriteCount_ = 0;
  bool latchedSprite0_ = false;
  // Each slot is one of the chip's eight sprite units: x is its down-counter (loaded with the
  // sprite's X when fetched), the pattern bytes its shifters. A unit set counting (all of them
  // on dot 339 with rendering on) counts down on every pixel of a visible line, rendering on or
  // not; at 0 it stops counting and from then shifts out a pixel on every pixel rendered. A line
  // whose dot 339 passes with rendering off keeps its units as they are: stopped, they draw
  // from the first pixel. Here the counters are kept as at the line's first pixel: a unit draws
  // from pixel x while counting, from pixel 0 when not, and forced blank over some pixels moves
  // that start past them.
  std::array<SpriteSlot, 8> spriteSlots_{};
  std::uint32_t spriteCount_ = 0;
  bool sprite0InLine_ = false;
  std::uint8_t spriteCounting_ = 0xFF;  // bit s: slot s counting
  // Derived, never saved: slots from this one on hold no pattern bits (8 when not known), and
  // which slots this line's fetches have filled.
  std::uint32_t liveSlots_ = 8;
  std::uint32_t fetchedLive_ = 0;
  std::uint8_t slotsFetched_ = 0;
  // Units whose line end (spritesLineEnd) is still to be made, and whether the counting mask
  // then ends too; saved made (see saveState).
  std::uint8_t spritesUnsettled_ = 0;
  bool spriteCountingEnded_ = false;

  // A $2007 read's buffer refill comes with the `refillIn_`th dot from here (0: none pending),
  // the PPU data state machine's read four dots after the CPU's read ends; with rendering on
  // the buffer takes what the rendering fetch reads on that dot. Not saved as pending: a state
  // saved in those few dots holds the refill as done (the byte at its address, the address
  // stepped on), so that loading it loses neither.
  std::uint32_t refillIn_ = 0;
  std::uint16_t refillAddress_ = 0;

  // Derived from the slots, never saved: per x, the winning opaque sprite pixel as
  // slot << 2 | pixel (0 = none), with room to read eight at a time from any x. Rebuilt when
  // the slots change. Bit g of spriteGroups_ is set where pixels 8g..8g+7 may hold one: every
  // other byte is 0.
  std::array<std::uint8_t, kWidth + 8> spriteLine_{};
  bool spriteLineDirty_ = true;
  std::uint32_t spriteGroups_ = 0;
  // Derived from the palette and $2001, never saved: the colour of each background entry
  // (the backdrop's where transparent), then of each sprite entry.
  std::array<std::uint32_t, 32> pixelColours_{};
  bool pixelColoursDirty_ = true;
  // Derived from the background's colours, never saved: per two background entries a, b as
  // a | b << 4, the colours of pixels a then b as they lie in memory. Rebuilt when one of
  // those colours changes.
  std::array<std::uint64_t, 256> pixelPairs_{};
  bool pixelPairsDirty_ = true;
  // Derived from OAM, never saved: per visible line, the sprites whose Y puts them on it, for
  // 8- and 16-line sprites.
  std::array<std::array<std::uint64_t, kHeight>, 2> oamLines_{};
  bool oamLinesDirty_ = true;

  std::int32_t frontBuffer_ = 0;
  std::vector<std::uint32_t> frameBuffers_;
  ColourTable colourTable_;
};

}  // namespace velbra::logic::hardware
