// $2000-$2007: buffers, palette access, OAM access, scroll and address latches.

#include <gtest/gtest.h>

#include <vector>

#include "contracts/hardware/cartridge.hpp"
#include "ppu_fixture.hpp"

namespace velbra {
namespace {

using testsupport::PpuRig;

TEST(PpuRegisters, DataReadsAreBufferedBelowThePalette) {
  PpuRig rig;
  rig.memory.bytes[0x2105] = 0x11;
  rig.memory.bytes[0x2106] = 0x22;
  rig.setAddress(0x2105);
  rig.reg(7);  // primes the buffer
  EXPECT_EQ(rig.reg(7), 0x11);
  EXPECT_EQ(rig.reg(7), 0x22);
  EXPECT_EQ(rig.ppu->vramAddress(), 0x2108);
}

TEST(PpuRegisters, PaletteReadIsImmediateAndRefillsFromTheNametableBelow) {
  PpuRig rig;
  rig.memory.bytes[0x2F01] = 0x5A;
  rig.setAddress(0x3F01);
  rig.reg(7, 0x2C);
  rig.setAddress(0x3F01);
  EXPECT_EQ(rig.reg(7) & 0x3F, 0x2C) << "palette entry without the buffer delay";
  rig.setAddress(0x2000);
  EXPECT_EQ(rig.reg(7), 0x5A) << "the buffer was filled from $2F01";

  rig.reg(1, 0x01);  // greyscale
  rig.setAddress(0x3F01);
  EXPECT_EQ(rig.reg(7) & 0x3F, 0x20) << "greyscale masks the palette read with $30";
}

TEST(PpuRegisters, PaletteReadKeepsTheTopBitsOfTheLatch) {
  PpuRig rig;
  rig.setAddress(0x3F00);
  rig.reg(7, 0x0F);
  rig.setAddress(0x3F00);
  rig.reg(5, 0xC0);  // sets the latch to $C0 (and scroll; harmless)
  EXPECT_EQ(rig.reg(7), 0xCF);
}

TEST(PpuRegisters, BackdropEntriesAlias) {
  PpuRig rig;
  struct Case {
    std::uint16_t written, read;
  } cases[] = {{0x3F10, 0x3F00}, {0x3F14, 0x3F04}, {0x3F18, 0x3F08}, {0x3F1C, 0x3F0C},
               {0x3F00, 0x3F10}, {0x3F25, 0x3F05}, {0x3FE3, 0x3F03}};
  std::uint8_t value = 1;
  for (const auto& c : cases) {
    rig.setAddress(c.written);
    rig.reg(7, value);
    rig.setAddress(c.read);
    EXPECT_EQ(rig.reg(7), value) << "wrote $" << std::hex << c.written << ", read $" << c.read;
    ++value;
  }
  // $3F11 is its own entry.
  rig.setAddress(0x3F11);
  rig.reg(7, 0x30);
  rig.setAddress(0x3F01);
  EXPECT_NE(rig.reg(7), 0x30);
}

TEST(PpuRegisters, PowerUpPaletteReadsBack) {
  PpuRig rig;
  const std::uint8_t expected[32] = {0x09, 0x01, 0x00, 0x01, 0x00, 0x02, 0x02, 0x0D,
                                     0x08, 0x10, 0x08, 0x24, 0x00, 0x00, 0x04, 0x2C,
                                     0x09, 0x01, 0x34, 0x03, 0x00, 0x04, 0x00, 0x14,
                                     0x08, 0x3A, 0x00, 0x02, 0x00, 0x20, 0x2C, 0x08};
  for (int i = 0; i < 32; ++i) {
    // Entries $10/$14/$18/$1C read their aliases.
    const int stored = (i & 0x13) == 0x10 ? i & 0x0F : i;
    EXPECT_EQ(rig.ppu->paletteRam()[i], expected[i]) << "palette byte " << i;
    rig.setAddress(static_cast<std::uint16_t>(0x3F00 + i));
    EXPECT_EQ(rig.reg(7), expected[stored]) << "$3F" << std::hex << i;
  }
}

TEST(PpuRegisters, IncrementOf32) {
  PpuRig rig;
  rig.reg(0, 0x04);
  rig.setAddress(0x2000);
  rig.reg(7, 1);
  rig.reg(7, 2);
  EXPECT_EQ(rig.memory.bytes[0x2000], 1);
  EXPECT_EQ(rig.memory.bytes[0x2020], 2);
  EXPECT_EQ(rig.ppu->vramAddress(), 0x2040);
}

TEST(PpuRegisters, ScrollAndAddressShareTheLatches) {
  PpuRig rig;
  rig.reg(0, 0x03);
  EXPECT_EQ(rig.ppu->tempAddress(), 0x0C00);
  rig.reg(5, 0x7D);  // coarse X 15, fine X 5
  EXPECT_EQ(rig.ppu->fineX(), 5);
  EXPECT_EQ(rig.ppu->tempAddress(), 0x0C0F);
  rig.reg(5, 0x5E);  // coarse Y 11, fine Y 6
  EXPECT_EQ(rig.ppu->tempAddress(), 0x6D6F);
  rig.reg(2);  // resets the toggle
  rig.reg(6, 0xFF);
  EXPECT_EQ(rig.ppu->tempAddress(), 0x3F6F) << "bit 14 cleared by the first $2006 write";
  rig.reg(6, 0x21);
  EXPECT_EQ(rig.ppu->vramAddress(), 0x3F21);
}

TEST(PpuRegisters, AddressHookSeesTheSecondWrite) {
  std::vector<std::uint16_t> seen;
  logic::hardware::PpuOptions options;
  options.onAddressWrite = [&](std::uint16_t v) { seen.push_back(v); };
  PpuRig rig(std::move(options));
  rig.setAddress(0x2345);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], 0x2345);
}

