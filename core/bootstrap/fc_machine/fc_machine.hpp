#pragma once
// The classic FC: the 2A03 (CPU with decimal mode off, sound unit, sprite DMA, controller
// logic), the 2C02, 2 KB of work RAM, 2 KB of nametable RAM, the cartridge slot, two joypads,
// the Family BASIC keyboard, the tape port and whatever devices a cartridge declares.
//
// Layout: fc_machine.cpp (wiring, power, running, input, declared devices),
// fc_machine_state.cpp (saved states), fc_machine_debugger.cpp (the debugger face).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/fc_machine/standard_floppy_bay.hpp"
#include "logic/hardware/rp2a03/input_port.hpp"
#include "bootstrap/hardware/keyboard_lines.hpp"
#include "bootstrap/hardware/tape_port.hpp"
#include "bootstrap/machine_debug/cpu_debug_kit.hpp"
#include "bootstrap/machine_debug/debug_kit_face.hpp"
#include "logic/hardware/rp2a03/pad_apu_port.hpp"
#include "contracts/hardware/cartridge_device.hpp"
#include "contracts/hardware/cartridge_hardware.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "logic/hardware/rp2a03/apu2a03.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/rp2a03/dma2a03.hpp"
#include "logic/hardware/kernel/joypad.hpp"
#include "logic/hardware/keyboards/fc/keyboard_fc.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/memory_blocks.hpp"
#include "logic/hardware/rp2a03/pad2a03.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/kernel/standard_cartridge_slot.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace velbra::bootstrap {

class FcMachine final : public contracts::hardware::Machine, public DebugKitFace {
 public:
  static constexpr double kNtscMasterClockHz = 21'477'272.0;
  static constexpr double kDendyMasterClockHz = 21'281'369.6;
  static constexpr std::int64_t kCpuPeriod = 12;
  static constexpr std::int64_t kDotPeriod = 4;

  // Every argument may be empty; without a tape deck the machine makes its own.
  FcMachine(std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
            std::shared_ptr<const contracts::hardware::HardwareCatalog> hardwareCatalog,
            std::shared_ptr<logic::hardware::StandardFloppyDrive> floppyDrive,
            contracts::hardware::FloppyActivity* activity,
            std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput);
  FcMachine() : FcMachine(nullptr, nullptr, nullptr, nullptr, nullptr) {}
  ~FcMachine() override;
  FcMachine(const FcMachine&) = delete;
  FcMachine& operator=(const FcMachine&) = delete;

  // CartridgeHost
  std::int32_t controllerPortCount() const override { return 2; }
  void setPad(std::uint32_t port, std::uint8_t buttons) override;
  contracts::hardware::TapeLine* tapeLine() override { return tapeDeck_.get(); }
  contracts::hardware::Scheduler* scheduler() override { return &scheduler_; }
  std::int64_t masterClocksPerCpuCycle() const override { return kCpuPeriod; }
  contracts::hardware::CartridgeDevice* findDevice(std::string_view name) override;

  // Machine
  void powerOn() override;
  void powerOff() override;
  void reset() override;
  bool isPowered() const override { return powered_; }
  void runMasterCycles(std::int64_t n) override;
  void runFrame() override;
  contracts::hardware::PpuFrame frame() const override { return ppu_.frame(); }
  double framesPerSecond() const override;
  void collectAudio(std::vector<float>& samples) override;
  void sendInput(const contracts::hardware::InputEvent* event) override;
  bool capturesKeyboard() const override { return familyKeyboard_ || declaresKeyboard_; }
  bool capturesMouse() const override { return declaresMouse_; }
  contracts::hardware::CpuRegisters cpuRegisters() const override { return cpu_.registers(); }
  contracts::hardware::MasterClock& clock() override { return scheduler_; }
  contracts::hardware::CartridgeSlot& cartridgeSlot() override { return slot_; }
  contracts::hardware::IrqOutput& irqOutput() override { return cartridgeIrq_; }
  contracts::hardware::MachineDebugger* debugger() override { return this; }
  contracts::hardware::PrinterControl* printer() override { return printer_.get(); }
  std::vector<contracts::hardware::PadOccupant> padOccupants() const override {
    return inputPort_.padOccupants();
  }
  contracts::hardware::TapeControl* tapeDeck() override { return tapeDeck_.get(); }
  void setFamilyKeyboard(bool attached) override;
  void createCartridgeDevices(const contracts::hardware::CartridgeHardware& declaration) override;
  std::vector<std::uint8_t> saveState() override;
  // All or nothing: a refused state leaves the machine as it was.
  void loadState(std::span<const std::uint8_t> bytes) override;

