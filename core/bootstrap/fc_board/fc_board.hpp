#pragma once
// The FC board that every FC-family machine is built on: master clock, the IRQ, NMI and RDY
// lines, both buses, the 2A03 (6502 core and its own parts), the 2C02, 2 KB of work RAM, 2 KB
// of nametable RAM, the cartridge slot, the joypads and the CPU debug kit, wired as the FC
// wires them; with its save order and the six debugger spaces.
//
// A machine adds its own board devices by leaving ranges unmounted (see FcBoardConfig) and
// mounting on cpuBus()/ppuBus(), and adds save sections with addStateSection.
//
// Layout: fc_board.cpp (wiring, power, running), fc_board_state.cpp (save order),
// fc_board_debugger.cpp (the debugger spaces and the picture unit's state module).
//
// Fast paths, each with its reference and the tests that prove them equal:
//   - The picture unit lags the CPU between register and cartridge accesses (runFrameLagging,
//     pictureMayLag); reference: following each instruction (runFrame's free run). Proof: the
//     fc_golden tables, board_carts.
//   - Within a lagging run the counter's rise forecast stands while its inputs do
//     (counterLagLimitAgain, LagForecast); reference: counterLagLimit after every instruction
//     that reached outside the core. Proof: the fc_golden tables (MMC3 programs among them),
//     board_carts' IRQ timing cartridges.
//   - The lagging run's hook lets quiet accesses pass (RunHook::quietReadsPass): a steady $2002
//     or a $4015 within the sound unit's horizon, a sample register written again with what it
//     holds, moves neither the frame count nor what the forecast is worked out from; reference:
//     the hook after every device access. Proof:
//     CpuCoreRunUntil.QuietReadsPassTheHookAndRunAsTheLoudOnes, the fc_golden tables,
//     board_carts.
//   - A frame run in parts, its sound taken after each (runFramePart); reference: the frame run
//     whole by runFrame. Proof: FcMachine.AFrameRunInPartsIsTheFrameRunWhole (fc_machine).

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "bootstrap/machine_debug/cpu_debug_kit.hpp"
#include "contracts/hardware/debug_records.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/state_field.hpp"
#include "contracts/hardware/state_section.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/kernel/joypad.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/memory_blocks.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/kernel/standard_cartridge_slot.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"
#include "logic/hardware/rp2a03/rp2a03.hpp"

namespace velbra::bootstrap {

struct FcBoardConfig {
  logic::hardware::Rp2a03Config chip;  // master clocks per CPU cycle, sound clock, ports
  std::int64_t dotPeriod = 4;          // master clocks per picture dot
  std::int64_t dotPhase = 1;
  logic::hardware::PpuOptions picture;
  std::uint32_t joypads = 2;  // plugged into sockets 0 and up (1 or 2)
  // Left unmounted by machines whose own board answers there: CPU $2000-$3FFF, and CPU
  // $4020-$FFFF with PPU $0000-$3EFF.
  bool mountPictureRegisters = true;
  bool mountCartridgeSlot = true;
};

class FcBoard {
 public:
  // Throws "hardware.invalidArgument" as the chips do for bad periods or timings, and for a
  // joypad count outside 1-2.
  explicit FcBoard(FcBoardConfig config);
  ~FcBoard();
  FcBoard(const FcBoard&) = delete;
  FcBoard& operator=(const FcBoard&) = delete;

