// The 2A03 unit: what it mounts at $4000-$4017 and its one saved section.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fakes/bus_fakes.hpp"
#include "contracts/hardware/state_section.hpp"
#include "logic/hardware/kernel/joypad.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/rp2a03/rp2a03.hpp"
#include "shared/core_error.hpp"

namespace velbra {
namespace {

namespace ch = contracts::hardware;
using namespace logic::hardware;

// A tagged section standing for whatever the caller keeps between the sound unit and the DMA.
class MarkSection final : public ch::StateSection {
 public:
  void saveState(ch::StateBytes& out) const override {
    ch::appendTag(out, "MARK");
    ch::appendByte(out, value);
  }
  void loadState(ch::StateReader& in) override {
    in.expectTag("MARK");
    value = in.readU8();
  }
  std::uint8_t value = 0;
};

struct Unit {
  MasterScheduler scheduler;
  IrqWire irq;
  RdyWire rdy;
  CpuBus16 bus;
  testsupport::Ram64 ram;
  Rp2a03 chip{bus, scheduler, irq, rdy, Rp2a03Config{}};
  Joypad pads[2];
  Unit() {
    bus.mount(0x0000, 0x3FFF, &ram);
    chip.mount(bus);
    chip.pad().socket(0).plug(&pads[0]);
    chip.pad().socket(1).plug(&pads[1]);
    chip.reset(true);
  }
  std::size_t at(const ch::StateBytes& bytes, const char (&tag)[5]) const {
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
      if (std::memcmp(bytes.data() + i, tag, 4) == 0) return i;
    }
    return bytes.size();
  }
};

TEST(Rp2a03Unit, MountsExactlyItsRegisters) {
  Unit u;
  testsupport::Ram64 other;
  EXPECT_THROW(u.bus.mount(0x4000, 0x4000, &other), shared::CoreError);
  EXPECT_THROW(u.bus.mount(0x4017, 0x4017, &other), shared::CoreError);
  EXPECT_NO_THROW(u.bus.mount(0x4018, 0x401F, &other)) << "$4018-$401F stay open";
}

TEST(Rp2a03Unit, RegistersReachTheirParts) {
  Unit u;
  u.pads[0].setButtons(0x01);
  u.pads[1].setButtons(0x02);
  u.bus.write(0x4016, 1);
  u.bus.write(0x4016, 0);
  EXPECT_EQ(u.bus.read(0x4016) & 1, 1) << "pad 0 through the input port";
  EXPECT_EQ(u.bus.read(0x4017) & 1, 0);
  EXPECT_EQ(u.bus.read(0x4017) & 1, 1) << "pad 1 shifts on its own";

  u.bus.write(0x4014, 0x02);
  u.scheduler.advance(12 * 3);
  EXPECT_TRUE(u.chip.dma().busy()) << "$4014 starts the sprite DMA";

  // $4017 is also the frame counter: with its IRQ inhibited no frame IRQ comes.
  for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x40}}) {
    Unit v;
    v.bus.write(0x4017, value);
    v.chip.apu().catchUp(v.scheduler.now() + 12 * 30000);
    EXPECT_EQ(v.chip.apu().frameIrq(), value == 0x00) << "$4017 = " << int{value};
  }
}

TEST(Rp2a03Unit, OneSectionWithTheCallersPartBetweenSoundAndDma) {
  Unit u;
  u.bus.write(0x4015, 0x0F);
  u.bus.write(0x4000, 0xBF);
  u.bus.write(0x4003, 0x08);
  u.scheduler.advance(12 * 5000);
  u.chip.apu().catchUp(u.scheduler.now());
  MarkSection mark;
  mark.value = 0x5C;
  ch::StateBytes saved;
  u.chip.saveState(saved, mark);
  const std::size_t apu = u.at(saved, "APU_");
  const std::size_t between = u.at(saved, "MARK");
  const std::size_t dma = u.at(saved, "DMA_");
  EXPECT_EQ(apu, 0u);
  EXPECT_LT(apu, between);
  EXPECT_LT(between, dma);
  EXPECT_LT(dma, saved.size());

  Unit w;
  w.scheduler.restore(u.scheduler.now(), u.scheduler.nextId());
  MarkSection loaded;
  ch::StateReader in(saved);
  w.chip.loadState(in, loaded);
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(loaded.value, 0x5C);
  ch::StateBytes again;
  w.chip.saveState(again, loaded);
  EXPECT_EQ(again, saved);

  // The caller's part read out of place is refused.
  ch::StateBytes swapped;
  mark.saveState(swapped);
  u.chip.saveState(swapped, mark);
  ch::StateReader bad(swapped);
  EXPECT_THROW(w.chip.loadState(bad, loaded), shared::CoreError);
}

}  // namespace
}  // namespace velbra
