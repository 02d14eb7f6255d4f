// What the 2A03's DMA does on the CPU bus: the CPU held by a sample fetch repeats its read,
// a sample fetch during the sprite copy delays it, INC $4014's second write names the page,
// $4015 leaves the external data bus alone, a fetch leaves the CPU core's inner bus alone (for
// $4015's bit 5) and a repeated joypad read clocks the pad once;
// fetches cut short by turning the sample off, and the output latch that the pads and the
// expansion port's devices both follow.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "contracts/hardware/input_port_device.hpp"
#include "fakes/bus_fakes.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/kernel/joypad.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"
#include "logic/hardware/rp2a03/dma_read.hpp"
#include "logic/hardware/rp2a03/rp2a03.hpp"
#include "port_listeners.hpp"

namespace velbra {
namespace {

namespace ch = contracts::hardware;
using namespace logic::hardware;
using rp2a03test::kPeriod;
using rp2a03test::LineRecorder;
using rp2a03test::StrobeRecorder;

// Stands for the picture unit at $2000-$3FFF: notes the CPU cycle of each $2007 read, keeps
// $2004 writes.
class PictureProbe final : public ch::BusDevice {
 public:
  explicit PictureProbe(const MasterScheduler& clock) : clock_(clock) {}
  ch::BusValue read(std::uint16_t address) override {
    if ((address & 7) == 7) dataReads.push_back(clock_.now() / kPeriod);
    return ch::driven(0x00);
  }
  void write(std::uint16_t address, std::uint8_t value) override {
    if ((address & 7) == 4) oamWrites.push_back(value);
  }
  ch::BusValue peek(std::uint16_t) override { return ch::kUndriven; }
  std::vector<std::int64_t> dataReads;
  std::vector<std::uint8_t> oamWrites;

 private:
  const MasterScheduler& clock_;
};

// RAM above $C000 that notes the CPU cycle of each read of the sample bytes at $C000-$C0FF
// (only the sample fetch reads there; the programs run from $8000).
class SampleArea final : public ch::BusDevice {
 public:
  SampleArea(const MasterScheduler& clock, testsupport::Ram64& ram) : clock_(clock), ram_(ram) {}
  ch::BusValue read(std::uint16_t address) override {
    if (address < 0xC100) {
      fetches.push_back(clock_.now() / kPeriod);
      if (rdy != nullptr) heldAtFetch.push_back(rdy->asserted());
    }
    return ram_.read(address);
  }
  void write(std::uint16_t address, std::uint8_t value) override { ram_.write(address, value); }
  ch::BusValue peek(std::uint16_t address) override { return ram_.peek(address); }
  std::vector<std::int64_t> fetches;
  const RdyWire* rdy = nullptr;  // when set, RDY as each fetch's read sees it
  std::vector<bool> heldAtFetch;

 private:
  const MasterScheduler& clock_;
  testsupport::Ram64& ram_;
};

// A CPU and the 2A03's units on one bus, RAM everywhere else.
struct Rig {
  MasterScheduler scheduler;
  IrqWire irq;
  IrqWire nmi;
  RdyWire rdy;
  CpuBus16 bus;
  testsupport::Ram64 ram;
  PictureProbe picture{scheduler};
  SampleArea sampleArea{scheduler, ram};
  Rp2a03 chip{bus, scheduler, irq, rdy, Rp2a03Config{}};
  Cpu6502 cpu{bus, scheduler, kPeriod, irq, nmi, rdy};
  Joypad pad;

  // Cells for the pages the bus reads and writes straight (see directMemory).
  std::array<const std::uint8_t*, 256> readCells{};
  std::array<std::uint8_t*, 256> writeCells{};

