#pragma once
// What the Apple II, IIe and CEC machines share: one 6502 on a 14,318,180 Hz master clock
// whose cycle closing each 912-clock line is two clocks longer, a board over the whole CPU
// bus, the video generator, keyboard, speaker, cassette, a Disk II interface with two drives,
// a printer card, optionally a Z80 card and a 128 KB memory card, and the run loop and
// debugger plumbing around them. A model supplies its board, its settings and the
// board-specific half of the debugger face.
//
// Layout: apple2_family_machine.cpp (wiring, power, running, input, the shared debugger
// operations); each model's machine in its own folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bootstrap/apple2/apple2_family_board.hpp"
#include "bootstrap/apple2/apple2_switches.hpp"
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

// A model's choices for the shared parts.
struct Apple2FamilyConfig {
  logic::hardware::KeyboardApple2::Mode keyboardMode = logic::hardware::KeyboardApple2::kApple2;
  bool keyRepeat = false;  // the IIe repeats held keys on its own frame clock
  bool cmos = false;       // 65C02 instead of the NMOS 6502
  std::uint32_t z80Slot = 4;
  std::span<const std::uint8_t> characterRom;    // 4,096 bytes (IIe) or none
  std::span<const std::uint8_t> displayCodeRom;  // 1,024 bytes (CEC) or none
  bool textHblA12 = true;
  std::string portMessage;  // setPad on a port other than 0
};

namespace detail {

struct Apple2FamilyParts;
using Apple2BoardMaker = std::function<std::unique_ptr<Apple2FamilyBoard>(Apple2FamilyParts&)>;

// Every part of the machine, built in the order the wiring needs; the debugger face keeps a
// reference to the debug kit, so the parts live ahead of it.
struct Apple2FamilyParts {
  Apple2FamilyParts(const Apple2FamilyConfig& config, const Apple2BoardMaker& makeBoard,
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

  // The printer card's port: the ESC/P printer, or the null port without one.
  contracts::hardware::ParallelPort& printerPort() {
    return printer != nullptr ? static_cast<contracts::hardware::ParallelPort&>(*printer)
                              : static_cast<contracts::hardware::ParallelPort&>(nullPort);
  }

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
  std::unique_ptr<Apple2FamilyBoard> board;
  logic::hardware::VideoApple2 video;
  logic::hardware::Cpu6502 cpu;
  CpuDebugKit kit;
  CycleLength cycleLength{scheduler};
  std::unique_ptr<Z80Card> z80;
  std::unique_ptr<logic::hardware::RamCard128> ramCard;
};

struct Apple2FamilyPartsOwner {
  explicit Apple2FamilyPartsOwner(std::unique_ptr<Apple2FamilyParts> parts)
      : parts_(std::move(parts)) {}
  std::unique_ptr<Apple2FamilyParts> parts_;
};

}  // namespace detail

class Apple2FamilyMachine : public contracts::hardware::Machine,
                            private detail::Apple2FamilyPartsOwner,
                            public DebugKitFace {
 public:
  static constexpr double kMasterClockHz = 14'318'180.0;
  static constexpr std::int64_t kCpuPeriod = 14;
  static constexpr std::int64_t kClocksPerLine = 912;
  static constexpr std::int64_t kClocksPerFrame = kClocksPerLine * 262;
  static constexpr std::int64_t kClocksPerTState = 7;
  static constexpr std::int32_t kAudioRate = 48000;

  ~Apple2FamilyMachine() override;
  Apple2FamilyMachine(const Apple2FamilyMachine&) = delete;
  Apple2FamilyMachine& operator=(const Apple2FamilyMachine&) = delete;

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
  double framesPerSecond() const override {
    return kMasterClockHz / static_cast<double>(kClocksPerFrame);
  }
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

  // MachineDebugger: the shared half; the model lists its spaces and answers for its board.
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
  const logic::hardware::VideoApple2& video() const { return parts_->video; }
  const logic::hardware::Cpu6502& cpu() const { return parts_->cpu; }
  logic::hardware::KeyboardApple2& keyboard() { return parts_->keyboard; }
  Z80Card* z80Card() { return parts_->z80.get(); }
  logic::hardware::RamCard128* ramCard() { return parts_->ramCard.get(); }
  logic::hardware::Disk2& disk() { return parts_->disk; }
  CpuDebugKit& debugKit() { return parts_->kit; }
  logic::hardware::CpuBus16& cpuBus() { return parts_->bus; }

 protected:
  Apple2FamilyMachine(const Apple2FamilyConfig& config, const detail::Apple2BoardMaker& makeBoard,
                      std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
                      contracts::hardware::FloppyActivity* activity,
                      std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
                      std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput,
                      bool z80Card, bool ramCard,
                      std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2);

  Apple2FamilyBoard& familyBoard() { return *parts_->board; }
  const Apple2FamilyBoard& familyBoard() const { return *parts_->board; }
  bool hasRamCard() const { return parts_->ramCard != nullptr; }
  // What every model's debugger half answers alike: the CPU bus, the RAM card's space (listed
  // only with the card, and reached here), the slot-1 printer driver, the I/O page, an address
  // with nothing behind it, and the "board" module's display and language-card switches
  // around the model's own fields.
  static contracts::hardware::MemorySpace cpuSpace();
  void addRamCardSpace(std::vector<contracts::hardware::MemorySpace>& spaces) const;
  static contracts::hardware::AddressTarget printerDriverTarget();
  static contracts::hardware::AddressTarget ioPageTarget(std::uint64_t offset);
  static contracts::hardware::AddressTarget noDeviceTarget();
  static std::vector<contracts::hardware::StateField> switchFields(
      const Apple2Switches& s, std::vector<contracts::hardware::StateField> modelFields);

  // The model's board half of the debugger: the bytes behind a listed storage space other than
  // the RAM card's (read through spaceBytes, written through writableSpaceBytes, after the
  // range check), what answers a CPU address, and the "board" state module.
  virtual std::span<const std::uint8_t> spaceBytes(std::string_view space) = 0;
  virtual std::span<std::uint8_t> writableSpaceBytes(std::string_view space) = 0;
  virtual contracts::hardware::AddressTarget resolveCpu(std::uint16_t address) const = 0;
  virtual std::vector<contracts::hardware::StateField> boardState() const = 0;

 private:
  void runInstruction();
  bool z80Active() const { return parts_->z80 != nullptr && parts_->z80->active(); }

  std::string portMessage_;
  bool powered_ = false;
};

}  // namespace velbra::bootstrap
