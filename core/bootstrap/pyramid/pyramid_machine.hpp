#pragma once
// The Pyramid learning machines: "pec9588" (PEC-9588, with a 5.25-inch Disk II-style floppy
// interface and a printer-ready line) and "pec586" (PEC-586 / PEC-686F, started from the boot
// image). The FC board at the FC clock with the Pyramid board in the cartridge's place, the
// Pyramid keyboard on the input port, two joypads, the tape deck and an optional ESC/P printer.
// No saved states.
//
// Layout: pyramid_machine.cpp (wiring, power, running, input), pyramid_machine_debugger.cpp
// (the debugger's spaces and state modules).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bootstrap/fc_family/board_machine.hpp"
#include "bootstrap/hardware/keyboard_lines.hpp"
#include "bootstrap/hardware/queued_keys.hpp"
#include "bootstrap/pyramid/pyramid_board.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "logic/hardware/keyboards/pyramid/keyboard_pyramid.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/storage/disk2/disk2.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace velbra::bootstrap {

class PyramidMachine final : public fc_family::BoardMachine {
 public:
  static constexpr double kMasterClockHz = 21'477'272.0;
  static constexpr std::int64_t kCpuPeriod = 12;

  // Empty media pointers are replaced by the machine's own. Throws the board's ROM size error.
  PyramidMachine(PyramidBoard::Model model, std::vector<std::uint8_t> rom,
                 std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
                 std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput,
                 contracts::hardware::FloppyActivity* activity,
                 std::shared_ptr<logic::hardware::StandardFloppyDrive> floppyDrive);
  ~PyramidMachine() override;
  PyramidMachine(const PyramidMachine&) = delete;
  PyramidMachine& operator=(const PyramidMachine&) = delete;

  // Machine
  void powerOn() override;
  void powerOff() override;
  void reset() override;
  double framesPerSecond() const override { return kMasterClockHz / (4 * (262 * 341 - 0.5)); }
  void collectAudio(std::vector<float>& samples) override;
  void sendInput(const contracts::hardware::InputEvent* event) override;
  std::int32_t floppyDriveCount() const override { return hasDiskController_ ? 1 : 0; }
  contracts::hardware::FloppyDrive* floppyDrive(std::int32_t index) override {
    return hasDiskController_ && index == 0 ? drive_.get() : nullptr;
  }
  contracts::hardware::PrinterControl* printer() override { return printer_.get(); }
  contracts::hardware::TapeControl* tapeDeck() override { return tapeDeck_.get(); }

  // MachineDebugger (the spaces and state modules come from BoardMachine)
  contracts::hardware::AddressTarget resolve(std::string_view space,
                                             std::uint32_t address) override;

  // Views for tools and tests.
  PyramidBoard& pyramidBoard() { return pyramid_; }
  logic::hardware::Disk2& disk() { return disk_; }
  const logic::hardware::KeyboardPyramid& keyboard() const { return keyboard_; }

 private:
  void beforeFrame() override { keys_.atFrame(); }
  // $4017 bit 2 on the PEC-9588: a printer with a model is attached.
  class PrinterReadyLine final : public contracts::hardware::InputPortDevice {
   public:
    explicit PrinterReadyLine(const PyramidBoard& board) : board_(board) {}
    void writeLines(std::uint16_t, std::uint8_t) override {}
    contracts::hardware::BusValue readLines(std::uint16_t address) override;
    std::optional<contracts::hardware::PadOccupancy> padOccupancy() const override {
      return std::nullopt;
    }

   private:
    const PyramidBoard& board_;
  };

  static FcBoardConfig boardConfig();
  std::vector<contracts::hardware::StateField> boardState() override;

  bool hasDiskController_;
  std::shared_ptr<logic::hardware::TapeDeck> tapeDeck_;
  std::shared_ptr<logic::hardware::StandardFloppyDrive> drive_;
  logic::hardware::Disk2 disk_;
  logic::hardware::KeyboardPyramid keyboard_;
  hardware::KeyboardLines<logic::hardware::KeyboardPyramid> keyboardLines_{keyboard_};
  hardware::QueuedKeys<logic::hardware::KeyboardPyramid> keys_{keyboard_};
  std::unique_ptr<logic::hardware::PrinterEscp> printer_;
  PyramidBoard pyramid_;
  PrinterReadyLine printerReady_{pyramid_};
};

}  // namespace velbra::bootstrap
