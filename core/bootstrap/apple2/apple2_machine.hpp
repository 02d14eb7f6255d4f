#pragma once
// The Apple II and Apple II+ as whole machines: one NMOS 6502 on a 14,318,180 Hz master clock,
// the Apple II board, the video generator, keyboard, speaker, cassette, a Disk II interface
// in slot 6 with two drives, a printer card in slot 1, and optionally a Z80 card and a 128 KB
// memory card in slot 4. The two models differ only in the Disk II boot PROM.
//
// Layout: apple2_machine.cpp (wiring, power, running, input), apple2_machine_debugger.cpp (the
// debugger's spaces and state modules), disk2_boot_prom.cpp (the built-in slot-6 firmware).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bootstrap/apple2/apple2_board.hpp"
#include "bootstrap/apple2/z80_card.hpp"
#include "bootstrap/machine_debug/cpu_debug_kit.hpp"
#include "bootstrap/machine_debug/debug_kit_face.hpp"
#include "contracts/hardware/cpu.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "logic/hardware/apple2/apple2_speaker.hpp"
#include "logic/hardware/apple2/keyboard_apple2.hpp"
#include "logic/hardware/apple2/ram_card128.hpp"
#include "logic/hardware/apple2/video_apple2.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/kernel/standard_cartridge_slot.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/storage/disk2/disk2.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace velbra::bootstrap {

struct Apple2Variant {
  bool plus = false;  // Apple II+: the 16-sector boot PROM; else the 13-sector one
};

// The built-in slot-6 firmware: index 0 the 13-sector image, 1 the 16-sector one.
std::span<const std::uint8_t, 256> disk2BootProm(std::uint32_t index);

namespace detail {

// Every part of the machine, built in the order the wiring needs; the debugger face keeps a
// reference to the debug kit, so the parts live ahead of it.
struct Apple2Parts {
  Apple2Parts(Apple2Variant variant, std::vector<std::uint8_t> rom,
              std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
              std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
              std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput, bool z80Card,
              bool ramCard, std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2);

  class CycleLength final : public contracts::hardware::CycleLengthSource {
   public:
    explicit CycleLength(const logic::hardware::MasterScheduler& clock) : clock_(clock) {}
    // The cycle that closes each 912-clock line is two clocks longer.
    std::int64_t cycleLength() override { return clock_.now() % 912 >= 896 ? 16 : 14; }

   private:
    const logic::hardware::MasterScheduler& clock_;
  };

  logic::hardware::MasterScheduler scheduler;
  logic::hardware::IrqWire irq;
  logic::hardware::IrqWire nmi;
  logic::hardware::RdyWire rdy;
  logic::hardware::LineIrqOutput irqOutput;
  logic::hardware::StandardCartridgeSlot slot;
  logic::hardware::CpuBus16 bus;
  std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1;
  std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2;
  std::shared_ptr<logic::hardware::TapeDeck> tapeDeck;
  logic::hardware::KeyboardApple2 keyboard;
  logic::hardware::Apple2Speaker speaker;
  std::unique_ptr<logic::hardware::PrinterEscp> printer;
  contracts::hardware::NullParallelPort nullPort;
  logic::hardware::Disk2 disk;
  Apple2Board board;
  logic::hardware::VideoApple2 video;
  logic::hardware::Cpu6502 cpu;
  CpuDebugKit kit;
  CycleLength cycleLength{scheduler};
  std::unique_ptr<Z80Card> z80;
  std::unique_ptr<logic::hardware::RamCard128> ramCard;
};

struct Apple2PartsOwner {
  explicit Apple2PartsOwner(std::unique_ptr<Apple2Parts> parts) : parts_(std::move(parts)) {}
  std::unique_ptr<Apple2Parts> parts_;
};

}  // namespace detail

