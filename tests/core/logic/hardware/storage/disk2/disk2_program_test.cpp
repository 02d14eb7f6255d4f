// A hand-assembled 6502 routine reads track 0 sector 0 through the card's soft switches in
// slot 6, the way a boot ROM does, on both the nibble path and the bit-level path.

#include <gtest/gtest.h>

#include "disk2_rig.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/memory_blocks.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"

namespace velbra::logic::hardware::disk2test {
namespace {

namespace hw = contracts::hardware;
namespace dsk = diskimage;

// $C0E0-$C0EF: the card's soft switches.
class SlotSix final : public hw::BusDevice {
 public:
  explicit SlotSix(Disk2& card) : card_(card) {}
  hw::BusValue read(std::uint16_t a) override {
    return a >= 0xC0E0 && a <= 0xC0EF ? card_.read(a & 0x0F) : hw::kUndriven;
  }
  hw::BusValue peek(std::uint16_t) override { return hw::kUndriven; }
  void write(std::uint16_t a, std::uint8_t v) override {
    if (a >= 0xC0E0 && a <= 0xC0EF) card_.write(a & 0x0F, v);
  }

 private:
  Disk2& card_;
};

// $0800: motor on, read mode, drive 1; find D5 AA 96 with sector 0 and track 0 (the eight
// address nibbles go to $0280), then D5 AA AD, and store the 343 data nibbles at $0300-$0456;
// motor off, $02 = 1, and spin.
constexpr std::uint8_t kProgram[] = {
    0xA2, 0x60,                                            // LDX #$60
    0xBD, 0x89, 0xC0,                                      // LDA $C089,X   motor on
    0xBD, 0x8E, 0xC0,                                      // LDA $C08E,X   Q7 off
    0xBD, 0x8A, 0xC0,                                      // LDA $C08A,X   drive 1
    0xBD, 0x8C, 0xC0,                                      // find: LDA $C08C,X
    0x10, 0xFB,                                            // BPL find
    0xC9, 0xD5, 0xD0, 0xF7,                                // CMP #$D5 / BNE find
    0xBD, 0x8C, 0xC0, 0x10, 0xFB, 0xC9, 0xAA, 0xD0, 0xEE,  // next: AA
    0xBD, 0x8C, 0xC0, 0x10, 0xFB, 0xC9, 0x96, 0xD0, 0xE5,  // next: 96
    0xA0, 0x00,                                            // LDY #0
    0xBD, 0x8C, 0xC0, 0x10, 0xFB,                          // addr: wait for a nibble
    0x99, 0x80, 0x02,                                      // STA $0280,Y
    0xC8, 0xC0, 0x08, 0xD0, 0xF3,                          // INY / CPY #8 / BNE addr
    0xAD, 0x84, 0x02, 0x38, 0x2A, 0x2D, 0x85, 0x02,        // sector = (odd << 1 | 1) & even
    0xD0, 0x49,                                            // BNE retry
    0xAD, 0x82, 0x02, 0x38, 0x2A, 0x2D, 0x83, 0x02,        // track
    0xD0, 0x3F,                                            // BNE retry
    0xBD, 0x8C, 0xC0, 0x10, 0xFB, 0xC9, 0xD5, 0xD0, 0xF7,  // data: D5
    0xBD, 0x8C, 0xC0, 0x10, 0xFB, 0xC9, 0xAA, 0xD0, 0xEE,  // AA
    0xBD, 0x8C, 0xC0, 0x10, 0xFB, 0xC9, 0xAD, 0xD0, 0xE5,  // AD
    0xA0, 0x00,                                            // LDY #0
    0xBD, 0x8C, 0xC0, 0x10, 0xFB, 0x99, 0x00, 0x03,        // r1: STA $0300,Y
    0xC8, 0xD0, 0xF5,                                      // INY / BNE r1
    0xBD, 0x8C, 0xC0, 0x10, 0xFB, 0x99, 0x00, 0x04,        // r2: STA $0400,Y
    0xC8, 0xC0, 0x57, 0xD0, 0xF3,                          // INY / CPY #87 / BNE r2
    0xBD, 0x88, 0xC0,                                      // LDA $C088,X   motor off
    0xA9, 0x01, 0x85, 0x02,                                // LDA #1 / STA $02
    0x4C, 0x85, 0x08,                                      // done: JMP done
    0x4C, 0x0B, 0x08,                                      // retry: JMP find
};

struct Apple {
  Apple() : slot(rig.card) {
    bus.mount(0x0000, 0xBFFF, &low);
    bus.mount(0xC000, 0xC0FF, &slot);
    bus.mount(0xF000, 0xFFFF, &high);
    std::copy(std::begin(kProgram), std::end(kProgram), ram.bytes().begin() + 0x0800);
    topRam.bytes()[0xFFC] = 0x00;
    topRam.bytes()[0xFFD] = 0x08;
  }
  // The sector the program read, decoded from the nibbles it stored.
  std::optional<std::array<std::uint8_t, 256>> run() {
    cpu.reset(true);
    for (int i = 0; i < 400 && ram.bytes()[2] != 1; ++i) cpu.run(10000);
    if (ram.bytes()[2] != 1) return std::nullopt;
    std::vector<std::uint8_t> field = {0xD5, 0xAA, 0x96};
    field.insert(field.end(), ram.bytes().begin() + 0x280, ram.bytes().begin() + 0x288);
    for (std::uint8_t v : {0xDE, 0xAA, 0xEB, 0xFF, 0xFF, 0xFF, 0xFF, 0xD5, 0xAA, 0xAD}) {
      field.push_back(v);
    }
    field.insert(field.end(), ram.bytes().begin() + 0x300, ram.bytes().begin() + 0x300 + 343);
    for (std::uint8_t v : {0xDE, 0xAA, 0xEB}) field.push_back(v);
    const auto sectors =
        dsk::decodeTrack(dsk::apple16SectorLayout(35, false), dsk::nibblesToBits(field));
    if (sectors.size() != 1 || sectors[0].sector != 0) return std::nullopt;
    return sectors[0].data;
  }

