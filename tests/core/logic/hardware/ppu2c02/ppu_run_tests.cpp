// The unit draws, fetches and evaluates sprites a stretch of dots at a time; set a sprite
// colour hook and it goes dot by dot instead. The dot-by-dot path is the reference: both run
// the same busy scenes with the same register accesses at the same dots, caught up in
// stretches of every length, and must agree on every saved byte and every value read.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include "contracts/hardware/state_stream.hpp"
#include "ppu_fixture.hpp"

namespace velbra {
namespace {

using testsupport::PpuRig;

struct Scene {
  const char* name;
  std::uint32_t seed;
  std::uint8_t control;  // sprite size and pattern tables
  std::uint8_t mask;     // what is shown, clipping, emphasis
  int spritesPerBand;    // how crowded the lines are
  bool registerTraffic;  // $2000-$2005 accesses while it draws
  // -1: a flat video memory on the bus; 0-3: a cartridge in a slot, its pages read directly,
  // with the nametable arrangement (horizontal, vertical, one screen low, one screen high).
  int arrangement = -1;
  int fineX = -1;           // -1: as the random scroll falls
  bool watch = false;       // the cartridge hears every fetch address
  bool probe = false;       // a probe on the bus records every read
  bool banked = false;      // pattern tables not in one run of memory
  bool oamTraffic = false;  // the register traffic is all $2003 writes, most misaligned
  // An MMC2-like latch on the cartridge that names the only addresses it needs (the
  // reference's hears every address): the pages it switches by a fetch answer the next ones.
  bool latch = false;
  // With latch: every n-th nametable byte and every n-th sprite a trigger tile ($FD or $FE),
  // so that lines switch banks many times, on neighbouring tiles and at their ends.
  int triggerEvery = 0;
  bool statusTraffic = false;  // the register traffic is all $2002 reads: the unit lags lines
};

void PrintTo(const Scene& scene, std::ostream* out) {
  *out << scene.name;
}

class PpuRunLengths : public ::testing::TestWithParam<Scene> {};

PpuRig makeRig(const Scene& scene, logic::hardware::PpuOptions options = {},
               bool reference = false) {
  if (scene.arrangement < 0) return PpuRig(std::move(options));
  return PpuRig(std::move(options), scene.arrangement, scene.watch, scene.banked, nullptr,
                scene.latch ? (reference ? 2 : 1) : 0);
}

void buildScene(PpuRig& rig, const Scene& scene, std::mt19937& random) {
  for (int i = 0; i < 0x3000; ++i) {
    const auto value = static_cast<std::uint8_t>(random());
    if (rig.cartridge == nullptr) {
      rig.memory.bytes[i] = value;
    } else if (i < 0x2000) {
      rig.cartridge->chr[i] = value;
    } else if (i < 0x2800) {
      rig.nametables->bytes()[i - 0x2000] = value;
    }
  }
  if (scene.triggerEvery > 0 && rig.cartridge != nullptr) {
    for (int i = 0; i < 0x800; i += scene.triggerEvery) {
      rig.nametables->bytes()[i] = static_cast<std::uint8_t>(0xFD + (random() & 1));
    }
  }
  rig.setAddress(0x3F00);
  for (int i = 0; i < 32; ++i) rig.reg(7, static_cast<std::uint8_t>(random() & 0x3F));
  rig.reg(3, 0);
  for (int i = 0; i < 64; ++i) {
    const int band = i / scene.spritesPerBand;
    const auto y = static_cast<std::uint8_t>(band * 24 + random() % 12);
    // Polled: sprite 0 halfway down, where reads from lines above it reach its pixels.
    rig.reg(4, scene.statusTraffic && i == 0 ? static_cast<std::uint8_t>(100 + y) : y);
    const auto tile = static_cast<std::uint8_t>(random());
    const bool trigger = scene.triggerEvery > 0 && i % scene.triggerEvery == 0;
    rig.reg(4, trigger ? static_cast<std::uint8_t>(0xFC | (tile & 3)) : tile);
    rig.reg(4, static_cast<std::uint8_t>(random()));
    // Crowd both edges: the left clip and the right end of the line.
    const std::uint32_t x = random();
    rig.reg(4, static_cast<std::uint8_t>((x & 3) == 0   ? x >> 8 & 7
                                         : (x & 3) == 1 ? 248 | (x >> 8 & 7)
                                                        : x >> 8));
  }
  rig.reg(0, scene.control);
  const auto scrollX = static_cast<std::uint8_t>(random());
  rig.reg(5, scene.fineX < 0 ? scrollX : static_cast<std::uint8_t>((scrollX & 0xF8) | scene.fineX));
  rig.reg(5, static_cast<std::uint8_t>(random()));
  rig.reg(1, scene.mask);
}

std::vector<std::uint8_t> saved(const PpuRig& rig) {
  contracts::hardware::StateBytes out;
  rig.ppu->saveState(out);
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

TEST_P(PpuRunLengths, StretchesMatchTheDotByDotPath) {
  const Scene& scene = GetParam();
  logic::hardware::PpuOptions reference;
  reference.spriteColourRemap = [] { return false; };
  PpuRig rig = makeRig(scene);
  PpuRig dots = makeRig(scene, reference, true);
  std::mt19937 setupA(scene.seed);
  std::mt19937 setupB(scene.seed);
  buildScene(rig, scene, setupA);
  buildScene(dots, scene, setupB);
  testsupport::AddressRecorder probeA;
  testsupport::AddressRecorder probeB;
  if (scene.probe) {
    rig.bus.setProbe(&probeA);
    dots.bus.setProbe(&probeB);
  }

  std::mt19937 random(scene.seed * 7 + 1);
  const contracts::hardware::MasterTime end = PpuRig::dotTime(2 * 262, 0);
  contracts::hardware::MasterTime time = rig.scheduler.now();
  int step = 0;
  // Register accesses come at least a CPU cycle (three dots) apart, as the CPU's do: a read's
  // end may run the dots up to a dot and a half ahead.
  contracts::hardware::MasterTime lastAccess = time;
  while (time < end) {
    // Mostly short stretches, now and then a long one; a few single dots.
    const std::uint32_t kind = random() % 8;
    const int length = kind == 0   ? 1
                       : kind == 1 ? static_cast<int>(random() % 3000) + 1
                       : kind == 2 ? static_cast<int>(random() % 700) + 1
                                   : static_cast<int>(random() % 90) + 1;
    time += length * PpuRig::kDot;
    rig.advanceTo(time);
    dots.advanceTo(time);
    const bool cpuMayAccess = time - lastAccess >= 3 * PpuRig::kDot;
    if (scene.registerTraffic && random() % 3 == 0 && cpuMayAccess) {
      lastAccess = time;
      const std::uint32_t what = scene.oamTraffic ? 0 : scene.statusTraffic ? 3 : random() % 9;
      const auto value = static_cast<std::uint8_t>(random());
      switch (what) {
        case 0:
          rig.reg(3, value);
          dots.reg(3, value);
          break;
        case 1:
          rig.reg(4, value);
          dots.reg(4, value);
          break;
        case 2: {
          // Rendering off and on again, clipping and emphasis changes.
          static constexpr std::uint8_t kMasks[] = {0x1E, 0x18, 0x00, 0x10, 0x08, 0x1A, 0x3C, 0xFF};
          const std::uint8_t mask = kMasks[value & 7];
          rig.reg(1, mask);
          dots.reg(1, mask);
          break;
        }
        case 3:
          ASSERT_EQ(rig.reg(2), dots.reg(2));
          break;
        case 4:
          ASSERT_EQ(rig.reg(4), dots.reg(4));
          break;
        case 5:
          rig.reg(5, value);
          dots.reg(5, value);
          break;
        case 6: {
          const auto control = static_cast<std::uint8_t>((value & 0x38) | (scene.control & 0x80));
          rig.reg(0, control);
          dots.reg(0, control);
          break;
        }
        case 7:
          // Either half of an address; the second's copy into v comes a few dots on.
          rig.reg(6, value);
          dots.reg(6, value);
          break;
        default:
          rig.ppu->catchUp(time);
          dots.ppu->catchUp(time);
          break;
      }
    } else {
      rig.ppu->catchUp(time);
      dots.ppu->catchUp(time);
    }
    // The whole state every few stretches (it holds the picture drawn so far).
    if (step % 4 == 0 || time >= end) {
      // A $2002 read whose flags cannot change answers without running the dots (its end
      // runs up to a dot and a half past the time otherwise): they are run here, in one
      // stretch with the next, as a lagging unit's are.
      rig.ppu->catchUp(time + 2 * PpuRig::kDot);
      dots.ppu->catchUp(time + 2 * PpuRig::kDot);
      ASSERT_EQ(saved(rig), saved(dots))
          << "step " << step << " line " << dots.ppu->scanline() << " dot " << dots.ppu->dot();
    }
    ++step;
  }
  EXPECT_GT(step, 100);
  if (scene.probe) {
    EXPECT_EQ(probeA.reads, probeB.reads) << "a probe sees the same reads in the same order";
    EXPECT_GT(probeA.reads.size(), 50000u);
  }
  if (scene.watch || scene.latch) {
    ASSERT_NE(rig.cartridge, nullptr);
    EXPECT_EQ(rig.cartridge->observed, dots.cartridge->observed)
        << "a watching cartridge hears the same addresses (a latch: the same triggers) in the "
           "same order";
    EXPECT_GT(rig.cartridge->observed.size(), scene.latch ? 50u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, PpuRunLengths,
    ::testing::Values(
        Scene{"sparse", 1, 0x88, 0x1E, 2, false}, Scene{"crowded", 2, 0x90, 0x1E, 12, false},
        Scene{"tallCrowded", 3, 0xA8, 0x18, 10, false},
        Scene{"clippedEmphasis", 4, 0x88, 0xF9, 9, false},
        Scene{"crowdedTraffic", 5, 0x88, 0x1E, 11, true},
        Scene{"tallTraffic", 6, 0xB0, 0x1E, 16, true},
        Scene{"sparseTraffic", 7, 0x80, 0x1A, 3, true},
        // Through the slot's pages: whole lines at once where a stretch reaches
        // the end of the line's pixels.
        Scene{"pagesHorizontalFine0", 11, 0x88, 0x1E, 9, false, 0, 0},
        Scene{"pagesVerticalFine1", 12, 0x90, 0x18, 12, true, 1, 1},
        Scene{"pagesOneScreenFine2", 13, 0xA8, 0x1A, 10, true, 2, 2},
        Scene{"pagesOtherScreenFine3", 14, 0xB0, 0x1C, 16, true, 3, 3},
        Scene{"pagesGreyEmphasisFine4", 15, 0x88, 0xF9, 8, true, 0, 4},
        Scene{"pagesBackgroundOnlyFine5", 16, 0x98, 0x0A, 9, true, 1, 5},
        Scene{"pagesSpritesOnlyFine6", 17, 0xA0, 0x14, 9, true, 2, 6},
        Scene{"pagesTallCrowdedFine7", 18, 0xB8, 0x1E, 20, true, 3, 7},
        Scene{"pagesSparseRandomFine", 19, 0x80, 0x1E, 2, true, 0, -1},
        Scene{"watchedTraffic", 20, 0x88, 0x1E, 11, true, 1, -1, true},
        Scene{"watchedTall", 21, 0xB0, 0x18, 14, false, 0, 3, true},
        Scene{"latchSparse", 26, 0x88, 0x1E, 2, false, 1, -1, false, false, false, false, true},
        Scene{"latchCrowdedTraffic", 27, 0x90, 0x1E, 12, true, 0, 3, false, false, false, false,
              true},
        Scene{"latchTallTraffic", 28, 0xB8, 0x1E, 16, true, 2, -1, false, false, false, false,
              true},
        Scene{"latchDenseTriggersTraffic", 29, 0x98, 0x1E, 9, true, 1, -1, false, false, false,
              false, true, 3},
        Scene{"latchDenseTallTraffic", 30, 0xA8, 0x1E, 12, true, 0, 2, false, false, false, false,
              true, 2},
        Scene{"bankedFine5", 24, 0x98, 0x1E, 9, true, 1, 5, false, false, true},
        Scene{"bankedTallFine0", 25, 0xA0, 0x1A, 12, true, 0, 0, false, false, true},
        Scene{"probedPages", 22, 0x88, 0x1E, 9, true, 1, 2, false, true},
        Scene{"probedFlat", 23, 0x90, 0x1E, 9, false, -1, 6, false, true},
        // Every sprite on the top lines, or half of them in each of two bands:
        // eight copied, then the overflow scan on each of those lines.
        Scene{"allOnTheTopLines", 31, 0x88, 0x1E, 64, false},
        Scene{"tallAllOnTheTopLines", 32, 0xA8, 0x1E, 64, false},
        Scene{"twoFullBandsTraffic", 33, 0x88, 0x1E, 32, true},
        Scene{"pagesTallTwoBands", 34, 0xB8, 0x1E, 32, false, 2, 4},
        // The evaluation starting or going on from a misaligned OAM address.
        Scene{"oamAddressWrites", 35, 0x88, 0x1E, 20, true, -1, -1, false, false, false, true},
        Scene{"tallOamAddressWrites", 36, 0xB0, 0x1E, 32, true, 1, 2, false, false, false, true},
        Scene{"pagesCrowdedOamAddressWrites", 37, 0x98, 0x1E, 64, true, 0, 1, false, false, false,
              true},
        // Only $2002 reads: answered from the flags as they stand across lines, or run.
        Scene{"statusPollsSparse", 38, 0x88, 0x1E, 3, true, 0, -1, false, false, false, false,
              false, 0, true},
        Scene{"statusPollsCrowded", 39, 0xA8, 0x1E, 10, true, 1, 2, false, false, false, false,
              false, 0, true}),
    [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

// A $2002 read that no dot up to its end could answer differently leaves the dots for the next
// catch-up, however many lines they span; one that sprite 0's pixels may reach runs them.
TEST(PpuStatusRead, LeavesTheDotsUnrunUnlessAFlagMayChange) {
  auto scene = [](PpuRig& rig) {
    rig.reg(1, 0x00);
    for (int i = 0; i < 64; ++i) rig.setOam(i, 0xF0, 0, 0, 0);
    rig.setOam(0, 99, 1, 0, 128);  // drawn on lines 100-107 from x 128
    rig.setAddress(0x0000);
    for (int row = 0; row < 8; ++row) rig.reg(7, 0xFF);  // tile 0 opaque: the background
    rig.setAddress(0x0010);
    for (int row = 0; row < 8; ++row) rig.reg(7, 0xFF);  // tile 1: sprite 0
    rig.setAddress(0x0000);
    rig.reg(1, 0x1E);
  };
  const int frame = 262;  // the first frame skips no dot: its lines are all of 341
  struct Case {
    int line, from, toLine, to;
    bool runs;
    std::uint8_t flags;
  };
  // Each list runs on its own unit, in order.
  const std::vector<std::vector<Case>> lists = {
      {Case{50, 10, 50, 40, false, 0x00}, Case{100, 20, 100, 100, false, 0x00},
       Case{100, 120, 100, 200, true, 0x40}, Case{120, 20, 120, 200, false, 0x40}},
      // Lines apart: up to sprite 0's line the flags hold; a read past its pixels runs them.
      {Case{40, 10, 99, 300, false, 0x00}, Case{99, 290, 101, 40, true, 0x40},
       Case{101, 50, 200, 10, false, 0x40}},
      {Case{40, 10, 100, 150, true, 0x40}},
      // To the end of the line above sprite 0's; into that line's pixels, short of sprite 0's,
      // the dots run (the unit knows only that the line draws sprite 0), and the line's own
      // reads before its pixels hold again.
      {Case{98, 200, 99, 330, false, 0x00}, Case{99, 335, 100, 60, true, 0x00},
       Case{100, 70, 100, 110, false, 0x00}, Case{100, 120, 100, 200, true, 0x40}},
  };
  for (const std::vector<Case>& cases : lists) {
    PpuRig rig;
    scene(rig);
    for (const Case& c : cases) {
      rig.before(frame + c.line, c.from);
      rig.advanceTo(PpuRig::dotTime(frame + c.toLine, c.to));
      EXPECT_EQ(rig.reg(2) & 0xE0, c.flags) << "line " << c.toLine << " dot " << c.to;
      const int at = (rig.ppu->scanline() - c.line) * 341 + rig.ppu->dot() - c.from;
      EXPECT_EQ(at > 0, c.runs) << "line " << c.toLine << " dot " << c.to;
    }
  }
}

// After a $2002 read, repeatReadsUntil promises the reads before its time, while nothing else
// reaches the unit (the scheduler's events bound a CPU's run of them): polled every 7 CPU
// cycles, each read before it answers what the last one made did, and a unit that makes only
// the last promised read of each run (the reads a CPU's poll loop makes) ends as one that makes
// every read: across a sprite-0 hit, the vertical blank and its NMI, the pre-render line's
// clear and the I/O latch's decay (bits 0-4 driven once, by a write), at every phase.
TEST(PpuStatusRead, RepeatedReadsKeepTheirPromise) {
  using contracts::hardware::BusDevice;
  using contracts::hardware::MasterTime;
  // The polls' phase against the dots, swept over a poll's length (84 clocks).
  for (const MasterTime phase : {0, 1, 2, 3, 6, 11, 17, 26, 38, 47, 59, 66, 75, 82}) {
    for (const bool rendering : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << (rendering ? "rendering" : "blank") << ", phase " << phase);
      PpuRig every;
      PpuRig promised;
      for (PpuRig* rig : {&every, &promised}) {
        rig->reg(1, 0x00);
        for (int i = 0; i < 64; ++i) rig->setOam(i, 0xF0, 0, 0, 0);
        rig->setOam(0, 99, 1, 0, 128);  // sprite 0 on lines 100-107 from x 128
        for (int i = 1; i < 10; ++i) rig->setOam(i, 150, 1, 0, static_cast<std::uint8_t>(i * 8));
        rig->setAddress(0x0000);
        for (int row = 0; row < 8; ++row) rig->reg(7, 0xFF);
        rig->setAddress(0x0010);
        for (int row = 0; row < 8; ++row) rig->reg(7, 0xFF);
        rig->setAddress(0x0000);
        rig->reg(0, 0x80);  // the NMI on
        rig->reg(1, rendering ? 0x1E : 0x00);
        rig->advanceTo(PpuRig::dotTime(120, 7));
        rig->reg(2, 0x1F);  // the latch's low bits, which only decay from here, mid-frame
      }
      const MasterTime step = 7 * 3 * PpuRig::kDot;
      // Rendering: two frames; blank: past the latch's decay.
      const MasterTime end = PpuRig::dotTime((rendering ? 2 : 37) * 262, 0);
      MasterTime until = BusDevice::kNoRepeat;
      std::uint8_t last = 0;
      int made = 0;
      int polls = 0;
      for (MasterTime t = PpuRig::dotTime(120, 20) + phase; t < end; t += step) {
        every.advanceTo(t);
        const std::uint8_t want = every.reg(2);
        ++polls;
        if (t < until) {
          ASSERT_EQ(want, last) << "a promised read at " << t;
        }
        if (t + step < until) continue;  // passed over: the next one is promised too
        promised.advanceTo(t);
        last = promised.reg(2);
        ++made;
        ASSERT_EQ(last, want) << "at " << t;
        ASSERT_EQ(promised.nmi.asserted(), every.nmi.asserted()) << "at " << t;
        until = std::min(promised.ppu->repeatReadsUntil(0x2002), promised.scheduler.deadline());
      }
      EXPECT_EQ(saved(promised), saved(every));
      EXPECT_LT(made * 20, polls) << "most reads are promised";
      if (!rendering) {
        EXPECT_EQ(last & 0x1F, 0) << "the latch decayed";
      }
    }
  }
}

// A $2002 read marked quiet moves nothing outside the unit's registers: not the NMI line, not
// the unit's event, not its dots (left for the next catch-up). Reads over two frames, rendering
// with sprite 0 and an overflow line and with the NMI on: the steady ones are quiet but for
// the one that takes the NMI source down.
TEST(PpuStatusRead, QuietReadsMoveNothingOutsideTheUnit) {
  using contracts::hardware::MasterTime;
  for (const bool rendering : {true, false}) {
    SCOPED_TRACE(rendering ? "rendering" : "blank");
    PpuRig rig;
    rig.reg(1, 0x00);
    for (int i = 0; i < 64; ++i) rig.setOam(i, 0xF0, 0, 0, 0);
    rig.setOam(0, 99, 1, 0, 128);
    for (int i = 1; i < 10; ++i) rig.setOam(i, 150, 1, 0, static_cast<std::uint8_t>(i * 8));
    rig.setAddress(0x0000);
    for (int row = 0; row < 16; ++row) rig.reg(7, 0xFF);
    rig.setAddress(0x0000);
    rig.reg(0, 0x80);
    rig.reg(1, rendering ? 0x1E : 0x00);
    const auto outside = [&rig] {
      return std::tuple{rig.nmi.asserted(), rig.scheduler.deadline(), rig.scheduler.queuedCount(),
                        rig.ppu->scanline(), rig.ppu->dot()};
    };
    int quiet = 0;
    int loud = 0;
    int nmiFalls = 0;
    for (MasterTime t = PpuRig::dotTime(20, 3); t < PpuRig::dotTime(2 * 262, 0); t += 71) {
      rig.advanceTo(t);
      const auto before = outside();
      const bool nmiBefore = rig.nmi.asserted();
      const contracts::hardware::BusValue read = rig.ppu->read(0x2002);
      if (nmiBefore && !rig.nmi.asserted()) {
        ++nmiFalls;
        EXPECT_FALSE(read.quiet) << "the NMI source fell at " << t;
      }
      if (read.quiet) {
        ++quiet;
        EXPECT_EQ(outside(), before) << "a quiet read at " << t;
      } else {
        ++loud;
      }
    }
    EXPECT_GT(nmiFalls, 0);
    EXPECT_GT(quiet, 10 * loud) << "most reads are steady and quiet";
  }
}

}  // namespace
}  // namespace velbra