  explicit Rig(std::vector<std::uint8_t> program, bool directMemory = false) {
    bus.mount(0x0000, 0x1FFF, &ram);
    bus.mount(0x2000, 0x3FFF, &picture);
    chip.mount(bus);
    bus.mount(0x4018, 0xBFFF, &ram);
    bus.mount(0xC000, 0xFFFF, &sampleArea);
    chip.pad().socket(0).plug(&pad);
    if (directMemory) {
      // The RAM below $2000 and the program's pages as plain memory, as a cartridge's are.
      for (int page = 0; page < 0x20; ++page)
        readCells[page] = writeCells[page] = &ram.bytes[page << 8];
      for (int page = 0x80; page < 0xC0; ++page)
        readCells[page] = writeCells[page] = &ram.bytes[page << 8];
      bus.mountDirect(&ram, readCells.data(), writeCells.data());
    }
    cpu.setDmaClaims(&chip.dmaClaims());
    cpu.setDecimalMode(false);
    std::uint16_t at = 0x8000;
    for (std::uint8_t b : program) ram.bytes[at++] = b;
    ram.bytes[0xFFFC] = 0x00;
    ram.bytes[0xFFFD] = 0x80;
    chip.reset(true);
    cpu.reset(true);
  }
  void runCycles(std::uint32_t n) {
    for (std::uint32_t done = 0; done < n;) done += cpu.run(1);
    chip.apu().catchUp(scheduler.now());
  }
};

// A program that starts a 17-byte sample at the fastest rate, then reads $2007 over and over.
std::vector<std::uint8_t> sampleThenDataReads(int reads) {
  std::vector<std::uint8_t> p = {
      0xA9, 0x0F, 0x8D, 0x10, 0x40,  // LDA #$0F, STA $4010 (fastest rate, no loop)
      0xA9, 0x01, 0x8D, 0x13, 0x40,  // STA $4013: 17 bytes
      0xA9, 0x10, 0x8D, 0x15, 0x40,  // LDA #$10, STA $4015: start it
  };
  for (int i = 0; i < reads; ++i) p.insert(p.end(), {0xAD, 0x07, 0x20});  // LDA $2007
  return p;
}

// A sample fetch held on a read of $2007 reads it again on its halt and dummy cycles (a load,
// three cycles in all) and on its alignment cycle too (a reload, four): runs of two or three
// reads on consecutive cycles, then the get cycle, then the CPU's own read. Where the fetches
// land depends on where the program starts, so four starting phases are tried.
TEST(DmaBus, HeldDataReadsRepeatOnTheFetchsCycles) {
  int loadRuns = 0;
  int reloadRuns = 0;
  for (int shifts = 0; shifts < 4; ++shifts) {
    SCOPED_TRACE(shifts);
    std::vector<std::uint8_t> program;
    for (int i = 0; i < shifts; ++i)
      program.insert(program.end(), {0xA5, 0x00});  // LDA $00: 3 cycles
    const auto body = sampleThenDataReads(1200);
    program.insert(program.end(), body.begin(), body.end());
    Rig rig(program);
    rig.runCycles(4700);
    const std::vector<std::int64_t>& reads = rig.picture.dataReads;
    bool first = true;
    for (std::size_t i = 0; i < reads.size();) {
      std::size_t j = i + 1;
      while (j < reads.size() && reads[j] == reads[j - 1] + 1) ++j;
      const std::size_t run = j - i;
      if (run > 1) {
        ASSERT_LT(j, reads.size());
        EXPECT_EQ(reads[j], reads[j - 1] + 2) << "the CPU's read follows the get cycle";
        if (run == 2) {
          EXPECT_TRUE(first) << "only the first fetch is a load";
          ++loadRuns;
        } else {
          EXPECT_EQ(run, 3u) << "at cycle " << reads[i];
          ++reloadRuns;
        }
        first = false;
      } else if (i > 0 && reads[i] != reads[i - 1] + 4 && reads[i] != reads[i - 1] + 2) {
        first = false;  // a fetch landed elsewhere in the loop
      }
      i = j;
    }
  }
  EXPECT_GE(loadRuns, 1) << "no load fetch landed on a $2007 read";
  EXPECT_GE(reloadRuns, 4) << "too few reload fetches landed on a $2007 read";
}

// A load halts on a get cycle and reads two cycles later; a reload halts on a put cycle and
// needs an alignment cycle: a CPU that only reads loses 3 cycles to the first fetch and 4 to
// each of the other sixteen.
TEST(DmaBus, SampleFetchesTakeThreeCyclesForALoadAndFourForAReload) {
  for (int shift = 0; shift < 2; ++shift) {
    SCOPED_TRACE(shift);
    std::vector<std::uint8_t> program;
    if (shift != 0) program.insert(program.end(), {0xA5, 0x00});  // LDA $00: moves the parity
    const auto setup = sampleThenDataReads(0);
    program.insert(program.end(), setup.begin(), setup.end());
    constexpr int kNops = 3800;  // past the 17 bytes' 17 x 8 x 54 cycles
    program.insert(program.end(), kNops, 0xEA);
    Rig rig(program);
    rig.sampleArea.rdy = &rig.rdy;
    const std::uint64_t start = rig.cpu.cycles();
    const int instructions = shift + 6 + kNops;
    for (int i = 0; i < instructions; ++i) rig.cpu.run(1);
    const auto spent = static_cast<std::int64_t>(rig.cpu.cycles() - start);
    EXPECT_EQ(spent - (3 * shift + 6 * 3 + 2 * kNops), 3 + 16 * 4);
    EXPECT_EQ(rig.chip.apu().sampleChannel().bytesRemaining, 0);
    // The held CPU ends each hold with the read cycle: RDY still reads as held in the read.
    EXPECT_EQ(rig.sampleArea.heldAtFetch, std::vector<bool>(17, true));
    EXPECT_FALSE(rig.rdy.asserted());
    EXPECT_FALSE(rig.chip.dmaClaims().rdyReleasePending());
  }
}

// A looping sample at the fastest rate under a program of plain reads, read-modify-writes,
// stores, calls, $2007 and $4015 reads and a sprite copy now and then, run as one long run, as
// runs of odd lengths and one instruction at a time: the running CPU makes the fetches' reads
// and rings their needs itself, and hands them back as events whenever a run ends, so the
// three must give the same bus, the same sound and the same CPU, on plain memory (where a
// fetch is made all at once) and on memory behind a device.
TEST(DmaBus, SampleFetchesRunTheSameHoweverTheRunsAreCut) {
  const std::vector<std::uint8_t> program = {
      0xA9, 0x4F, 0x8D, 0x10, 0x40,  // LDA #$4F, STA $4010: loop, fastest rate
      0xA9, 0x02, 0x8D, 0x13, 0x40,  // STA $4013: 33 bytes
      0xA9, 0x10, 0x8D, 0x15, 0x40,  // LDA #$10, STA $4015: start it
      0xAD, 0x00, 0x90,              // $800F loop: LDA $9000
      0xE6, 0x10,                    // INC $10
      0x8D, 0x00, 0x02,              // STA $0200
      0xAD, 0x07, 0x20,              // LDA $2007
      0x20, 0x30, 0x80,              // JSR $8030
      0xAD, 0x15, 0x40,              // LDA $4015
      0xA5, 0x10, 0x29, 0x1F,        // LDA $10, AND #$1F
      0xD0, 0x05,                    // BNE +5
      0xA9, 0x03, 0x8D, 0x14, 0x40,  // LDA #$03, STA $4014: a sprite copy
      0x4C, 0x0F, 0x80,              // JMP $800F
  };
  struct Outcome {
    std::vector<std::int64_t> fetches;
    std::vector<std::int64_t> dataReads;
    std::vector<std::uint8_t> oamWrites;
    std::uint64_t cycles = 0;
    std::uint8_t a = 0;
    std::vector<float> sound;
  };
  enum class Cut { kOneRun, kOddRuns, kInstructions };
  auto run = [&](bool direct, Cut cut) {
    std::vector<std::uint8_t> bytes = program;
    bytes.resize(0x30, 0xEA);
    bytes.insert(bytes.end(), {0x48, 0x68, 0x60});  // $8030: PHA, PLA, RTS
    Rig rig(bytes, direct);
    for (int i = 0; i < 0x100; ++i)
      rig.ram.bytes[0xC000 + i] = static_cast<std::uint8_t>(i * 37 + 11);
    const ch::MasterTime end = rig.scheduler.now() + 90000 * kPeriod;
    std::uint32_t seed = 7;
    while (rig.scheduler.now() < end) {
      switch (cut) {
        case Cut::kOneRun:
          rig.cpu.runUntil(end, {});
          break;
        case Cut::kOddRuns:
          seed = seed * 1103515245u + 12345u;
          rig.cpu.runUntil(std::min(end, rig.scheduler.now() + ((seed >> 16) % 700 + 1) * 7), {});
          break;
        case Cut::kInstructions:
          rig.cpu.run(1);
          break;
      }
    }
    rig.chip.apu().catchUp(rig.scheduler.now());
    Outcome out;
    out.fetches = rig.sampleArea.fetches;
    out.dataReads = rig.picture.dataReads;
    out.oamWrites = rig.picture.oamWrites;
    out.cycles = rig.cpu.cycles();
    out.a = rig.cpu.registers().a;
    rig.chip.apu().takeSamples(out.sound);
    return out;
  };
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "plain memory" : "memory behind a device");
    const Outcome want = run(direct, Cut::kInstructions);
    ASSERT_GT(want.fetches.size(), 200u);
    ASSERT_GT(want.oamWrites.size(), 1000u);
    for (const Cut cut : {Cut::kOneRun, Cut::kOddRuns}) {
      SCOPED_TRACE(cut == Cut::kOneRun ? "one run" : "odd runs");
      const Outcome got = run(direct, cut);
      EXPECT_EQ(got.fetches, want.fetches);
      EXPECT_EQ(got.dataReads, want.dataReads);
      EXPECT_EQ(got.oamWrites, want.oamWrites);
      EXPECT_EQ(got.cycles, want.cycles);
      EXPECT_EQ(got.a, want.a);
      EXPECT_TRUE(got.sound == want.sound) << "the sound differs";
    }
  }
}

