#pragma once
// The 2A03's own parts beside its CPU core: the sound unit, sprite DMA, the controller logic,
// the port that joins the two at $4017 and the input port at $4016/$4017. The unit mounts
// itself at $4000-$4017 and saves as one section.

#include <cstdint>

#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/state_section.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/rp2a03/apu2a03.hpp"
#include "logic/hardware/rp2a03/dma2a03.hpp"
#include "logic/hardware/rp2a03/input_port.hpp"
#include "logic/hardware/rp2a03/pad2a03.hpp"
#include "logic/hardware/rp2a03/pad_apu_port.hpp"

namespace velbra::logic::hardware {

struct Rp2a03Config {
  std::int64_t cpuPeriod = 12;  // master clocks per CPU cycle
  double cpuHz = 1'789'772.6666666667;
  bool palTables = false;  // the sound unit's PAL noise, DMC and frame-counter tables
  PortConfig port4016{};
  PortConfig port4017{};
};

class Rp2a03 {
 public:
  // The sound unit registers its two IRQ sources before the DMA's RDY source: saved line
  // states depend on that order. Throws as Apu2a03 and Dma2a03 do for a bad period.
  Rp2a03(CpuBus16& bus, MasterScheduler& scheduler, IrqWire& irq, RdyWire& rdy,
         const Rp2a03Config& config);
  Rp2a03(const Rp2a03&) = delete;
  Rp2a03& operator=(const Rp2a03&) = delete;

  // $4000-$4013 and $4015 the sound unit, $4014 the DMA, $4016-$4017 the input port.
  void mount(CpuBus16& bus);
  void reset(bool hard);

  // "APU_" then "DMA_". Saved states have always carried the picture unit's section between
  // the two, so the caller hands that section in and it keeps its place in the stream. A
  // $4016 write still waiting for its get cycle follows the sound unit's fields, flagged in
  // them; states saved before it was kept load as having none.
  void saveState(contracts::hardware::StateBytes& out,
                 const contracts::hardware::StateSection& between) const;
  void loadState(contracts::hardware::StateReader& in, contracts::hardware::StateSection& between);

  Apu2a03& apu() { return apu_; }
  const Apu2a03& apu() const { return apu_; }
  Dma2a03& dma() { return dma_; }
  Pad2a03& pad() { return pad_; }
  InputPort& inputPort() { return inputPort_; }
  const InputPort& inputPort() const { return inputPort_; }
  // Who owns the bus while RDY holds the CPU; the board hands it to the CPU.
  DmaBusClaims& dmaClaims() { return dmaClaims_; }

 private:
  DmaBusClaims dmaClaims_;
  Apu2a03 apu_;
  Dma2a03 dma_;
  Pad2a03 pad_;
  PadApuPort padApuPort_{pad_, apu_};
  InputPort inputPort_;
};

}  // namespace velbra::logic::hardware