  Rig rig;
  SlotSix slot;
  CpuBus16 bus;
  RamBlock ram{0xC000};
  MirroredRam low{ram};
  RamBlock topRam{0x1000};
  MirroredRam high{topRam};
  IrqWire irq, nmi;
  RdyWire rdy;
  Cpu6502 cpu{bus, rig.scheduler, 14, irq, nmi, rdy};
};

TEST(Disk2Program, ReadsTrackZeroSectorZeroFromASectorImage) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("disks/dos33/new-init.do"));
  Apple apple;
  const auto file = diskFile("dos33/new-init.do");
  apple.rig.drive.insert(file, true, "d");
  const auto sector = apple.run();
  ASSERT_TRUE(sector);
  EXPECT_TRUE(std::equal(sector->begin(), sector->end(), file.begin()));
  EXPECT_TRUE(apple.rig.card.motorOffPending());  // the routine switched the motor off
}

TEST(Disk2Program, ReadsTrackZeroSectorZeroFromAWozImage) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("disks/woz/dos33master_1.woz"));
  Apple apple;
  const auto file = diskFile("woz/dos33master_1.woz");
  apple.rig.drive.insert(file, true, "w");
  const auto sector = apple.run();
  ASSERT_TRUE(sector);
  const auto woz = dsk::readWoz(file);
  ASSERT_TRUE(woz);
  const auto expected = dsk::decodeTrack(dsk::apple16SectorLayout(35, false),
                                         dsk::wozTrackBits(file, woz->tracks[woz->trackMap[0]]));
  const auto zero = std::find_if(expected.begin(), expected.end(),
                                 [](const dsk::DecodedSector& s) { return s.sector == 0; });
  ASSERT_NE(zero, expected.end());
  EXPECT_EQ(*sector, zero->data);
}

}  // namespace
}  // namespace velbra::logic::hardware::disk2test
