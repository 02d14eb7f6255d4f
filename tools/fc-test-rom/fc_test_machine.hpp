#pragma once
// The smallest FC that runs test ROMs: the 2A03's CPU core, the 2C02, 2 KB of work RAM and a
// cartridge, wired as on the console. $4000-$401F (sound, sprite DMA, pads) is left open.

#include <cstdint>
#include <functional>
#include <memory>

#include "fc_cartridge.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/mapped_bus.hpp"
#include "logic/hardware/master_scheduler.hpp"
#include "logic/hardware/memory_blocks.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"
#include "logic/hardware/signal_lines.hpp"
#include "logic/hardware/standard_cartridge_slot.hpp"
#include "test_cartridge.hpp"

namespace velbra::fctest {

class FcTestMachine {
 public:
  static constexpr std::int64_t kMasterClockHz = 21'477'272;
  static constexpr std::int64_t kCpuPeriod = 12;
  static constexpr std::int64_t kDotPeriod = 4;
  static constexpr std::int64_t kDotPhase = 1;

  explicit FcTestMachine(std::unique_ptr<FcCartridge> cartridge);
  // Chooses the board by the image's mapper number (see makeFcCartridge).
  explicit FcTestMachine(InesImage image);
  FcTestMachine(const FcTestMachine&) = delete;
  FcTestMachine& operator=(const FcTestMachine&) = delete;
  ~FcTestMachine();

  void powerOn();
  // The reset button: CPU, picture unit and cartridge; RAM keeps its contents.
  void reset();
  // Runs whole instructions until the picture unit completes a frame.
  void runFrame();
  // Runs whole instructions until the master clock reaches `time`.
  void runUntil(std::int64_t time);

  std::int64_t now() const { return scheduler_.now(); }
  logic::hardware::Ppu2c02& ppu() { return ppu_; }
  logic::hardware::Cpu6502& cpu() { return cpu_; }
  logic::hardware::CpuBus16& cpuBus() { return cpuBus_; }
  logic::hardware::PpuBus14& ppuBus() { return ppuBus_; }
  FcCartridge& cartridge() { return *cartridge_; }
  const logic::hardware::NametableRam& nametables() const { return nametables_; }

 private:
  // The cartridge is built once the clock and IRQ line it is wired to exist.
  using CartridgeMaker = std::function<std::unique_ptr<FcCartridge>(const CartridgeWiring&)>;
  explicit FcTestMachine(const CartridgeMaker& makeCartridge);

  logic::hardware::MasterScheduler scheduler_;
  logic::hardware::IrqWire irq_;
  logic::hardware::IrqWire nmi_;
  logic::hardware::RdyWire rdy_;
  logic::hardware::CpuBus16 cpuBus_;
  logic::hardware::PpuBus14 ppuBus_;
  logic::hardware::RamBlock workRam_{2048};
  logic::hardware::MirroredRam workRamMirror_{workRam_};
  logic::hardware::StandardCartridgeSlot slot_;
  logic::hardware::NametableRam nametables_{slot_};
  logic::hardware::Ppu2c02 ppu_;
  logic::hardware::Cpu6502 cpu_;
  std::unique_ptr<FcCartridge> cartridge_;
};

}  // namespace velbra::fctest