  // Power-on state of RAMs and chips (the machine resets the scheduler first), and the soft
  // reset. Both end with the CPU's reset sequence.
  void powerOn();
  void reset();
  // The CPU divides the master clock by 12 and the picture unit by 4, each with its own
  // divider, so a power-up leaves the CPU's cycle in one of four places against the dots
  // (blargg's power-up trials, linked from the NESdev wiki's "PPU frame timing"; numbered as
  // there, 3 the one seen most often). Alignment k starts the picture unit k - 3 master clocks
  // later than alignment 3, the board's own phase; it takes effect at the next power-on.
  // Throws "hardware.invalidArgument" outside 1-4.
  static constexpr std::uint32_t kAlignments = 4;
  static constexpr std::uint32_t kUsualAlignment = 3;
  void setClockAlignment(std::uint32_t alignment);
  std::uint32_t clockAlignment() const { return alignment_; }
  // The same, with a machine's own board reset run just before the CPU's reset sequence
  // (which fetches the reset vector through that board).
  void powerOn(const std::function<void()>& beforeCpuReset);
  void reset(const std::function<void()>& beforeCpuReset);

  // One whole instruction, the picture unit following it (mapper circuits watch its fetches).
  void runInstruction() {
    riseWatch_.arm();
    cpu_.step();
    ppu_.catchUp(scheduler_.now());
  }
  // Whole CPU cycles covering n master clocks, then the picture and sound units caught up.
  void runMasterCycles(std::int64_t n);
  // Until the picture unit finishes a frame or the debugger stops the CPU.
  void runFrame();
  // The frame in progress on to `part` / `parts` of its length by runFrame's free runs (see
  // Machine::runFramePart); kWhole while the debugger's checks are armed.
  contracts::hardware::Machine::FramePart runFramePart(std::uint32_t part, std::uint32_t parts);
  contracts::hardware::StepResult step(contracts::hardware::StepUnit unit, std::uint64_t count,
                                       bool stopAtBreakpoints);
  void catchUpSound() { chip_.apu().catchUp(scheduler_.now()); }

  // Saved state, after the machine's header: clock, lines, buses, RAMs, the 2A03 with the
  // picture unit, the joypads, the added sections, the slot with its cartridge, the CPU.
  // Sections are saved in the order they were added, after the joypads and before the slot.
  void addStateSection(contracts::hardware::StateSection& section);
  // cartridgeBytes, when given, receives the length of the cartridge's own section.
  void saveState(contracts::hardware::StateBytes& out, std::size_t* cartridgeBytes = nullptr) const;
  // With skipCartridge the cartridge's section (that many bytes) is passed over;
  // cartridgeLoaded is set once the cartridge took its section. Leaves the rest to the caller.
  void loadState(contracts::hardware::StateReader& in, const std::size_t* skipCartridge = nullptr,
                 bool* cartridgeLoaded = nullptr);

  // Debugger: "cpu", "ppu", "board.ram", "board.nametable", "chip.oam", "chip.palette".
  std::vector<contracts::hardware::MemorySpace> listSpaces() const;
  void readMemory(std::string_view space, std::uint32_t address, std::span<std::uint8_t> out);
  void writeMemory(std::string_view space, std::uint32_t address,
                   std::span<const std::uint8_t> bytes);
  contracts::hardware::AddressTarget resolve(std::string_view space, std::uint32_t address);
  // The "ppu" state module.
  std::vector<contracts::hardware::StateField> pictureState() const;
  std::vector<std::uint8_t> palette() const;

  logic::hardware::MasterScheduler& scheduler() { return scheduler_; }
  const logic::hardware::MasterScheduler& scheduler() const { return scheduler_; }
  logic::hardware::IrqWire& irqLine() { return irq_; }
  logic::hardware::IrqWire& nmiLine() { return nmi_; }
  logic::hardware::RdyWire& rdyLine() { return rdy_; }
  logic::hardware::LineIrqOutput& cartridgeIrq() { return cartridgeIrq_; }
  logic::hardware::CpuBus16& cpuBus() { return cpuBus_; }
  logic::hardware::PpuBus14& ppuBus() { return ppuBus_; }
  logic::hardware::RamBlock& workRam() { return workRam_; }
  logic::hardware::NametableRam& nametables() { return nametables_; }
  logic::hardware::StandardCartridgeSlot& slot() { return slot_; }
  logic::hardware::Rp2a03& chip() { return chip_; }
  const logic::hardware::Rp2a03& chip() const { return chip_; }
  logic::hardware::Ppu2c02& ppu() { return ppu_; }
  const logic::hardware::Ppu2c02& ppu() const { return ppu_; }
  logic::hardware::Cpu6502& cpu() { return cpu_; }
  const logic::hardware::Cpu6502& cpu() const { return cpu_; }
  // Throws "hardware.portNotFound" past the plugged joypads.
  logic::hardware::Joypad& joypad(std::uint32_t index);
  std::uint32_t joypadCount() const { return joypadCount_; }
  CpuDebugKit& debugKit() { return kit_; }
  std::int64_t cpuPeriod() const { return cpuPeriod_; }

