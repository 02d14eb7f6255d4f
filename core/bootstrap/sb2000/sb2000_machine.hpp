#pragma once
// The Subor SB2000: a 6502 on the UM6576 chip family (picture and sound units, timer, DMA,
// keyboard, mouse, printer and expansion interfaces, interrupt controller) with a 512 KB
// BIOS, 512 KB of extended RAM, 32 KB of character RAM, 512 KB of extended video RAM, a
// uPD765 floppy controller with one drive, an LPC speech chip and an optional ESC/P printer.
//
// Writing $55 to $4301 enters the FC compatibility mode, which only a power-on leaves: a 2C02,
// a 2A03 sound unit, the standard controller pair and an MMC3 over the extended memories then
// answer at the native chips' addresses; four mode switches route the ranges.
//
// Layout: sb2000_devices.* (the board's bus devices), sb2000_machine.cpp (wiring, power,
// running, input), sb2000_machine_debugger.cpp (memory spaces, resolution, state modules).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bootstrap/machine_debug/cpu_debug_kit.hpp"
#include "bootstrap/machine_debug/debug_kit_face.hpp"
#include "bootstrap/sb2000/sb2000_devices.hpp"
#include "contracts/hardware/dma_memory.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/kernel/joypad.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/memory_blocks.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/kernel/standard_cartridge_slot.hpp"
#include "logic/hardware/keyboards/key_queue/key_event_queue.hpp"
#include "logic/hardware/mapper_chips/mmc3.hpp"
#include "logic/hardware/mice/mouse_accumulator.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/rp2a03/apu2a03.hpp"
#include "logic/hardware/speech/speech_lpc.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"
#include "logic/hardware/um6576/dma_um6576.hpp"
#include "logic/hardware/um6576/keyboard_um6576.hpp"
#include "logic/hardware/um6576/pad_um6576.hpp"
#include "logic/hardware/um6576/ppu_um6576.hpp"
#include "logic/hardware/um6576/psg_um6576.hpp"
#include "logic/hardware/um6576/register_parts_um6576.hpp"
#include "logic/hardware/um6576/sb2000_serial_devices.hpp"
#include "logic/hardware/um6576/timer_um6576.hpp"

namespace velbra::bootstrap {

// $4016/$4017 in FC mode: the UM6576 controller interface, with $4017 writes also reaching the
// 2A03's frame counter.
class Sb2000FcPads final : public contracts::hardware::BusDevice {
 public:
  Sb2000FcPads(logic::hardware::PadUm6576& pads, logic::hardware::Apu2a03& apu)
      : pads_(&pads), apu_(&apu) {}
  contracts::hardware::BusValue read(std::uint16_t address) override {
    return pads_->read(address);
  }
  void write(std::uint16_t address, std::uint8_t value) override {
    pads_->write(address, value);
    if (address == 0x4017) apu_->write(address, value);
  }
  contracts::hardware::BusValue peek(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }

