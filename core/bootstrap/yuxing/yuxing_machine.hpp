#pragma once
// The Yuxing learning computers ("yuxingc", "yuxingd", "yuxing98", "yuxingf", assembled alike;
// the ROM decides the memory model): a Famicom-compatible console on PAL-style timing whose
// cartridge space is the Yuxing board (ROM, program and character RAM, MMC3, bitmap text,
// floppy controller, speech chip, keyboard matrix), with a serial mouse, the cassette and a
// serial printer interface on the $4016/$4017 port.
//
// The chips, RAMs, joypads and debug kit are the FC board's.
//
// Layout: yuxing_board.* (the board), yuxing_machine.cpp (wiring, power, running, input,
// the printer port and the debugger face).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bootstrap/fc_board/fc_board.hpp"
#include "bootstrap/fc_family/board_machine.hpp"
#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/hardware/queued_keys.hpp"
#include "bootstrap/hardware/speech_unit.hpp"
#include "bootstrap/hardware/tape_port.hpp"
#include "bootstrap/yuxing/yuxing_board.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/input_port_device.hpp"
#include "contracts/hardware/interrupt_sink.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "logic/hardware/keyboards/yuxing/yuxing_keyboard.hpp"
#include "logic/hardware/mapper_chips/mmc3.hpp"
#include "logic/hardware/mice/mouse_accumulator.hpp"
#include "logic/hardware/mice/shift_mice.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

namespace velbra::bootstrap {

// The serial printer interface on $4016: bits clocked in MSB first on bit 0 with rising edges
// of bit 1, the byte sent when bit 2 falls; writing 6 and reading bit 1 polls readiness.
class YuxingPrinterPort final : public contracts::hardware::InputPortDevice {
 public:
  explicit YuxingPrinterPort(contracts::hardware::ParallelPort* port) : port_(port) {}
  void writeLines(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue readLines(std::uint16_t address) override;
  std::optional<contracts::hardware::PadOccupancy> padOccupancy() const override {
    return std::nullopt;
  }
  void reset() { last_ = shift_ = 0; }
  std::uint8_t shift() const { return shift_; }

 private:
  contracts::hardware::ParallelPort* port_;
  std::uint8_t last_ = 0;
  std::uint8_t shift_ = 0;
};

class YuxingMachine final : public fc_family::BoardMachine {
 public:
  static constexpr double kMasterClockHz = 26'601'712.0;
  static constexpr std::int64_t kCpuPeriod = 15;
  static constexpr double kFramesPerSecond = 50.00697796826829;

  // Fails as YuxingBoard does for a ROM of the wrong size. Every pointer may be null.
  YuxingMachine(std::vector<std::uint8_t> rom, std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
                contracts::hardware::FloppyActivity* activity,
                std::shared_ptr<logic::hardware::StandardFloppyDrive> drive,
                std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput);
  ~YuxingMachine() override;
  YuxingMachine(const YuxingMachine&) = delete;
  YuxingMachine& operator=(const YuxingMachine&) = delete;

  // Machine
  void powerOn() override;
  void powerOff() override;
  void reset() override;
  void runFrame() override;
  double framesPerSecond() const override { return kFramesPerSecond; }
  void collectAudio(std::vector<float>& samples) override;
  void sendInput(const contracts::hardware::InputEvent* event) override;
  bool capturesKeyboard() const override { return true; }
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

  // Read-only views for tools and tests.
  YuxingBoard& yuxingBoard() { return yuxingBoard_; }
  logic::hardware::YuxingKeyboard& keyboard() { return keyboard_; }
  const YuxingPrinterPort& printerPort() const { return printerPort_; }

 private:
  // The mouse on $4016/$4017 bit 0; it never hides a controller port.
  class MouseLines final : public contracts::hardware::InputPortDevice {
   public:
    explicit MouseLines(logic::hardware::YuxingMouse& mouse) : mouse_(&mouse) {}
    void writeLines(std::uint16_t address, std::uint8_t value) override {
      if (address == 0x4016) mouse_->writeLines(value);
    }
    contracts::hardware::BusValue readLines(std::uint16_t) override {
      return {static_cast<std::uint8_t>(mouse_->readLine() ? 1 : 0), 0x01};
    }
    std::optional<contracts::hardware::PadOccupancy> padOccupancy() const override {
      return std::nullopt;
    }

   private:
    logic::hardware::YuxingMouse* mouse_;
  };

  FcBoardConfig boardConfig();
  std::vector<contracts::hardware::StateField> boardState() override;

  std::shared_ptr<logic::hardware::TapeDeck> tapeDeck_;
  std::unique_ptr<logic::hardware::PrinterEscp> printer_;
  YuxingPrinterPort printerPort_;
  logic::hardware::YuxingKeyboard keyboard_;
  hardware::QueuedKeys<logic::hardware::YuxingKeyboard> keys_{keyboard_};
  logic::hardware::YuxingMouse mouse_;
  logic::hardware::MouseAccumulator mouseAccumulator_;
  MouseLines mouseLines_{mouse_};
  hardware::TapePort tapePort_;
  fc_family::IgnoredInterrupts ignoredInterrupts_;  // the controller's interrupt is not wired
  std::shared_ptr<logic::hardware::StandardFloppyDrive> drive_;
  std::unique_ptr<logic::hardware::FdcUpd765> fdc_;
  hardware::SpeechUnit speech_;
  logic::hardware::mapper_chips::Mmc3 mmc3_;
  YuxingBoard yuxingBoard_;
};

}  // namespace velbra::bootstrap