 private:
  // The cartridge's CPU side as the bus sees it. Where the picture unit may lag the CPU, it is
  // first brought to the start of the instruction that touches the cartridge, which is where
  // it stands when it follows the CPU instruction by instruction: the cartridge may remap
  // what it fetches. A write the cartridge says cannot reach the picture leaves it behind.
  class CartridgeGate final : public contracts::hardware::BusDevice {
   public:
    explicit CartridgeGate(FcBoard& board) : board_(board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    FcBoard& board_;
  };

  // With a cartridge that counts A12 rises, the rise that may change its IRQ line is an event:
  // the picture unit is brought to it inside the instruction, so the CPU samples the line from
  // that cycle on, as on the console, rather than from the instruction's end. Derived from the
  // state (never saved): every run re-arms it.
  class IrqRiseWatch final : public contracts::hardware::EventListener {
   public:
    explicit IrqRiseWatch(FcBoard& board) : board_(board) {}
    // Places the event on the forecast rise, or drops it when none may change the line.
    void arm();
    // The same with the forecast made (kNoRise for none).
    void place(contracts::hardware::MasterTime at) {
      if (id_ == 0 ? at == logic::hardware::Ppu2c02::kNoRise : at == at_) return;
      replace(at);
    }
    // After the scheduler was reset or restored: the event id may name another's event.
    void forget() { id_ = 0; }
    void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

   private:
    static constexpr std::int32_t kTag = 0x41313252;  // "A12R"
    void replace(contracts::hardware::MasterTime at);
    void drop();
    FcBoard& board_;
    contracts::hardware::EventId id_ = 0;
    contracts::hardware::MasterTime at_ = 0;
  };

  // The picture unit need not follow each instruction when nothing sees it between register
  // accesses: the board's own cartridge wiring, no probe on the PPU bus, and a cartridge that
  // does not watch the PPU's addresses, acts on a few of them only by its pattern banks, or
  // counts only A12 rises, which the picture unit forecasts (on the free run: the debugger's
  // checks look at every instruction).
  bool pictureMayLag() const {
    if (!standardWiring_ || ppuBus_.probe() != nullptr) return false;
    return !slot_.watchesPpuAddresses() || slot_.watchedPpuAddresses() != nullptr ||
           (slot_.a12Circuit() != nullptr && freeRunAllowed());
  }
  void runFrameLagging();
  // How far the CPU may run ahead of a lagging picture unit: to the end of the frame, and to
  // the A12 rise that may change the cartridge's IRQ, where the unit must be caught up at the
  // end of the instruction as if it followed each one.
  contracts::hardware::MasterTime lagLimit() {
    return slot_.a12Circuit() == nullptr ? ppu_.frameEndTime() : counterLagLimit();
  }
  contracts::hardware::MasterTime counterLagLimit();
  // The same between the instructions of one lagging run (watchFrameEnd): the rise found last
  // stands while nothing it was worked out from has moved (see LagForecast).
  contracts::hardware::MasterTime counterLagLimitAgain();
  // The forecast time of the first A12 rise the CPU may not run past (kNoRise for none); a
  // circuit that wants the coming rises' times is handed them here.
  contracts::hardware::MasterTime counterStopTime(contracts::hardware::MapperCircuit& circuit,
                                                  const contracts::hardware::A12Filter& filter);
  // No debugger check and no stop predicate: the CPU may run the frame on its own.
  bool freeRunAllowed() const { return !kit_.runChecksNeeded() && !cpu_.hasStopPredicate(); }
  // The CPU's hooks for runFrame: the picture unit following each instruction, and the
  // lagging run's look at the frame count and end time.
  static bool followPicture(void* context);
  static bool watchFrameEnd(void* context);
  // Before the cartridge may change what the picture unit fetches: a lagging unit is brought
  // to the start of the running instruction.
  void catchUpLaggingPicture() {
    ++cartridgeTouches_;
    if (lagging_) ppu_.catchUp(cpu_.instructionStart());
  }
  // The same before a CPU write to the cartridge, unless the write changes nothing the unit
  // sees between where it stands and the instruction's start: a counter write only matters
  // when a counted rise falls in there.
  void catchUpBeforeCartridgeWrite(std::uint16_t address, std::uint8_t value);

