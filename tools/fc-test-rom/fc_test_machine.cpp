#include "fc_test_machine.hpp"

#include <algorithm>

namespace velbra::fctest {

FcTestMachine::FcTestMachine(std::unique_ptr<FcCartridge> cartridge)
    : FcTestMachine([&cartridge](const CartridgeWiring&) { return std::move(cartridge); }) {}

FcTestMachine::FcTestMachine(InesImage image)
    : FcTestMachine([&image](const CartridgeWiring& wiring) {
        return makeFcCartridge(std::move(image), wiring);
      }) {}

FcTestMachine::FcTestMachine(const CartridgeMaker& makeCartridge)
    : ppu_(scheduler_, ppuBus_, nmi_, kDotPeriod, kDotPhase),
      cpu_(cpuBus_, scheduler_, kCpuPeriod, irq_, nmi_, rdy_),
      apu_(cpuBus_, scheduler_, irq_, rdy_, kCpuPeriod, kCpuHz, false),
      dma_(cpuBus_, scheduler_, rdy_, kCpuPeriod),
      cartridge_(makeCartridge(CartridgeWiring{scheduler_, irq_, kCpuPeriod})) {
  cpuBus_.mount(0x0000, 0x1FFF, &workRamMirror_);
  cpuBus_.mount(0x2000, 0x3FFF, &ppu_);  // the unit decodes address & 7
  cpuBus_.mount(0x4000, 0x4013, &apu_);
  cpuBus_.mount(0x4014, 0x4014, &dma_);
  cpuBus_.mount(0x4015, 0x4015, &apu_);
  cpuBus_.mount(0x4016, 0x4017, &inputPort_);
  pad_.socket(0).plug(&joypad_);
  cpuBus_.mount(0x4020, 0xFFFF, &slot_.cpuSide());
  ppuBus_.mount(0x0000, 0x1FFF, &slot_.ppuSide());
  ppuBus_.mount(0x2000, 0x3EFF, &nametables_);
  slot_.insert(cartridge_.get());
}

FcTestMachine::~FcTestMachine() {
  slot_.remove();
}

void FcTestMachine::powerOn() {
  scheduler_.reset();
  std::fill(workRam_.bytes().begin(), workRam_.bytes().end(), 0);
  ppu_.reset(true);
  apu_.reset(true);
  dma_.reset(true);
  slot_.reset(true);
  cpu_.reset(true);
}

void FcTestMachine::reset() {
  ppu_.reset(false);
  apu_.reset(false);
  dma_.reset(false);
  slot_.reset(false);
  cpu_.reset(false);
}

void FcTestMachine::runFrame() {
  const std::uint64_t start = ppu_.frameCount();
  while (ppu_.frameCount() == start) {
    cpu_.run(1);
    ppu_.catchUp(scheduler_.now());
  }
  apu_.catchUp(scheduler_.now());
}

void FcTestMachine::runUntil(std::int64_t time) {
  while (scheduler_.now() < time) cpu_.run(1);
  ppu_.catchUp(scheduler_.now());
  apu_.catchUp(scheduler_.now());
}

void FcTestMachine::takeSamples(std::vector<float>& out) {
  apu_.catchUp(scheduler_.now());
  apu_.takeSamples(out);
}

}  // namespace velbra::fctest
