#pragma once
// The smallest FC that runs test ROMs: the 2A03's CPU core, the 2C02, 2 KB of work RAM and a
// cartridge, wired as on the console, with the sound unit, sprite DMA and pad 1 at $4000-$4017.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fc_cartridge.hpp"
#include "bootstrap/hardware/input_port.hpp"
#include "bootstrap/pad_apu_port.hpp"
#include "logic/hardware/apu2a03/apu2a03.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/dma2a03/dma2a03.hpp"
#include "logic/hardware/joypad.hpp"
#include "logic/hardware/pad2a03.hpp"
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
  static constexpr double kCpuHz = 1789772.6666667;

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
  logic::hardware::Apu2a03& apu() { return apu_; }
  logic::hardware::Dma2a03& dma() { return dma_; }
  bootstrap::hardware::InputPort& inputPort() { return inputPort_; }
  // Pad 1's buttons (A=1 B=2 Select=4 Start=8 Up=16 Down=32 Left=64 Right=128).
  void setPad(std::uint8_t buttons) { joypad_.setButtons(buttons); }
  // Moves the sound produced so far into `out` (48 kHz mono), replacing its contents.
  void takeSamples(std::vector<float>& out);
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
  logic::hardware::Apu2a03 apu_;
  logic::hardware::Dma2a03 dma_;
  logic::hardware::Joypad joypad_;
  logic::hardware::Pad2a03 pad_;
  bootstrap::PadApuPort padApuPort_{pad_, apu_};
  bootstrap::hardware::InputPort inputPort_{padApuPort_};
  std::unique_ptr<FcCartridge> cartridge_;
};

}  // namespace velbra::fctest