TEST(PpuRegisters, OamReadWriteAndAttributeMask) {
  PpuRig rig;
  rig.reg(3, 0x10);
  for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF}) rig.reg(4, b);
  EXPECT_EQ(rig.ppu->oamAddress(), 0x14);
  rig.reg(3, 0x10);
  EXPECT_EQ(rig.reg(4), 0xFF);
  EXPECT_EQ(rig.ppu->oamAddress(), 0x10) << "reads do not increment";
  rig.reg(3, 0x12);
  EXPECT_EQ(rig.reg(4), 0xE3) << "attribute bits 2-4 do not exist";
}

TEST(PpuRegisters, OamWriteDuringRenderingOnlyBumpsTheAddress) {
  PpuRig rig;
  rig.reg(1, 0x18);
  rig.before(100, 300);
  rig.reg(3, 0x20);
  rig.reg(4, 0x55);
  EXPECT_EQ(rig.ppu->oamAddress(), 0x24);
  EXPECT_EQ(rig.ppu->oam()[0x20], 0xFF) << "nothing stored";
}

TEST(PpuRegisters, OamReadDuringRenderingFollowsTheEvaluation) {
  PpuRig rig;
  rig.reg(1, 0x18);
  rig.before(10, 30);
  EXPECT_EQ(rig.reg(4), 0xFF) << "secondary OAM clear phase";
}

TEST(PpuRegisters, DataWriteDuringRenderingMovesBothCounters) {
  PpuRig rig;
  rig.before(100, 0);
  rig.setAddress(0x2000);
  rig.reg(1, 0x08);
  rig.before(100, 100);
  const std::uint16_t before = rig.ppu->vramAddress();
  rig.reg(7, 0x00);
  const std::uint16_t after = rig.ppu->vramAddress();
  EXPECT_EQ(after & 0x1F, (before + 1) & 0x1F) << "coarse X";
  EXPECT_EQ(after >> 12, ((before >> 12) + 1) & 7) << "fine Y";
}

