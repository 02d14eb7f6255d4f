#pragma once
// The classic FC: the 2A03 (CPU with decimal mode off, sound unit, sprite DMA, controller
// logic), the 2C02, 2 KB of work RAM, 2 KB of nametable RAM, the cartridge slot, two joypads,
// the Family BASIC keyboard, the tape port and whatever devices a cartridge declares.
//
// The chips, RAMs, slot, joypads, their wiring, save order and debugger spaces are the FC
// board's (bootstrap/fc_board); the machine adds the keyboard, the tape port, the declared
// devices, the Dendy timing and the saved state's header.
//
// Layout: fc_machine.cpp (wiring, power, running, input, declared devices, debugger face),
// fc_machine_state.cpp (saved states).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/fc_board/fc_board.hpp"
#include "bootstrap/fc_machine/standard_floppy_bay.hpp"
#include "bootstrap/hardware/keyboard_lines.hpp"
#include "bootstrap/hardware/queued_keys.hpp"
#include "bootstrap/hardware/tape_port.hpp"
#include "bootstrap/machine_debug/cpu_debug_kit.hpp"
#include "bootstrap/machine_debug/debug_kit_face.hpp"
#include "contracts/hardware/cartridge_device.hpp"
#include "contracts/hardware/cartridge_hardware.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "contracts/hardware/state_section.hpp"
#include "logic/hardware/keyboards/fc/keyboard_fc.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace velbra::bootstrap {

namespace detail {
// Holds the board ahead of the debugger face, which keeps a reference to the board's kit.
struct FcBoardOwner {
  explicit FcBoardOwner(FcBoardConfig config) : board_(std::move(config)) {}
  FcBoard board_;
};
}  // namespace detail