class Apple2Machine final : public contracts::hardware::Machine,
                            private detail::Apple2PartsOwner,
                            public DebugKitFace {
 public:
  static constexpr double kMasterClockHz = 14'318'180.0;
  static constexpr std::int64_t kCpuPeriod = 14;
  static constexpr std::int64_t kClocksPerLine = 912;
  static constexpr std::int64_t kClocksPerTState = 7;
  static constexpr std::int32_t kAudioRate = 48000;

  // Null tape deck or drives: the machine makes its own. The ROM must be 12,288 bytes
  // ("hardware.invalidArgument").
  Apple2Machine(Apple2Variant variant, std::vector<std::uint8_t> rom,
                std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
                contracts::hardware::FloppyActivity* activity,
                std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
                std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput, bool z80Card,
                bool ramCard, std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2);
  ~Apple2Machine() override;
  Apple2Machine(const Apple2Machine&) = delete;
  Apple2Machine& operator=(const Apple2Machine&) = delete;

  // CartridgeHost
  void setPad(std::uint32_t port, std::uint8_t buttons) override;

  // Machine
  void powerOn() override;
  void powerOff() override;
  void reset() override;
  bool isPowered() const override { return powered_; }
  void runMasterCycles(std::int64_t n) override;
  void runFrame() override;
  contracts::hardware::PpuFrame frame() const override { return parts_->video.frame(); }
  double framesPerSecond() const override { return kMasterClockHz / (kClocksPerLine * 262.0); }
  std::int32_t audioSampleRate() const override { return kAudioRate; }
  void collectAudio(std::vector<float>& samples) override;
  void sendInput(const contracts::hardware::InputEvent* event) override;
  contracts::hardware::CpuRegisters cpuRegisters() const override {
    return parts_->cpu.registers();
  }
  contracts::hardware::MasterClock& clock() override { return parts_->scheduler; }
  contracts::hardware::CartridgeSlot& cartridgeSlot() override { return parts_->slot; }
  contracts::hardware::IrqOutput& irqOutput() override { return parts_->irqOutput; }
  contracts::hardware::MachineDebugger* debugger() override { return this; }
  std::int32_t floppyDriveCount() const override { return 2; }
  contracts::hardware::FloppyDrive* floppyDrive(std::int32_t index) override;
  contracts::hardware::PrinterControl* printer() override { return parts_->printer.get(); }
  contracts::hardware::TapeControl* tapeDeck() override { return parts_->tapeDeck.get(); }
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
  std::vector<std::string> stateModules() const override;
  std::vector<contracts::hardware::StateField> getState(std::string_view module) override;
  void setState(std::string_view module,
                const std::vector<contracts::hardware::StateField>& fields) override;
  contracts::hardware::StepResult step(contracts::hardware::StepUnit unit, std::uint64_t count,
                                       bool stopAtBreakpoints) override;
  std::vector<std::uint8_t> palette() const override;

  // Views for tools and tests.
  Apple2Board& board() { return parts_->board; }
  const logic::hardware::VideoApple2& video() const { return parts_->video; }
  const logic::hardware::Cpu6502& cpu() const { return parts_->cpu; }
  logic::hardware::KeyboardApple2& keyboard() { return parts_->keyboard; }
  Z80Card* z80Card() { return parts_->z80.get(); }
  logic::hardware::RamCard128* ramCard() { return parts_->ramCard.get(); }
  logic::hardware::Disk2& disk() { return parts_->disk; }
  CpuDebugKit& debugKit() { return parts_->kit; }
  logic::hardware::CpuBus16& cpuBus() { return parts_->bus; }

 private:
  void runInstruction();
  bool z80Active() const { return parts_->z80 != nullptr && parts_->z80->active(); }

  bool powered_ = false;
};

// The machine catalog's door: builds "apple2" (plain) or "apple2plus" (plus); any other model
// id answers null. Serves exactly these two ids.
std::unique_ptr<contracts::hardware::Machine> makeApple2Machine(
    std::string_view model, std::vector<std::uint8_t> rom,
    std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
    contracts::hardware::FloppyActivity* activity,
    std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
    std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput, bool z80Card, bool ramCard,
    std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2);

}  // namespace velbra::bootstrap