// A $2007 access on a rendering line clocks the fetch counters instead of adding 1 or 32:
// coarse X and Y step together, with their usual wraps. Elsewhere the plain increment holds.
TEST(PpuRegisters, DataAccessDuringRenderingStepsTheFetchCounters) {
  struct Scroll {
    int fineY, coarseY, table, coarseX;
  };
  struct Case {
    const char* name;
    int line, dot;
    bool write;
    Scroll from, to;
  };
  const Case cases[] = {
      {"plain step, read", 100, 260, false, {0, 5, 0, 3}, {1, 5, 0, 4}},
      {"plain step, write", 100, 260, true, {0, 5, 0, 3}, {1, 5, 0, 4}},
      {"coarse X wraps into the right table", 100, 260, false, {2, 5, 0, 31}, {3, 5, 1, 0}},
      {"coarse X wraps back to the left table", 100, 260, true, {2, 5, 1, 31}, {3, 5, 0, 0}},
      {"fine Y carries into coarse Y", 100, 260, false, {7, 5, 0, 3}, {0, 6, 0, 4}},
      {"row 29 wraps into the table below", 100, 260, true, {7, 29, 0, 3}, {0, 0, 2, 4}},
      {"row 31 wraps in the same table", 100, 260, false, {7, 31, 1, 3}, {0, 0, 1, 4}},
      {"both wrap at once", 100, 260, true, {7, 29, 3, 31}, {0, 0, 0, 0}},
      {"the pre-render line renders too", 261, 310, false, {0, 5, 0, 3}, {1, 5, 0, 4}},
  };
  const auto address = [](const Scroll& s) {
    return static_cast<std::uint16_t>(s.fineY << 12 | s.table << 10 | s.coarseY << 5 | s.coarseX);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PpuRig rig;
    rig.reg(1, 0x08);
    rig.before(c.line, c.dot);  // no counter update of the unit's own before dot 321
    // $2006/$2005/$2005/$2006 sets every bit of v, fine Y included.
    rig.reg(6, static_cast<std::uint8_t>(c.from.table << 2));
    rig.reg(5, static_cast<std::uint8_t>(c.from.coarseY << 3 | c.from.fineY));
    rig.reg(5, static_cast<std::uint8_t>(c.from.coarseX << 3));
    rig.reg(6, static_cast<std::uint8_t>(c.from.coarseY << 5 | c.from.coarseX));
    rig.before(c.line, c.dot + 3);  // the write reaches v three dots on
    ASSERT_EQ(rig.ppu->vramAddress(), address(c.from));
    if (c.write) {
      rig.reg(7, 0x00);
    } else {
      rig.reg(7);
      // A read's step comes with its buffer refill, four dots after the read's own dot.
      EXPECT_EQ(rig.ppu->vramAddress(), address(c.from)) << "not yet";
      rig.before(c.line, c.dot + 9);
    }
    EXPECT_EQ(rig.ppu->vramAddress(), address(c.to));
  }

  // Line 240 and forced blank are not rendering: the plain increment.
  for (const bool rendering : {true, false}) {
    PpuRig rig;
    rig.reg(0, 0x04);  // increment 32
    rig.reg(1, rendering ? 0x08 : 0x00);
    rig.before(rendering ? 240 : 100, 100);
    rig.setAddress(0x2123);
    rig.reg(7);
    EXPECT_EQ(rig.ppu->vramAddress(), 0x2143) << (rendering ? "line 240" : "forced blank");
  }
}