  std::int64_t cpuPeriod_;
  std::int64_t dotPeriod_;
  std::int64_t dotPhase_;
  std::uint32_t alignment_ = kUsualAlignment;
  std::uint32_t joypadCount_;
  // Construction order fixes the line sources saved states refer to: the cartridge's IRQ
  // source 0, then the sound unit's, then the DMA's RDY source.
  logic::hardware::MasterScheduler scheduler_;
  logic::hardware::IrqWire irq_;
  logic::hardware::IrqWire nmi_;
  logic::hardware::RdyWire rdy_;
  logic::hardware::LineIrqOutput cartridgeIrq_;
  logic::hardware::CpuBus16 cpuBus_;
  logic::hardware::PpuBus14 ppuBus_;
  logic::hardware::RamBlock workRam_{2048};
  logic::hardware::MirroredRam workRamMirror_{workRam_};
  // The work RAM's pages as the CPU bus reads and writes them straight, mirrors included.
  std::array<std::uint8_t*, 256> workRamPages_{};
  logic::hardware::StandardCartridgeSlot slot_;
  logic::hardware::NametableRam nametables_{slot_};
  logic::hardware::Rp2a03 chip_;
  logic::hardware::Ppu2c02 ppu_;
  // Saved inside the 2A03's section, between the sound unit and the DMA.
  contracts::hardware::StateSectionOf<logic::hardware::Ppu2c02> pictureSection_{ppu_};
  std::array<logic::hardware::Joypad, 2> joypads_{};
  logic::hardware::Cpu6502 cpu_;
  CpuDebugKit kit_;
  std::vector<contracts::hardware::StateSection*> addedSections_;
  CartridgeGate cartridgeGate_{*this};
  IrqRiseWatch riseWatch_{*this};
  bool standardWiring_ = false;
  std::uint64_t frameStart_ = 0;  // the frame count runFrame started from
  // Where a frame's part ends (runFramePart); the free runs stop there as at the frame's end.
  contracts::hardware::MasterTime partLimit_ =
      std::numeric_limits<contracts::hardware::MasterTime>::max();
  bool lagging_ = false;
  // What counterLagLimit last found for a circuit that counts rises alone (no rise times):
  // the rise's forecast depends only on the picture unit's A12 epoch and frame, the filter's
  // count and the circuit's state, which moves only by the cartridge's own accesses and
  // changes (counted in cartridgeTouches_). An early forecast is asked again once the clock
  // reaches it. Derived, never saved: each lagging run starts it afresh.
  struct LagForecast {
    const contracts::hardware::A12Filter* filter = nullptr;  // null: nothing held
    std::uint64_t epoch = 0;
    std::uint64_t frame = 0;
    std::uint32_t rises = 0;
    std::uint64_t touches = 0;
    contracts::hardware::MasterTime rise = 0;
  } lagForecast_;
  std::uint64_t cartridgeTouches_ = 0;
};

}  // namespace velbra::bootstrap