// A jammed CPU idles, and never holds a read: the looping sample still fetches every byte on
// its own cycles, in one long run as in runs of one idle cycle.
TEST(DmaBus, AJammedCpuLeavesTheSampleFetchingOnItsCycles) {
  auto fetches = [](bool oneRun) {
    Rig rig({0xA9, 0x4F, 0x8D, 0x10, 0x40,  // LDA #$4F, STA $4010: loop, fastest rate
             0xA9, 0x02, 0x8D, 0x13, 0x40,  // STA $4013: 33 bytes
             0xA9, 0x10, 0x8D, 0x15, 0x40,  // LDA #$10, STA $4015: start it
             0x02},                         // JAM
            true);
    const ch::MasterTime end = rig.scheduler.now() + 40000 * kPeriod;
    while (rig.scheduler.now() < end) {
      if (oneRun) {
        rig.cpu.runUntil(end, {});
      } else {
        rig.cpu.run(1);
      }
    }
    EXPECT_TRUE(rig.cpu.halted());
    return rig.sampleArea.fetches;
  };
  const std::vector<std::int64_t> want = fetches(false);
  EXPECT_GT(want.size(), 80u);
  EXPECT_EQ(fetches(true), want);
}

// A hold set from outside the CPU core (no held loop running to end it): the fetch's own
// release still lets RDY go as each read cycle ends, three cycles after a load's request and
// four after a reload's.
TEST(DmaBus, AFetchUnderAHoldFromOutsideTheCoreStillLetsRdyGo) {
  Rig rig({0xEA});
  Apu2a03& apu = rig.chip.apu();
  const std::int64_t begin = rig.scheduler.now() / kPeriod + 1;
  rig.scheduler.advance((begin + 1) * kPeriod - rig.scheduler.now());
  rig.chip.dmaClaims().setHolding(true, rig.scheduler.now(), 0x8000);
  apu.write(0x4010, 0x0F);  // fastest rate, no loop
  apu.write(0x4013, 0x01);  // 17 bytes
  apu.write(0x4015, 0x10);
  std::vector<int> runs;
  bool held = false;
  for (int c = 0; c < 17 * 8 * 54 + 200; ++c) {
    rig.scheduler.advance(kPeriod);
    if (rig.rdy.asserted() && !held) runs.push_back(0);
    held = rig.rdy.asserted();
    if (held) ++runs.back();
  }
  rig.chip.dmaClaims().setHolding(false);
  EXPECT_EQ(rig.sampleArea.fetches.size(), 17u);
  ASSERT_EQ(runs.size(), 17u) << "each fetch's hold ends before the next";
  EXPECT_EQ(runs[0], 3);
  EXPECT_EQ(std::count(runs.begin() + 1, runs.end(), 4), 16);
  EXPECT_FALSE(rig.rdy.asserted());
}

// A release handed to the held loop that it never made (the loop ended by an exception out of
// an event in the fetch's read cycle) is made as the next held read starts: the CPU is not
// held for ever.
TEST(DmaBus, AReleaseLeftUndoneIsMadeByTheNextHeldRead) {
  Rig rig({0xEA, 0xEA});
  const std::uint32_t source = rig.rdy.addSource();
  rig.rdy.set(source, true);
  rig.chip.dmaClaims().releaseRdyAt(rig.scheduler.now(), rig.rdy, source);
  const std::uint64_t start = rig.cpu.cycles();
  rig.cpu.run(1);
  EXPECT_EQ(rig.cpu.cycles() - start, 2u) << "a NOP, held no cycle";
  EXPECT_FALSE(rig.rdy.asserted());
  EXPECT_FALSE(rig.chip.dmaClaims().rdyReleasePending());
}

// A joypad's output enable stays asserted across consecutive reads of its register, so a
// held run of repeats is one read for the pad: it answers the same bit without shifting.
TEST(DmaBus, RepeatedJoypadReadsDoNotClockThePad) {
  Rig rig({0xEA});
  rig.pad.setButtons(0x01);  // A only
  rig.bus.write(0x4016, 1);
  rig.bus.write(0x4016, 0);
  rig.scheduler.advance(2 * kPeriod);  // the output latch takes a write at the next put cycle
  EXPECT_EQ(rig.bus.read(0x4016) & 1, 1) << "A";
  rig.chip.dmaClaims().setRepeating(true);
  EXPECT_EQ(rig.bus.read(0x4016) & 1, 1) << "the same read again: no shift";
  EXPECT_EQ(rig.bus.read(0x4016) & 1, 1);
  rig.chip.dmaClaims().setRepeating(false);
  EXPECT_EQ(rig.bus.read(0x4016) & 1, 0) << "B, after one shift";
}