// A second $2006 write while rendering reaches v on the first dot starting three dots or more
// after its access: the third dot after the one the access meets, the second when the access
// falls on a dot's first clock. Outside rendering at once. A state saved before the copy
// holds it as done.
TEST(PpuRegisters, AddressWriteReachesVAFewDotsOnWhileRendering) {
  struct Case {
    contracts::hardware::MasterTime early;  // master clocks before dot 260's start
    int copyDot;
  };
  for (const Case c : {Case{1, 263}, Case{2, 263}, Case{3, 263}, Case{4, 262}}) {
    SCOPED_TRACE(c.early);
    PpuRig rig;
    rig.reg(1, 0x08);
    rig.before(100, 200);
    rig.setAddress(0x0123);
    rig.advanceTo(PpuRig::dotTime(100, 260) - c.early);
    rig.ppu->catchUp(rig.scheduler.now());
    const std::uint16_t old = rig.ppu->vramAddress();
    rig.setAddress(0x2345);
    EXPECT_EQ(rig.ppu->vramAddress(), old);
    const contracts::hardware::MasterTime saveAt = rig.scheduler.now();
    contracts::hardware::StateBytes saved;
    rig.ppu->saveState(saved);
    rig.before(100, c.copyDot - 1);
    EXPECT_EQ(rig.ppu->vramAddress(), old) << "dot " << c.copyDot - 1 << " runs with the old v";
    rig.before(100, c.copyDot);
    EXPECT_EQ(rig.ppu->vramAddress(), 0x2345);

    PpuRig copy;
    copy.scheduler.restore(saveAt, rig.scheduler.nextId());
    contracts::hardware::StateReader reader(saved);
    copy.ppu->loadState(reader);
    EXPECT_EQ(copy.ppu->vramAddress(), 0x2345) << "saved as done";
  }
  PpuRig rig;
  rig.before(100, 260);
  rig.setAddress(0x2345);
  EXPECT_EQ(rig.ppu->vramAddress(), 0x2345) << "rendering off";
}

TEST(PpuRegisters, IgnoredDataWritesWhileRendering) {
  logic::hardware::PpuOptions options;
  options.ignoreDataWritesWhileRendering = true;
  PpuRig rig(std::move(options));
  rig.before(100, 0);
  rig.setAddress(0x2400);
  rig.reg(1, 0x08);
  rig.reg(7, 0x77);
  EXPECT_EQ(rig.memory.bytes[0x2400], 0);
  rig.reg(1, 0x00);
  rig.setAddress(0x2400);
  rig.reg(7, 0x77);
  EXPECT_EQ(rig.memory.bytes[0x2400], 0x77);
}

// Records what the slot is told of the picture unit's idle address bus.
class BusWatcher final : public contracts::hardware::CartridgeSlot {
 public:
  void insert(contracts::hardware::Cartridge*) override {}
  void remove() override {}
  bool occupied() const override { return true; }
  contracts::hardware::BusDevice& cpuSide() override { return none_; }
  contracts::hardware::BusDevice& ppuSide() override { return none_; }
  contracts::hardware::NametableMapping nametableMapping(std::uint16_t) override { return {}; }
  void reset(bool) override {}
  void input(const contracts::hardware::InputEvent*) override {}
  void ppuAddressObserved(std::uint16_t address) override { seen.push_back(address); }
  std::vector<std::uint16_t> seen;

 private:
  testsupport::FlatVideoMemory none_;
};

// Outside rendering the bus shows v; each address is told again for every two-dot read cycle
// it was held (at most 8) before the next one, so a low-time filter sees A12's low phase.
TEST(PpuRegisters, IdleAddressReachesTheSlotWithTheTimeItWasHeld) {
  using V = std::vector<std::uint16_t>;
  PpuRig rig;
  BusWatcher watcher;
  rig.ppu->setIdleAddressWatcher(&watcher);
  rig.before(100, 0);
  rig.setAddress(0x1000);
  EXPECT_EQ(watcher.seen, (V{0, 0, 0, 0, 0, 0, 0, 0, 0x1000})) << "v = 0 since reset";
  watcher.seen.clear();
  rig.setAddress(0x0FFF);
  EXPECT_EQ(watcher.seen, (V{0x0FFF})) << "held for no time: not repeated";
  watcher.seen.clear();
  rig.before(100, 5);  // five dots later: two whole read cycles
  rig.reg(7);
  EXPECT_EQ(watcher.seen, (V{0x0FFF, 0x0FFF, 0x1000})) << "a $2007 read moves v on";
  watcher.seen.clear();
  rig.reg(7, 0x55);
  EXPECT_EQ(watcher.seen, (V{0x1001})) << "so does a write";
  watcher.seen.clear();

  rig.reg(1, 0x08);  // rendering: the fetches hold the bus, nothing idle is shown
  rig.before(150, 0);
  rig.setAddress(0x0000);
  rig.reg(7);
  EXPECT_TRUE(watcher.seen.empty());
  rig.before(150, 100);
  rig.reg(1, 0x00);
  rig.before(150, 102);  // three dots after the last rendering dot began
  rig.setAddress(0x1000);
  ASSERT_FALSE(watcher.seen.empty());
  EXPECT_EQ(watcher.seen.size(), 2u) << "held since rendering stopped: one read cycle";
  EXPECT_EQ(watcher.seen.back(), 0x1000);
}