class FcMachine final : public contracts::hardware::Machine,
                        private detail::FcBoardOwner,
                        public DebugKitFace {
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
  contracts::hardware::Scheduler* scheduler() override { return &board_.scheduler(); }
  std::int64_t masterClocksPerCpuCycle() const override { return kCpuPeriod; }
  contracts::hardware::CartridgeDevice* findDevice(std::string_view name) override;

  // Machine
  void powerOn() override;
  void powerOff() override;
  void reset() override;
  bool isPowered() const override { return powered_; }
  void runMasterCycles(std::int64_t n) override;
  void runFrame() override;
  FramePart runFramePart(std::uint32_t part, std::uint32_t parts) override;
  contracts::hardware::PpuFrame frame() const override { return board_.ppu().frame(); }
  double framesPerSecond() const override;
  void collectAudio(std::vector<float>& samples) override;
  void sendInput(const contracts::hardware::InputEvent* event) override;
  bool capturesKeyboard() const override { return familyKeyboard_ || declaresKeyboard_; }
  bool capturesMouse() const override { return declaresMouse_; }
  contracts::hardware::CpuRegisters cpuRegisters() const override {
    return board_.cpu().registers();
  }
  contracts::hardware::MasterClock& clock() override { return board_.scheduler(); }
  contracts::hardware::CartridgeSlot& cartridgeSlot() override { return board_.slot(); }
  contracts::hardware::IrqOutput& irqOutput() override { return board_.cartridgeIrq(); }
  contracts::hardware::MachineDebugger* debugger() override { return this; }
  contracts::hardware::PrinterControl* printer() override { return printer_.get(); }
  std::vector<contracts::hardware::PadOccupant> padOccupants() const override {
    return board_.chip().inputPort().padOccupants();
  }
  contracts::hardware::TapeControl* tapeDeck() override { return tapeDeck_.get(); }
  void setFamilyKeyboard(bool attached) override;
  void createCartridgeDevices(const contracts::hardware::CartridgeHardware& declaration) override;
  std::vector<std::uint8_t> saveState() override;
  // The same state written over out, whose capacity is kept (for callers that save often).
  void saveState(std::vector<std::uint8_t>& out);
  // All or nothing: a refused state leaves the machine as it was.
  void loadState(std::span<const std::uint8_t> bytes) override;

  // MachineDebugger (the debug kit's operations come from DebugKitFace)
  std::vector<contracts::hardware::MemorySpace> listSpaces() const override {
    return board_.listSpaces();
  }
  void readMemory(std::string_view space, std::uint32_t address,
                  std::span<std::uint8_t> out) override {
    board_.readMemory(space, address, out);
  }
  void writeMemory(std::string_view space, std::uint32_t address,
                   std::span<const std::uint8_t> bytes) override {
    board_.writeMemory(space, address, bytes);
  }
  contracts::hardware::AddressTarget resolve(std::string_view space,
                                             std::uint32_t address) override {
    return board_.resolve(space, address);
  }
  std::vector<std::string> stateModules() const override { return {"cpu", "ppu"}; }
  std::vector<contracts::hardware::StateField> getState(std::string_view module) override;
  void setState(std::string_view module,
                const std::vector<contracts::hardware::StateField>& fields) override;
  std::vector<std::uint8_t> palette() const override { return board_.palette(); }

  // Read-only views for tools and tests.
  const logic::hardware::Ppu2c02& ppu() const { return board_.ppu(); }
  const logic::hardware::Apu2a03& apu() const { return board_.chip().apu(); }
  const logic::hardware::Cpu6502& cpu() const { return board_.cpu(); }
  // For measurements: the CPU steps through repeated idle loops instead of passing over them.
  void setLoopSkip(bool on) { board_.cpu().setLoopSkip(on); }
  // See FcBoard::setClockAlignment: for the next power-on.
  void setClockAlignment(std::uint32_t alignment) { board_.setClockAlignment(alignment); }
  const logic::hardware::KeyboardFc& familyKeyboard() const { return keyboard_; }
  double masterClockHz() const { return masterClockHz_; }
  std::int32_t linesPerFrame() const { return linesPerFrame_; }
  CpuDebugKit& debugKit() { return board_.debugKit(); }
  // The CPU's bus itself, for tools that must reach it as the CPU does (no muting).
  logic::hardware::CpuBus16& cpuBus() { return board_.cpuBus(); }

 private:
  contracts::hardware::StepResult step(contracts::hardware::StepUnit unit, std::uint64_t count,
                                       bool stopAtBreakpoints) override;

  static FcBoardConfig boardConfig();
  void rebuildInputPort();
  // Loading a state re-attaches the deck after the timeline is replaced.
  void attachTape();
  void detachTape();
  void resetDevices(bool hard);
  // The header, then the board's sections (cartridgeBytes as FcBoard::saveState has it).
  void writeState(std::vector<std::uint8_t>& out, std::size_t* cartridgeBytes = nullptr);
  void applyState(contracts::hardware::StateReader& in, const std::size_t* skipCartridge = nullptr,
                  bool* cartridgeLoaded = nullptr);

  // "KBFC": the Family BASIC keyboard's section.
  class KeyboardSection final : public contracts::hardware::StateSection {
   public:
    explicit KeyboardSection(logic::hardware::KeyboardFc& keyboard) : keyboard_(&keyboard) {}
    void saveState(contracts::hardware::StateBytes& out) const override;
    void loadState(contracts::hardware::StateReader& in) override;

   private:
    logic::hardware::KeyboardFc* keyboard_;
  };

  std::shared_ptr<logic::hardware::TapeDeck> tapeDeck_;
  logic::hardware::KeyboardFc keyboard_;
  hardware::TapePort tapePort_;
  hardware::KeyboardLines<logic::hardware::KeyboardFc> keyboardLines_{keyboard_};
  hardware::QueuedKeys<logic::hardware::KeyboardFc> keys_{keyboard_};
  // Saved after the joypads, in this order.
  KeyboardSection keyboardSection_{keyboard_};
  contracts::hardware::StateSectionOf<hardware::TapePort> tapePortSection_{tapePort_};

  bool powered_ = false;
  // A state is some hundred KB: each write reserves what the last one grew to, and a load
  // keeps its way back in one buffer that stays allocated.
  std::size_t stateCapacity_ = 16 * 1024;
  std::vector<std::uint8_t> rollback_;
  double masterClockHz_ = kNtscMasterClockHz;
  std::int32_t linesPerFrame_ = 262;
  bool oddFrameSkip_ = true;

  std::unique_ptr<StandardFloppyBay> floppyBay_;
  std::shared_ptr<const contracts::hardware::HardwareCatalog> catalog_;
  std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput_;
  std::unique_ptr<logic::hardware::PrinterEscp> printer_;
  contracts::hardware::NullParallelPort nullParallelPort_;
  bool familyKeyboard_ = false;
  bool partRun_ = false;  // the frame in progress has had a part: its keyboard step is done
  bool declaresKeyboard_ = false;
  bool declaresMouse_ = false;
  std::vector<std::unique_ptr<contracts::hardware::PortDevice>> portDevices_;
  std::vector<std::unique_ptr<contracts::hardware::CartridgeDevice>> busDevices_;
  std::vector<std::pair<std::string, contracts::hardware::CartridgeDevice*>> namedDevices_;
};

}  // namespace velbra::bootstrap