 private:
  logic::hardware::PadUm6576* pads_;
  logic::hardware::Apu2a03* apu_;
};

class Sb2000Machine final : public contracts::hardware::Machine,
                            public DebugKitFace,
                            private contracts::hardware::DmaMemory {
 public:
  static constexpr double kMasterClockHz = 26'601'712.0;
  static constexpr std::int64_t kCpuPeriod = 15;
  static constexpr std::int64_t kDotPeriod = 5;
  static constexpr double kCpuHz = kMasterClockHz / kCpuPeriod;
  static constexpr std::int64_t kFrameClocks = 312 * 341 * kDotPeriod;  // 531,960
  static constexpr double kFramesPerSecond = 50.00697796826829;
  static constexpr std::size_t kBiosSize = 524288;

  // "hardware.invalidArgument" for a BIOS of any other size. Every pointer may be null.
  Sb2000Machine(std::vector<std::uint8_t> bios,
                std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput,
                contracts::hardware::FloppyActivity* activity,
                std::shared_ptr<logic::hardware::StandardFloppyDrive> drive,
                std::shared_ptr<logic::hardware::TapeDeck> tapeDeck);
  ~Sb2000Machine() override;
  Sb2000Machine(const Sb2000Machine&) = delete;
  Sb2000Machine& operator=(const Sb2000Machine&) = delete;

  // CartridgeHost
  std::int32_t controllerPortCount() const override { return 2; }
  void setPad(std::uint32_t port, std::uint8_t buttons) override;

  // Machine
  void powerOn() override;
  void powerOff() override;
  void reset() override;
  bool isPowered() const override { return powered_; }
  void runMasterCycles(std::int64_t n) override;
  void runFrame() override;
  contracts::hardware::PpuFrame frame() const override {
    return fcMode_ ? fcPpu_.frame() : ppu_.frame();
  }
  double framesPerSecond() const override { return kFramesPerSecond; }
  void collectAudio(std::vector<float>& samples) override;
  void sendInput(const contracts::hardware::InputEvent* event) override;
  bool capturesKeyboard() const override { return !fcMode_; }
  bool capturesMouse() const override { return !fcMode_; }
  contracts::hardware::CpuRegisters cpuRegisters() const override { return cpu_.registers(); }
  contracts::hardware::MasterClock& clock() override { return scheduler_; }
  contracts::hardware::CartridgeSlot& cartridgeSlot() override { return slot_; }
  contracts::hardware::IrqOutput& irqOutput() override { return cartridgeIrq_; }
  contracts::hardware::MachineDebugger* debugger() override { return this; }
  std::int32_t floppyDriveCount() const override { return 1; }
  contracts::hardware::FloppyDrive* floppyDrive(std::int32_t index) override {
    return index == 0 ? drive_.get() : nullptr;
  }
  contracts::hardware::PrinterControl* printer() override { return printer_.get(); }
  contracts::hardware::TapeControl* tapeDeck() override { return tapeDeck_.get(); }
  std::vector<std::uint8_t> saveState() override;
  void loadState(std::span<const std::uint8_t> bytes) override;

  // MachineDebugger (the debug kit's operations come from DebugKitFace)
  std::vector<contracts::hardware::MemorySpace> listSpaces() const override;
  void readMemory(std::string_view space, std::uint32_t address,
                  std::span<std::uint8_t> out) override;
  void writeMemory(std::string_view space, std::uint32_t address,
                   std::span<const std::uint8_t> bytes) override;
  contracts::hardware::AddressTarget resolve(std::string_view space,
                                             std::uint32_t address) override;
  std::vector<std::string> stateModules() const override {
    return {"cpu", "ppu", "paging", "mmc3"};
  }
  std::vector<contracts::hardware::StateField> getState(std::string_view module) override;
  void setState(std::string_view module,
                const std::vector<contracts::hardware::StateField>& fields) override;
  std::vector<std::uint8_t> palette() const override;

  // Frames completed since power-on, across the switch to FC mode.
  std::uint64_t frameCount() const {
    return frameBase_ + (fcMode_ ? fcPpu_.frameCount() : ppu_.frameCount());
  }
  bool fcMode() const { return fcMode_; }
  // Read-only views for tools and tests.
  const logic::hardware::Cpu6502& cpu() const { return cpu_; }
  const logic::hardware::PpuUm6576& nativePpu() const { return ppu_; }
  const logic::hardware::Ppu2c02& fcPpu() const { return fcPpu_; }
  const logic::hardware::Apu2a03& apu() const { return apu_; }
  const logic::hardware::FdcUpd765& fdc() const { return *fdc_; }
  const logic::hardware::IrqUm6576& irqController() const { return irqController_; }
  const logic::hardware::mapper_chips::Mmc3& mmc3() const { return mmc3_; }
  logic::hardware::CpuBus16& cpuBus() { return cpuBus_; }
  CpuDebugKit& debugKit() { return kit_; }

 private:
  // A host key as the keyboard holds it (the queue hands them over).
  void markKey(std::string_view code, bool down);
  contracts::hardware::StepResult step(contracts::hardware::StepUnit unit, std::uint64_t count,
                                       bool stopAtBreakpoints) override;

  // DmaMemory, for the block copier.
  std::uint8_t read(bool extendedRam, std::uint32_t offset) override;
  void writeVideo(std::uint16_t address, std::uint8_t value) override {
    videoBus_.write(address, value);
  }
  void writeCpu(std::uint16_t address, std::uint8_t value) override {
    if (address < 0x8000) cpuBus_.write(address, value);
  }

  void runInstruction();
  void catchUpSound();
  void enterFcMode();
  void resetChips(bool hard);
  contracts::hardware::VideoPosition videoPosition() const;
  contracts::hardware::AddressTarget resolveCpu(std::uint16_t address) const;
  contracts::hardware::AddressTarget resolveVideo(std::uint16_t address) const;

  logic::hardware::MasterScheduler scheduler_;
  logic::hardware::IrqWire irq_;
  logic::hardware::IrqWire nmi_;
  logic::hardware::RdyWire rdy_;
  logic::hardware::LineIrqOutput cartridgeIrq_;
  logic::hardware::StandardCartridgeSlot slot_;
  logic::hardware::CpuBus16 cpuBus_;
  logic::hardware::PpuBus16 videoBus_;
  logic::hardware::PpuBus14 fcPictureBus_;
  bool fcMode_ = false;
  bool fcSwitchPending_ = false;
  std::uint64_t frameBase_ = 0;
  std::vector<std::uint8_t> bios_;
  logic::hardware::RamBlock internalRam_{2048};
  logic::hardware::MirroredRam internalMirror_{internalRam_};
  logic::hardware::RamBlock externalRam_{8192};
  logic::hardware::MirroredRam externalMirror_{externalRam_};
  Sb2000VideoMemory video_;
  logic::hardware::PagingUm6576 paging_;
  Sb2000ProgramMemory program_{paging_, bios_};
  logic::hardware::SysinitUm6576 sysinit_;
  logic::hardware::mapper_chips::Mmc3 mmc3_{irq_, false};
  Sb2000FcMapping fcMapping_{mmc3_};
  Sb2000WorkWindow workWindow_{sysinit_, internalRam_};
  Sb2000FcProgram fcProgram_{program_.extendedRam(), fcMapping_};
  Sb2000FcVideo fcVideo_{video_, fcMapping_};
  contracts::hardware::NullParallelPort nullParallel_;
  std::unique_ptr<logic::hardware::PrinterEscp> printer_;
  contracts::hardware::ParallelPort* parallel_;
  logic::hardware::IrqUm6576 irqController_{irq_};
  std::shared_ptr<logic::hardware::StandardFloppyDrive> drive_;
  std::shared_ptr<logic::hardware::TapeDeck> tapeDeck_;
  std::unique_ptr<logic::hardware::FdcUpd765> fdc_;
  logic::hardware::SpeechLpc speech_;
  Sb2000SuperIo superIo_;
  logic::hardware::TimerUm6576 timer_;
  logic::hardware::RtcUm6576 rtc_;
  logic::hardware::ExpioUm6576 expio_;
  logic::hardware::DacUm6576 dac_;
  logic::hardware::DmaUm6576 dma_;
  logic::hardware::KeyboardSb2000 keyboard_;
  // Host keys wait here for the keyboard's 20 ms scans, one change a scan.
  logic::hardware::KeyEventQueue keyQueue_;
  logic::hardware::MouseSb2000 mouse_;
  logic::hardware::KeyboardUm6576 keyboardPort_;
  logic::hardware::MouseUm6576 mousePort_;
  logic::hardware::PrinterUm6576 printerPort_;
  logic::hardware::PadUm6576 pads_;
  logic::hardware::PsgUm6576 psg_;
  logic::hardware::PpuUm6576 ppu_;
  logic::hardware::Apu2a03 apu_;
  logic::hardware::Ppu2c02 fcPpu_;
  Sb2000FcPads fcPads_{pads_, apu_};
  Sb2000ModeSwitch pictureSwitch_{fcMode_, ppu_, fcPpu_};
  Sb2000ModeSwitch soundSwitch_{fcMode_, psg_, apu_};
  Sb2000ModeSwitch padSwitch_{fcMode_, pads_, fcPads_};
  Sb2000ModeSwitch programSwitch_{fcMode_, program_, fcProgram_};
  std::array<logic::hardware::Joypad, 2> joypads_{};
  logic::hardware::Cpu6502 cpu_;
  CpuDebugKit kit_;
  logic::hardware::MouseAccumulator mouseAccumulator_;
  bool powered_ = false;
};

}  // namespace velbra::bootstrap