// The I/O latch forgets: each bit reads 0 about 0.6 s (36 frames) after it was last driven.
// Writes drive all bits; a $2002 read drives only its three flag bits.
TEST(PpuRegisters, LatchBitsDecayUnlessDriven) {
  PpuRig rig;
  constexpr contracts::hardware::MasterTime kFrame = 262 * 341 * PpuRig::kDot;
  const contracts::hardware::MasterTime start = rig.scheduler.now();
  auto at = [&](int frames, int line) {
    rig.advanceTo(start + frames * kFrame + line * 341 * PpuRig::kDot);
  };
  rig.reg(3, 0xFF);  // $2003: drives the latch with $FF
  at(10, 0);
  EXPECT_EQ(rig.reg(5), 0xFF) << "ten frames on, nothing decayed";
  at(30, 100);
  const std::uint8_t status = rig.reg(2);  // outside vertical blank: flags 0
  EXPECT_EQ(status, 0x1F) << "bits 0-4 from the latch";
  at(40, 0);
  EXPECT_EQ(rig.reg(0), 0x00) << "bits 0-4 decayed; bits 5-7 hold the 0s the status read drove";
  rig.reg(1, 0xA5);
  at(40 + 35, 0);
  EXPECT_EQ(rig.reg(6), 0xA5) << "a write refreshed every bit";
  at(40 + 37, 0);
  EXPECT_EQ(rig.reg(6), 0x00);
}

TEST(PpuRegisters, WriteOnlyRegistersReadTheLatch) {
  PpuRig rig;
  rig.reg(0, 0x5C);
  EXPECT_EQ(rig.reg(0), 0x5C);
  EXPECT_EQ(rig.reg(5), 0x5C);
  EXPECT_EQ(rig.reg(2) & 0x1F, 0x1C) << "status low bits come from the latch";
  EXPECT_EQ(rig.ppu->peek(0x2002).drivenMask, 0) << "registers are not peekable";
}

// A $2004 read shows what the data lines carry as it ends, after the dot the unit runs next:
// on the evaluation dots the odd ones read OAM and the even ones write (or, past the last
// sprite, read) secondary OAM. Sprite 0 is on line 20's list, sprites 1-63 are not.
TEST(PpuRegisters, OamReadDuringEvaluationShowsTheComingDot) {
  struct Case {
    int dot;
    std::uint8_t value;
    const char* what;
  };
  const Case cases[] = {
      {30, 0xFF, "secondary OAM being cleared"},
      {65, 20, "sprite 0's Y, read on dot 65"},
      {67, 1, "its tile, read on dot 67 while the Y is copied"},
      {68, 1, "the tile copied"},
      {73, 0x81, "sprite 1's Y"},
      {199, 20, "past the last sprite: OAM from sprite 0 again"},
      {200, 0xBF, "and secondary byte 4, where the scan left sprite 63's Y"},
      {259, 0xE3, "slot 0's attribute, without bits 2-4"},
      {262, 0x00, "slot 0's X, read again while its pattern is fetched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PpuRig rig;
    rig.reg(3, 0);
    for (int n = 0; n < 64; ++n) {
      for (int b : {0x80 + n, n, 0xFF, n}) rig.reg(4, static_cast<std::uint8_t>(b));
    }
    rig.reg(3, 0);
    rig.reg(4, 20);
    rig.reg(4, 1);
    rig.before(262, 10);
    rig.reg(1, 0x18);
    rig.before(262 + 20, c.dot);
    EXPECT_EQ(rig.reg(4), c.value) << "dot " << c.dot;
  }
}

}  // namespace
}  // namespace velbra