  // MachineDebugger (the debug kit's operations come from DebugKitFace)
  std::vector<contracts::hardware::MemorySpace> listSpaces() const override;
  void readMemory(std::string_view space, std::uint32_t address,
                  std::span<std::uint8_t> out) override;
  void writeMemory(std::string_view space, std::uint32_t address,
                   std::span<const std::uint8_t> bytes) override;
  contracts::hardware::AddressTarget resolve(std::string_view space,
                                             std::uint32_t address) override;
  std::vector<std::string> stateModules() const override { return {"cpu", "ppu"}; }
  std::vector<contracts::hardware::StateField> getState(std::string_view module) override;
  void setState(std::string_view module,
                const std::vector<contracts::hardware::StateField>& fields) override;
  std::vector<std::uint8_t> palette() const override;

  // Read-only views for tools and tests.
  const logic::hardware::Ppu2c02& ppu() const { return ppu_; }
  const logic::hardware::Apu2a03& apu() const { return apu_; }
  const logic::hardware::Cpu6502& cpu() const { return cpu_; }
  const logic::hardware::KeyboardFc& familyKeyboard() const { return keyboard_; }
  double masterClockHz() const { return masterClockHz_; }
  std::int32_t linesPerFrame() const { return linesPerFrame_; }
  CpuDebugKit& debugKit() { return kit_; }
  // The CPU's bus itself, for tools that must reach it as the CPU does (no muting).
  logic::hardware::CpuBus16& cpuBus() { return cpuBus_; }

 private:
  contracts::hardware::StepResult step(contracts::hardware::StepUnit unit, std::uint64_t count,
                                       bool stopAtBreakpoints) override;

  // One whole instruction, the picture unit following it (mapper circuits watch its fetches).
  void runInstruction() {
    cpu_.run(1);
    ppu_.catchUp(scheduler_.now());
  }
  void rebuildInputPort();
  void attachTape();
  void detachTape();
  void resetDevices(bool hard);
  // cartridgeBytes, when given, receives the length of the cartridge's own section.
  void writeState(std::vector<std::uint8_t>& out, std::size_t* cartridgeBytes = nullptr) const;
  // Reads everything after the header into the machine. With skipCartridge the cartridge's
  // section (that many bytes) is passed over; cartridgeLoaded is set once the cartridge took
  // its section.
  void applyState(contracts::hardware::StateReader& in, const std::size_t* skipCartridge = nullptr,
                  bool* cartridgeLoaded = nullptr);
  std::uint8_t peekPpu(std::uint16_t address);

  logic::hardware::MasterScheduler scheduler_;
  logic::hardware::IrqWire irq_;
  logic::hardware::IrqWire nmi_;
  logic::hardware::RdyWire rdy_;
  logic::hardware::LineIrqOutput cartridgeIrq_;  // source 0 of the IRQ line
  logic::hardware::CpuBus16 cpuBus_;
  logic::hardware::PpuBus14 ppuBus_;
  logic::hardware::RamBlock workRam_{2048};
  logic::hardware::MirroredRam workRamMirror_{workRam_};
  logic::hardware::StandardCartridgeSlot slot_;
  logic::hardware::NametableRam nametables_{slot_};
  logic::hardware::Apu2a03 apu_;
  logic::hardware::Ppu2c02 ppu_;
  logic::hardware::Dma2a03 dma_;
  logic::hardware::Pad2a03 pad_;
  std::shared_ptr<logic::hardware::TapeDeck> tapeDeck_;
  logic::hardware::PadApuPort padApuPort_{pad_, apu_};
  logic::hardware::KeyboardFc keyboard_;
  hardware::TapePort tapePort_;
  hardware::KeyboardLines<logic::hardware::KeyboardFc> keyboardLines_{keyboard_};
  logic::hardware::InputPort inputPort_;
  logic::hardware::Joypad joypads_[2];
  logic::hardware::Cpu6502 cpu_;
  CpuDebugKit kit_;

  bool powered_ = false;
  bool tapeAttached_ = false;
  double masterClockHz_ = kNtscMasterClockHz;
  std::int32_t linesPerFrame_ = 262;
  bool oddFrameSkip_ = true;

  std::unique_ptr<StandardFloppyBay> floppyBay_;
  std::shared_ptr<const contracts::hardware::HardwareCatalog> catalog_;
  std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput_;
  std::unique_ptr<logic::hardware::PrinterEscp> printer_;
  contracts::hardware::NullParallelPort nullParallelPort_;
  bool familyKeyboard_ = false;
  bool declaresKeyboard_ = false;
  bool declaresMouse_ = false;
  std::vector<std::unique_ptr<contracts::hardware::PortDevice>> portDevices_;
  std::vector<std::unique_ptr<contracts::hardware::CartridgeDevice>> busDevices_;
  std::vector<std::pair<std::string, contracts::hardware::CartridgeDevice*>> namedDevices_;
};

}  // namespace velbra::bootstrap
