#include "logic/hardware/rp2a03/rp2a03.hpp"

namespace velbra::logic::hardware {

Rp2a03::Rp2a03(CpuBus16& bus, MasterScheduler& scheduler, IrqWire& irq, RdyWire& rdy,
               const Rp2a03Config& config)
    : apu_(bus, scheduler, irq, rdy, config.cpuPeriod, config.cpuHz, config.palTables),
      dma_(bus, scheduler, rdy, config.cpuPeriod),
      inputPort_(padApuPort_, config.port4016, config.port4017) {
  apu_.setDmaClaims(&dmaClaims_);
  dma_.setDmaClaims(&dmaClaims_);
  dma_.setSoundUnit(&apu_);
  inputPort_.setDmaClaims(&dmaClaims_);
  inputPort_.setClock(&scheduler, config.cpuPeriod);
}

void Rp2a03::mount(CpuBus16& bus) {
  bus.mount(0x4000, 0x4013, &apu_);
  bus.mount(0x4014, 0x4014, &dma_);
  bus.mount(0x4015, 0x4015, &apu_);
  bus.mount(0x4016, 0x4017, &inputPort_);
}

void Rp2a03::reset(bool hard) {
  apu_.reset(hard);
  dma_.reset(hard);
  inputPort_.cancelPending();
  dmaClaims_.setHolding(false);
  dmaClaims_.setRepeating(false);
  dmaClaims_.releaseInnerBus();
}

namespace {

// The sound unit's section flags what the chip appends to it.
constexpr std::uint32_t kPortWritePending = 1;

}  // namespace

void Rp2a03::saveState(contracts::hardware::StateBytes& out,
                       const contracts::hardware::StateSection& between) const {
  // Without a write on its way the section is the one earlier states hold.
  const bool pending = inputPort_.writePending();
  apu_.saveState(out, pending ? kPortWritePending : 0);
  if (pending) inputPort_.savePending(out);
  between.saveState(out);
  dma_.saveState(out);
}

void Rp2a03::loadState(contracts::hardware::StateReader& in,
                       contracts::hardware::StateSection& between) {
  inputPort_.forgetPending();
  dmaClaims_.releaseInnerBus();
  if ((apu_.loadState(in, kPortWritePending) & kPortWritePending) != 0) inputPort_.loadPending(in);
  between.loadState(in);
  dma_.loadState(in);
}

}  // namespace velbra::logic::hardware
