#pragma once
// The BBK floppy learning machines ("bbg1", "bbg98"): the FC board at the PAL-rate clock of
// 26,601,712 Hz (CPU 15 clocks, dot 5, 312 lines) with the BBK board in the cartridge's place,
// the BBK keyboard and mouse on the input port, one joypad, a floppy drive on a uPD765, the
// tape deck, the LPC speech chip and an optional ESC/P printer. No saved states.
//
// Layout: bbg_machine.cpp (wiring, power, running, input), bbg_machine_debugger.cpp (the
// debugger's spaces and state modules).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bootstrap/bbk/bbg_board.hpp"
#include "bootstrap/fc_family/board_machine.hpp"
#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/hardware/keyboard_lines.hpp"
#include "bootstrap/hardware/queued_keys.hpp"
#include "bootstrap/hardware/speech_unit.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "logic/hardware/keyboards/subor/keyboard_subor.hpp"
#include "logic/hardware/mapper_chips/mmc3.hpp"
#include "logic/hardware/mice/bbg_mouse.hpp"
#include "logic/hardware/mice/mouse_accumulator.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

namespace velbra::bootstrap {

class BbgMachine final : public fc_family::BoardMachine {
 public:
  static constexpr double kMasterClockHz = 26'601'712.0;
  static constexpr std::int64_t kCpuPeriod = 15;
  static constexpr std::int64_t kDotPeriod = 5;
  static constexpr std::int64_t kLineLength = 1705;

  // Every argument but the variant and the BIOS may be empty. Throws the board's size errors.
  BbgMachine(const BbgVariant& variant, std::vector<std::uint8_t> bios,
             std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput,
             contracts::hardware::FloppyActivity* activity,
             std::shared_ptr<logic::hardware::StandardFloppyDrive> floppyDrive,
             std::shared_ptr<logic::hardware::TapeDeck> tapeDeck);
  ~BbgMachine() override;
  BbgMachine(const BbgMachine&) = delete;
  BbgMachine& operator=(const BbgMachine&) = delete;

  // Machine
  void powerOn() override;
  void powerOff() override;
  void reset() override;
  double framesPerSecond() const override { return kMasterClockHz / (312.0 * kLineLength); }
  void collectAudio(std::vector<float>& samples) override;
  void sendInput(const contracts::hardware::InputEvent* event) override;
  bool capturesMouse() const override { return true; }
  std::int32_t floppyDriveCount() const override { return 1; }
  contracts::hardware::FloppyDrive* floppyDrive(std::int32_t index) override {
    return index == 0 ? drive_.get() : nullptr;
  }
  contracts::hardware::PrinterControl* printer() override { return printer_.get(); }
  contracts::hardware::TapeControl* tapeDeck() override { return tapeDeck_.get(); }

  // MachineDebugger (the spaces and state modules come from BoardMachine)
  contracts::hardware::AddressTarget resolve(std::string_view space,
                                             std::uint32_t address) override;

  // Host mouse buttons (1 left, 2 right, 4 middle) as the BBK mouse carries them: left in
  // bit 2, right in bit 0, middle in bit 1.
  static constexpr std::uint8_t mouseButtons(std::uint8_t host) {
    return static_cast<std::uint8_t>(((host & 1) << 2) | ((host & 2) >> 1) | ((host & 4) >> 1));
  }

  // Views for tools and tests.
  BbgBoard& bbgBoard() { return bbg_; }
  logic::hardware::FdcUpd765& fdc() { return fdc_; }
  const logic::hardware::KeyboardSubor& keyboard() const { return keyboard_; }
  const logic::hardware::BbgMouse& mouse() const { return mouse_; }
  bool irqAsserted() { return board_.irqLine().asserted(); }

 private:
  void beforeFrame() override { keys_.atFrame(); }
  // The mouse on the input port: $4016 writes drive its lines, $4016 reads clock it, $4017
  // bit 0 is its data.
  class MouseLines final : public contracts::hardware::InputPortDevice {
   public:
    explicit MouseLines(logic::hardware::BbgMouse& mouse) : mouse_(mouse) {}
    void writeLines(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue readLines(std::uint16_t address) override;
    std::optional<contracts::hardware::PadOccupancy> padOccupancy() const override {
      return std::nullopt;
    }

   private:
    logic::hardware::BbgMouse& mouse_;
  };

  static FcBoardConfig boardConfig();
  contracts::hardware::ParallelPort& parallelPort();
  std::vector<contracts::hardware::StateField> boardState() override;

  logic::hardware::KeyboardSubor keyboard_{logic::hardware::KeyboardSubor::kBbg};
  logic::hardware::BbgMouse mouse_;
  hardware::KeyboardLines<logic::hardware::KeyboardSubor> keyboardLines_{keyboard_};
  hardware::QueuedKeys<logic::hardware::KeyboardSubor> keys_{keyboard_};
  MouseLines mouseLines_{mouse_};
  fc_family::IgnoredInterrupts ignoredInterrupts_;
  std::shared_ptr<logic::hardware::StandardFloppyDrive> drive_;
  std::shared_ptr<logic::hardware::TapeDeck> tapeDeck_;
  logic::hardware::FdcUpd765 fdc_;
  hardware::SpeechUnit speech_;
  contracts::hardware::NullParallelPort nullPort_;
  std::unique_ptr<logic::hardware::PrinterEscp> printer_;
  logic::hardware::mapper_chips::Mmc3 mmc3_;
  BbgBoard bbg_;
  logic::hardware::MouseAccumulator accumulator_;
};

}  // namespace velbra::bootstrap