// The 2A03 selects $4000-$401F from the 6502's own address bus and takes the low five bits
// from the internal one a DMA drives: a DMA read of $4015-$4017 reaches the register only
// while the held CPU's address is in that range, and a DMA read elsewhere while it is also
// reads the register its low bits name; a pad then drives its bits (0-4) over the memory's.
// By the CPU's held address and the DMA's.
TEST(DmaBus, DmaReadsReachTheChipsRegistersByTheCpusAddress) {
  struct Case {
    const char* name;
    std::uint16_t held;
    std::uint16_t address;
    bool flagKept;    // the frame IRQ flag survives the read
    bool padClocked;  // pad 1 moved on a bit
    int value;        // the byte the DMA gets, -1: not checked
  };
  const Case cases[] = {
      {"$4015 with the CPU on ROM: open bus", 0x8000, 0x4015, true, false, 0x99},
      {"$4016 with the CPU on ROM: open bus", 0x8000, 0x4016, true, false, 0x99},
      {"$4015 with the CPU on $4016", 0x4016, 0x4015, false, false, -1},
      {"$C015 with the CPU on $4016: $4015's flags", 0x4016, 0xC015, false, false, 0x40},
      {"$C016 with the CPU on $4017: pad 1 clocked, A over $5A", 0x4017, 0xC016, true, true, 0x41},
      {"$C016 with the CPU on $4016: the same enable", 0x4016, 0xC016, true, false, 0x5A},
      {"$C015 with the CPU on ROM: memory only", 0x8000, 0xC015, true, false, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig({0xA9, 0x00, 0x8D, 0x17, 0x40, 0x4C, 0x05, 0x80});  // STA $4017 (IRQ on), loop
    rig.ram.bytes[0xC015] = 0x5A;
    rig.ram.bytes[0xC016] = 0x5A;
    rig.pad.setButtons(0x01);  // A only
    rig.runCycles(30000);      // the frame IRQ flag rises 29830 cycles on
    ASSERT_TRUE(rig.chip.apu().frameIrq());
    rig.bus.write(0x4016, 1);
    rig.bus.write(0x4016, 0);
    rig.scheduler.advance(2 * kPeriod);
    rig.bus.setLastValue(0x99);
    rig.chip.dmaClaims().setHolding(true, rig.scheduler.now(), c.held);
    const std::uint8_t got = dmaRead(rig.bus, &rig.chip.dmaClaims(), c.address);
    rig.chip.dmaClaims().setHolding(false);
    if (c.value >= 0) {
      EXPECT_EQ(got & (c.value == 0x40 ? 0x40 : 0xFF), c.value);
    }
    // A read in a get cycle clears the flag only as the next cycle ends.
    rig.scheduler.advance(2 * kPeriod);
    rig.chip.apu().catchUp(rig.scheduler.now());
    EXPECT_EQ(rig.chip.apu().frameIrq(), c.flagKept);
    EXPECT_EQ(rig.bus.read(0x4016) & 1, c.padClocked ? 0 : 1) << "A, or B after a clock";
  }
}

// The sample fetch's get takes precedence over the copy's: the copy runs a get/put pair later.
TEST(DmaBus, SampleFetchDuringTheSpriteCopyDelaysItByTwoCycles) {
  auto copySpan = [](bool withSample) {
    MasterScheduler scheduler;
    IrqWire irq;
    RdyWire rdy;
    CpuBus16 bus;
    testsupport::Ram64 ram;
    PictureProbe picture{scheduler};
    Rp2a03 chip{bus, scheduler, irq, rdy, Rp2a03Config{}};
    bus.mount(0x0000, 0x1FFF, &ram);
    bus.mount(0x2000, 0x3FFF, &picture);
    chip.mount(bus);
    bus.mount(0x4018, 0xFFFF, &ram);
    chip.reset(true);
    scheduler.advance(100 * kPeriod + kPeriod / 2);
    if (withSample) {
      bus.write(0x4010, 0x0F);
      bus.write(0x4013, 0x00);
      bus.write(0x4015, 0x10);
    }
    bus.write(0x4014, 0x02);
    const MasterTime start = scheduler.now();
    while (chip.dma().busy()) scheduler.advance(1);
    EXPECT_EQ(picture.oamWrites.size(), 256u);
    return (scheduler.now() - start) / kPeriod;
  };
  EXPECT_EQ(copySpan(true), copySpan(false) + 2);
}

// The sprite copy made at once at its first put leaves the picture unit, the bus and the end
// of the copy as 256 get/put pairs on events do: OAM and its address, the saved state, the
// latch (read before and after its decay is due), the next frame's pixels. It is made in the
// vertical blank and with rendering off; where the copy would meet the pre-render line or a
// rendered line the copy goes by events.
TEST(OamDma, CopyAtOnceEqualsTheCopyByEvents) {
  constexpr std::int64_t kDot = 4;
  constexpr MasterTime kLine = 341 * kDot;
  struct Case {
    const char* name;
    std::uint8_t mask;
    int line;  // where the $4014 write falls
    // The line of the frame before from which a slow sample plays; -1 none, -2 one started
    // just before the copy (its first fetch takes a get of it), -3 a fast one started some
    // lines before it (a fetch falls within the copy).
    int sampleFrom;
    // Bytes the first put stores at once: 256 the whole copy, 1 the first alone (or none on
    // a rendered line), -1 some but not all (the puts before a sample fetch).
    int atOnce;
  };
  const Case cases[] = {
      {"vertical blank", 0x18, 243, -1, 256},
      {"rendering off on a visible line", 0x00, 100, -1, 256},
      {"rendering off, the copy meets the pre-render line", 0x00, 258, -1, 256},
      {"the copy would end on the pre-render line", 0x18, 257, -1, 1},
      {"a rendered line", 0x18, 100, -1, 1},
      {"a sample playing, its next fetch after the copy", 0x18, 243, 236, 256},
      {"a sample started just before the copy", 0x18, 243, -2, 1},
      {"a fast sample playing, a fetch within the copy", 0x18, 243, -3, -1},
      {"the same with rendering off on a visible line", 0x00, 100, -3, -1},
  };
  struct Outcome {
    std::vector<std::uint8_t> state;
    std::uint8_t busValue;
    MasterTime end;
    std::uint8_t latchBeforeDecay;
    std::uint8_t latchAfterDecay;
    std::vector<std::uint32_t> pixels;
    std::size_t writtenAtFirstPut;
  };
  auto copy = [&](const Case& c, bool allowed) {
    MasterScheduler scheduler;
    IrqWire irq, nmi;
    RdyWire rdy;
    CpuBus16 bus;
    PpuBus14 videoBus;
    testsupport::Ram64 ram, video;
    Rp2a03 chip{bus, scheduler, irq, rdy, Rp2a03Config{}};
    Ppu2c02 ppu{scheduler, videoBus, nmi, kDot, 1};
    std::array<const std::uint8_t*, 256> readCells{};
    std::array<std::uint8_t*, 256> writeCells{};
    for (int page = 0; page < 0x20; ++page)
      readCells[page] = writeCells[page] = &ram.bytes[page << 8];
    bus.mount(0x0000, 0x1FFF, &ram);
    bus.mountDirect(&ram, readCells.data(), writeCells.data());
    bus.mount(0x2000, 0x3FFF, &ppu);
    chip.mount(bus);
    bus.mount(0x4018, 0xFFFF, &ram);
    videoBus.mount(0x0000, 0x3EFF, &video);
    if (allowed) chip.dma().setOamCopyTarget(&ppu);
    for (int i = 0; i < 256; ++i) {
      ram.bytes[0x0700 + i] = static_cast<std::uint8_t>((i * 37 + 11) | 1);
      video.bytes[i * 16 + 3] = static_cast<std::uint8_t>(i);  // patterns, so sprites show
      video.bytes[0x2000 + i] = static_cast<std::uint8_t>(i);
    }
    chip.reset(true);
    ppu.reset(true);
    for (int i = 0; i < 256; ++i) ppu.pokeOam(static_cast<std::uint8_t>(i), 0);
    auto startSample = [&](std::uint8_t rate) {
      bus.write(0x4010, rate);
      bus.write(0x4012, 0x00);
      bus.write(0x4013, 0x04);  // 65 bytes from $C000
      bus.write(0x4015, 0x10);
    };
    if (c.sampleFrom >= 0) {
      scheduler.advance(kLine * c.sampleFrom);
      startSample(0x00);  // the slowest rate: a byte every 3,424 cycles
    }
    // In the second frame.
    const MasterTime toCopy =
        kLine * (c.line + 262 - std::max(c.sampleFrom, 0)) + 7 * kPeriod + kPeriod / 2;
    if (c.sampleFrom == -3) {
      // The fastest rate: a byte every 432 cycles, one of its fetches within the copy.
      scheduler.advance(toCopy - 3 * kLine);
      startSample(0x0F);
      scheduler.advance(3 * kLine);
    } else {
      scheduler.advance(toCopy);
    }
    if (c.sampleFrom == -2) startSample(0x0F);
    bus.write(0x2001, c.mask);
    bus.write(0x2003, 0x05);  // the copy wraps round OAM
    bus.write(0x4014, 0x07);
    Outcome out{};
    auto written = [&] {
      return static_cast<std::size_t>(
          std::count_if(ppu.oam().begin(), ppu.oam().end(), [](std::uint8_t b) { return b != 0; }));
    };
    // The first put stores a byte, or on a rendered line only steps the address.
    while (written() == 0 && ppu.oamAddress() == 0x05 && chip.dma().busy()) scheduler.advance(1);
    out.writtenAtFirstPut = written();
    while (chip.dma().busy()) scheduler.advance(1);
    out.end = scheduler.now();
    out.busValue = bus.lastValue();
    contracts::hardware::StateBytes state;
    ppu.catchUp(scheduler.now());  // as the board's saves find it
    ppu.saveState(state);
    // The unit's event is saved with its id, which counts every event scheduled (the copy by
    // events schedules 255 more): its time and tag must agree, the id is left out.
    constexpr std::size_t kEventId = 4 + 4 + 4 + 1 + 1 + 1;
    EXPECT_EQ(state.at(kEventId - 1), 1) << "the unit's event is pending";
    std::fill_n(state.begin() + kEventId, 8, 0);
    out.state.assign(state.begin(), state.end());
    // The latch's bits decay about 0.6 s after the copy's last write drove them.
    const MasterTime decay = 36 * 262 * 341 * kDot;
    scheduler.advance(decay - 4 * kPeriod);
    out.latchBeforeDecay = bus.read(0x2000);
    scheduler.advance(8 * kPeriod);
    out.latchAfterDecay = bus.read(0x2000);
    bus.write(0x2001, 0x1E);
    const std::uint64_t frames = ppu.frameCount();
    while (ppu.frameCount() < frames + 2) scheduler.advance(kLine);
    const auto frame = ppu.frame();
    out.pixels.assign(frame.pixels, frame.pixels + frame.pixelCount);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome reference = copy(c, false);
    const Outcome fast = copy(c, true);
    EXPECT_LE(reference.writtenAtFirstPut, 1u);
    if (c.atOnce == 256) {
      EXPECT_EQ(fast.writtenAtFirstPut, 256u) << "made at once";
    } else if (c.atOnce == 1) {
      EXPECT_EQ(fast.writtenAtFirstPut, reference.writtenAtFirstPut) << "made on events";
    } else {
      EXPECT_GT(fast.writtenAtFirstPut, 1u) << "the puts before the fetch at once";
      EXPECT_LT(fast.writtenAtFirstPut, 256u) << "the rest on events";
    }
    EXPECT_EQ(fast.end, reference.end);
    EXPECT_EQ(fast.busValue, reference.busValue);
    EXPECT_EQ(fast.state, reference.state);
    EXPECT_EQ(fast.latchBeforeDecay, reference.latchBeforeDecay);
    EXPECT_EQ(fast.latchAfterDecay, reference.latchAfterDecay);
    EXPECT_EQ(fast.pixels, reference.pixels);
  }
}

// INC $4014 writes the old value and then the new one on the next cycle; the halt fails on
// the second write, which sets the page again: the copy comes from the incremented page.
TEST(DmaBus, ReadModifyWriteCopiesTheSecondWritesPage) {
  // $4014 reads as open bus: the last value on the bus, the operand's high byte $40.
  Rig rig({0xEE, 0x14, 0x40});  // INC $4014
  for (int i = 0; i < 256; ++i) rig.ram.bytes[0x4100 + i] = static_cast<std::uint8_t>(i ^ 0x5A);
  rig.runCycles(6 + 520);
  ASSERT_EQ(rig.picture.oamWrites.size(), 256u);
  EXPECT_EQ(rig.picture.oamWrites[0], 0x5A) << "the first byte comes from $4100";
  EXPECT_EQ(rig.picture.oamWrites[255], 0xFF ^ 0x5A);
}

// $4015 is inside the chip: its value reaches the CPU with bit 5 from the bus, but the
// external data bus keeps its last value.
TEST(DmaBus, StatusReadLeavesTheExternalBusAlone) {
  Rig rig({0xEA});
  rig.bus.setLastValue(0x3A);
  const std::uint8_t status = rig.bus.read(0x4015);
  EXPECT_EQ(status & 0x20, 0x20) << "bit 5 is open bus";
  EXPECT_EQ(rig.bus.lastValue(), 0x3A);
  rig.bus.read(0x0000);
  EXPECT_EQ(rig.bus.lastValue(), 0x00) << "an external read does update it";
}

// The CPU core's inner bus joins the pins only on the core's own accesses: a sample fetch
// that halts a $4015 read drives the pins alone, so the read's bit 5 stays the operand's $40
// (clear) though the fetched byte has it set, and the pins keep the fetched byte. Two program
// phases put the fetch's halt on the read itself (the get two cycles on) and on the operand
// fetch before it.
TEST(DmaBus, SampleFetchHaltingAStatusReadLeavesItsBit5ToTheInnerBus) {
  int haltedOnRead = 0;
  for (int shift = 0; shift < 2; ++shift) {
    SCOPED_TRACE(shift);
    std::vector<std::uint8_t> program;
    if (shift != 0) program.insert(program.end(), {0xA5, 0x00});  // LDA $00: moves the parity
    program.insert(program.end(), {
                                      0xA9, 0x0F, 0x8D, 0x10, 0x40,  // fastest rate, no loop
                                      0xA9, 0x00, 0x8D, 0x12, 0x40,  // from $C000
                                      0x8D, 0x13, 0x40,              // one byte
                                      0xA9, 0x10, 0x8D, 0x15, 0x40,  // start it
                                      0xAD, 0x15, 0x40,              // LDA $4015
                                  });
    Rig rig(program);
    rig.ram.bytes[0xC000] = 0xFF;
    for (int i = 0; i < shift + 7; ++i) rig.cpu.run(1);  // up to the LDA
    ASSERT_TRUE(rig.sampleArea.fetches.empty());
    const auto start = static_cast<std::int64_t>(rig.cpu.cycles());
    rig.cpu.run(1);
    ASSERT_EQ(rig.sampleArea.fetches.size(), 1u);
    const std::int64_t get = rig.sampleArea.fetches[0] - start;
    ASSERT_TRUE(get == 4 || get == 5) << "the fetch's get on cycle " << get << " of the LDA";
    const bool onRead = get == 5;
    haltedOnRead += onRead ? 1 : 0;
    EXPECT_EQ(rig.cpu.registers().a, 0x00) << "no flag set, bit 5 the inner bus's";
    EXPECT_EQ(rig.bus.lastValue(), onRead ? 0xFF : 0x40) << "the pins";
  }
  EXPECT_EQ(haltedOnRead, 1);
}

// Runs `program` (then NOPs) for `instructions` instructions and returns the cycles DMA took
// from the CPU over what the instructions cost, given as `nominal`.
struct Stolen {
  std::int64_t cycles;
  int fetched;    // sample bytes read from $C000 on
  bool lateRead;  // a fetch read a byte after the stop (it had started)
};
Stolen runAndCount(const std::vector<std::uint8_t>& program, int instructions,
                   std::int64_t nominal) {
  std::vector<std::uint8_t> code = program;
  code.insert(code.end(), 1400, 0xEA);
  Rig rig(code);
  const std::uint64_t start = rig.cpu.cycles();
  for (int i = 0; i < instructions; ++i) rig.cpu.run(1);
  const auto spent = static_cast<std::int64_t>(rig.cpu.cycles() - start);
  const int fetched = rig.chip.apu().sampleChannel().currentAddress - 0xC000;
  return {spent - nominal, fetched, static_cast<int>(rig.sampleArea.fetches.size()) > fetched};
}

// Each fetch that reads costs 3 cycles (the load) or 4 (a reload); one cut short keeps only
// its halt cycle and reads nothing.
std::int64_t cutCycles(const Stolen& s) {
  return s.cycles - (s.fetched > 0 ? 3 + 4 * (s.fetched - 1) : 0);
}

// Turning the sample off reaches the fetch logic two cycles late: a fetch that halts later
// than the cycle after the write is cut short after its halt; one halting sooner runs whole.
// Turned off at every point of a byte's playing time, the CPU loses exactly one cycle for a cut
// and the byte is not read.
TEST(DmaBus, TurningTheSampleOffCutsAFetchUnderWayAfterItsHalt) {
  int cuts = 0;
  for (int delay = 0; delay < 240; ++delay) {
    SCOPED_TRACE(delay);
    std::vector<std::uint8_t> program = {
        0xA9, 0x0F, 0x8D, 0x10, 0x40,  // LDA #$0F, STA $4010: fastest rate
        0xA9, 0x01, 0x8D, 0x13, 0x40,  // STA $4013: 17 bytes
        0xA9, 0x10, 0x8D, 0x15, 0x40,  // LDA #$10, STA $4015: start
    };
    // Past the first reloads, which wait for the output unit's old rate to run out.
    constexpr int kSettle = 500;
    program.insert(program.end(), static_cast<std::size_t>(kSettle + delay), 0xEA);
    program.insert(program.end(), {0xA9, 0x00, 0x8D, 0x15, 0x40});  // LDA #0, STA $4015: off
    constexpr int kAfter = 600;
    const Stolen s = runAndCount(program, 8 + kSettle + delay + kAfter,
                                 4 * 6 + 2 * (kSettle + delay) + 2 * kAfter);
    const std::int64_t cut = cutCycles(s);
    if (s.lateRead) {
      // The reload had started: it runs whole (4 cycles, 3 when its halt came a cycle late
      // after the stop's write cycle) and takes its byte, the address no longer moving.
      ASSERT_TRUE(cut == 3 || cut == 4) << cut << " cycles for a reload run whole";
      continue;
    }
    ASSERT_TRUE(cut == 0 || cut == 1) << cut << " cycles unaccounted, " << s.fetched << " bytes";
    cuts += static_cast<int>(cut);
  }
  // The window is two write cycles (P-3 and P-2, see the table below); the NOPs move the
  // write two cycles at a time.
  EXPECT_GE(cuts, 1) << "no fetch was cut short";
}

// A one-byte sample whose byte the output unit takes as soon as it arrives: the fetch logic,
// two cycles behind, still sees the byte remaining and starts a reload that it cuts short.
// Started at every point of the output unit's byte, only such starts lose the extra cycle.
TEST(DmaBus, AOneByteSampleTakenAtOnceCutsItsOwnReload) {
  int cuts = 0;
  for (int delay = 0; delay < 240; ++delay) {
    SCOPED_TRACE(delay);
    std::vector<std::uint8_t> program = {
        0xA9, 0x0F, 0x8D, 0x10, 0x40,  // LDA #$0F, STA $4010
        0xA9, 0x00, 0x8D, 0x13, 0x40,  // STA $4013: one byte
    };
    // Past the output unit's first bit at the old rate: its bytes then end every 432 cycles.
    constexpr int kSettle = 300;
    program.insert(program.end(), static_cast<std::size_t>(kSettle + delay), 0xEA);
    program.insert(program.end(), {0xA9, 0x10, 0x8D, 0x15, 0x40});  // start
    constexpr int kAfter = 600;
    const Stolen s = runAndCount(program, 6 + kSettle + delay + kAfter,
                                 3 * 6 + 2 * (kSettle + delay) + 2 * kAfter);
    ASSERT_EQ(s.fetched, 1);
    const std::int64_t cut = cutCycles(s);
    ASSERT_TRUE(cut == 0 || cut == 1) << cut << " cycles unaccounted";
    cuts += static_cast<int>(cut);
  }
  // The byte takes 8 x 54 cycles to play; the 2-cycle window falls once in that span.
  EXPECT_GE(cuts, 1) << "no reload was cut";
  EXPECT_LE(cuts, 2);
}

// The CPU cycle each instruction of `rig`'s program ends in, for `instructions` instructions.
std::vector<std::int64_t> instructionEnds(Rig& rig, int instructions) {
  std::vector<std::int64_t> ends;
  for (int i = 0; i < instructions; ++i) {
    rig.cpu.run(1);
    ends.push_back(rig.scheduler.now() / kPeriod);
  }
  return ends;
}

// The halt attempt of each reload: a reload that halts on a read cycle (or one cycle late,
// after a write) reads on the third cycle after its halt attempt.
std::vector<std::int64_t> reloadHalts(const std::vector<std::int64_t>& fetches) {
  std::vector<std::int64_t> halts;
  for (std::size_t i = 1; i < fetches.size(); ++i) halts.push_back(fetches[i] - 3);
  return halts;
}

// The first of `halts` after `cycle`, as an offset from it (negative: the halt comes later).
std::int64_t offsetToNext(std::int64_t cycle, const std::vector<std::int64_t>& halts) {
  for (std::int64_t h : halts) {
    if (h > cycle) return cycle - h;
  }
  return INT64_MIN;
}

constexpr std::uint8_t kFastestRate[] = {0xA9, 0x0F, 0x8D, 0x10, 0x40};  // LDA #$0F, STA $4010

// A $4015 write turning the sample off, at each cycle before a reload's halt attempt P. Only
// a write in the APU cycle before the one the reload schedules in, P-3 or P-2, lets the reload
// start: it halts the CPU and stops at once, the halt its only cycle, and reads nothing; a
// write cycle at P (the halt fails) leaves no cycle at all. Earlier, no reload starts. At P-1
// the stop, two cycles late, reaches the fetch after its halt: the reload runs whole and
// reads its byte. Timings as an early 2A03 (late G and H chips differ only for one-byte
// samples).
TEST(DmaBus, TurningTheSampleOffBeforeAReloadAbortsItInItsWindow) {
  struct Expect {
    std::int64_t offset;  // write cycle - P
    bool writeAtHalt;     // STA $10 after the $4015 write puts its write cycle on P
    std::int64_t lost;    // cycles the CPU loses after the write
    bool reads = false;   // the reload reads its byte
  };
  const Expect table[] = {{-6, false, 0}, {-5, false, 0}, {-4, false, 0},      {-3, false, 1},
                          {-3, true, 0},  {-2, false, 1}, {-1, false, 4, true}};
  std::vector<std::uint8_t> setup(std::begin(kFastestRate), std::end(kFastestRate));
  setup.insert(setup.end(), {0xA9, 0x01, 0x8D, 0x13, 0x40,    // STA $4013: 17 bytes
                             0xA9, 0x10, 0x8D, 0x15, 0x40});  // start
  std::vector<std::int64_t> halts;
  {
    std::vector<std::uint8_t> program = setup;
    program.insert(program.end(), 3000, 0xEA);
    Rig rig(program);
    instructionEnds(rig, 6 + 3000);
    halts = reloadHalts(rig.sampleArea.fetches);
    ASSERT_GE(halts.size(), 6u);
  }
  std::map<std::pair<std::int64_t, bool>, int> seen;
  for (const bool writeAfter : {false, true}) {
    for (int shift = 0; shift < 2; ++shift) {
      for (int nops = 0; nops < 230; ++nops) {
        std::vector<std::uint8_t> program = setup;
        if (shift != 0) program.insert(program.end(), {0xA5, 0x00});  // LDA $00: 3 cycles
        program.insert(program.end(), static_cast<std::size_t>(200 + nops), 0xEA);
        program.insert(program.end(), {0xA9, 0x00, 0x8D, 0x15, 0x40});  // LDA #0, STA $4015
        if (writeAfter) program.insert(program.end(), {0x85, 0x10});  // STA $10: read, read, write
        constexpr int kAfter = 300;
        program.insert(program.end(), kAfter, 0xEA);
        Rig rig(program);
        const int before = 6 + shift + 200 + nops + 2;
        const std::vector<std::int64_t> ends =
            instructionEnds(rig, before + (writeAfter ? 1 : 0) + kAfter);
        const std::int64_t write = ends[before - 1] - 1;  // STA's last cycle
        const std::int64_t offset = offsetToNext(write, halts);
        const bool writeAtHalt = writeAfter && write + 3 == write - offset;
        const auto match = std::find_if(std::begin(table), std::end(table), [&](const Expect& e) {
          return e.offset == offset && (e.writeAtHalt == writeAtHalt || !writeAfter);
        });
        if (match == std::end(table) || (writeAfter && match->writeAtHalt != writeAtHalt)) continue;
        SCOPED_TRACE(testing::Message()
                     << "write at P" << offset << (writeAfter ? ", STA $10 after" : ""));
        const std::int64_t spent = ends.back() - ends[before - 1];
        EXPECT_EQ(spent - (writeAfter ? 3 : 0) - 2 * kAfter, match->lost);
        EXPECT_EQ(!rig.sampleArea.fetches.empty() && rig.sampleArea.fetches.back() > write,
                  match->reads)
            << "the reload's byte";
        ++seen[{offset, writeAtHalt}];
      }
    }
  }
  for (const Expect& e : table) {
    EXPECT_GT((seen[{e.offset, e.writeAtHalt}]), 0) << "no run wrote at P" << e.offset;
  }
}

// A one-byte sample started with the buffer empty ends with its load, and the output unit,
// taking the byte at once, empties the buffer: when that falls in the APU cycle before the
// reload would schedule, that is a start write at P-9 or P-8 (P the halt attempt of the reload
// a longer sample would make), a reload starts and stops after its halt. Every other start
// costs the load's three cycles alone. P comes from the same program with a two-byte sample.
TEST(DmaBus, AOneByteSampleAbortsTheReloadOnlyForItsStartWindow) {
  std::map<std::int64_t, int> aborted;
  for (int shift = 0; shift < 2; ++shift) {
    for (int nops = 0; nops < 230; ++nops) {
      auto run = [&](std::uint8_t length, std::int64_t& write, std::int64_t& lost) {
        std::vector<std::uint8_t> program(std::begin(kFastestRate), std::end(kFastestRate));
        program.insert(program.end(), {0xA9, 0x00, 0x8D, 0x12, 0x40,    // STA $4012: $C000
                                       0xA9, 0x00, 0x8D, 0x13, 0x40});  // STA $4013
        program[11] = length;  // LDA #length before STA $4013
        if (shift != 0) program.insert(program.end(), {0xA5, 0x00});
        program.insert(program.end(), static_cast<std::size_t>(160 + nops), 0xEA);
        program.insert(program.end(), {0xA9, 0x10, 0x8D, 0x15, 0x40});  // start
        constexpr int kAfter = 300;
        program.insert(program.end(), kAfter, 0xEA);
        Rig rig(program);
        const int before = 6 + shift + 160 + nops + 2;
        const std::vector<std::int64_t> ends = instructionEnds(rig, before + kAfter);
        write = ends[before - 1] - 1;
        lost = ends.back() - ends[before - 1] - 2 * kAfter;
        return rig.sampleArea.fetches;
      };
      std::int64_t write = 0;
      std::int64_t lost = 0;
      const std::vector<std::int64_t> longer = run(0x01, write, lost);  // 17 bytes
      const std::int64_t offset = offsetToNext(write, reloadHalts(longer));
      const std::vector<std::int64_t> fetches = run(0x00, write, lost);  // one byte
      SCOPED_TRACE(testing::Message() << "start at P" << offset);
      ASSERT_EQ(fetches.size(), 1u);
      EXPECT_EQ(fetches[0], write + ((write & 1) == 0 ? 6 : 5)) << "the load reads on a get cycle";
      const bool window = offset == -9 || offset == -8;
      EXPECT_EQ(lost, window ? 4 : 3);
      if (lost == 4) ++aborted[offset];
    }
  }
  EXPECT_GT(aborted[-9], 0);
  EXPECT_GT(aborted[-8], 0);
}

// The pads' strobe line comes from the chip's output latch, which the chip updates once an
// APU cycle, as a get cycle turns into a put cycle: a write reaches the pads at the start of
// the next put cycle, one cycle on from a get cycle, two from a put cycle. The expansion
// port's lines OUT0-OUT2 come from the same latch, so a device there sees each write, all its
// bits, at the same moment as the pads. Both parities of the STA $4016 write; the pad still
// reads its buttons in order.
TEST(DmaBus, StrobeReachesThePadsAtTheStartOfTheNextPutCycle) {
  std::set<std::int64_t> delays;
  for (int shift = 0; shift < 2; ++shift) {
    SCOPED_TRACE(shift);
    std::vector<std::uint8_t> program;
    if (shift != 0) program.insert(program.end(), {0xA5, 0x00});  // LDA $00: moves the parity
    program.insert(program.end(), {0xA9, 0x05, 0x8D, 0x16, 0x40,  // LDA #5, STA $4016
                                   0xA9, 0x02, 0x8D, 0x16, 0x40,  // LDA #2, STA $4016
                                   0x8D, 0x17, 0x40});            // STA $4017
    for (int i = 0; i < 8; ++i) {
      program.insert(program.end(),
                     {0xAD, 0x16, 0x40, 0x4A, 0x26, 0x10});  // LDA $4016, LSR, ROL $10
    }
    Rig rig(program);
    StrobeRecorder recorder(rig.scheduler);
    rig.chip.pad().socket(1).plug(&recorder);
    LineRecorder lines(rig.scheduler);
    rig.chip.inputPort().attach(&lines);
    rig.pad.setButtons(0xA5);
    rig.runCycles(200);
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_TRUE(recorder.changes[0].second);
    EXPECT_FALSE(recorder.changes[1].second);
    ASSERT_EQ(lines.writes.size(), 3u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(lines.writes[i].address, 0x4016);
      EXPECT_EQ(lines.writes[i].value, i == 0 ? 0x05 : 0x02) << "all three lines";
      EXPECT_EQ(lines.writes[i].time, recorder.changes[i].first) << "with the pads";
    }
    // $4017 is no latch: the write reaches the devices in its own cycle.
    EXPECT_EQ(lines.writes[2].address, 0x4017);
    EXPECT_EQ(lines.writes[2].time % kPeriod, kPeriod / 2);
    for (const auto& [time, level] : recorder.changes) {
      EXPECT_EQ(time % kPeriod, 0) << "the latch moves between cycles";
      EXPECT_EQ(time / kPeriod % 2, 1) << "at the start of a put cycle";
    }
    // The first write: the last cycle of STA after the reset's seven, LDA #5 (and LDA $00).
    const std::int64_t written = 7 + (shift != 0 ? 3 : 0) + 2 + 3;
    delays.insert(recorder.changes[0].first / kPeriod - written);
    // ROL moves the first bit read to the top.
    std::uint8_t reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= ((rig.ram.bytes[0x10] >> i) & 1) << (7 - i);
    EXPECT_EQ(reversed, 0xA5) << "the pad's bits";
  }
  EXPECT_EQ(delays, (std::set<std::int64_t>{1, 2})) << "one cycle from a get, two from a put";
}

}  // namespace
}  // namespace velbra
