#pragma once
// The Subor SB97: a Famicom-compatible console on PAL-style timing (26,601,712 Hz master clock,
// CPU and sound unit at a fifteenth, 312 lines) whose cartridge space holds the SB97 board
// (BIOS, program RAM, floppy controller, speech chip), with a Subor keyboard beside a single
// controller on $4016/$4017.
//
// The chips, RAMs, joypad and debug kit are the FC board's; the machine adds the SB97 board,
// the keyboard, the floppy controller and the speech unit.
//
// Layout: sb97_board.* (the board), sb97_machine.cpp (wiring, power, running, debugger face).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bootstrap/fc_board/fc_board.hpp"
#include "bootstrap/fc_family/board_machine.hpp"
#include "bootstrap/hardware/keyboard_lines.hpp"
#include "bootstrap/hardware/queued_keys.hpp"
#include "bootstrap/hardware/speech_unit.hpp"
#include "bootstrap/sb97/sb97_board.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/interrupt_sink.hpp"
#include "contracts/hardware/machine.hpp"
#include "logic/hardware/keyboards/subor/keyboard_subor.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

namespace velbra::bootstrap {

class Sb97Machine final : public fc_family::BoardMachine {
 public:
  static constexpr double kMasterClockHz = 26'601'712.0;
  static constexpr std::int64_t kCpuPeriod = 15;
  static constexpr double kFramesPerSecond = 50.00697796826829;

  // Fails as Sb97Board does for a BIOS of the wrong size. Every pointer may be null.
  Sb97Machine(std::vector<std::uint8_t> bios, contracts::hardware::FloppyActivity* activity,
              std::shared_ptr<logic::hardware::StandardFloppyDrive> drive,
              std::shared_ptr<logic::hardware::TapeDeck> tapeDeck);
  ~Sb97Machine() override;
  Sb97Machine(const Sb97Machine&) = delete;
  Sb97Machine& operator=(const Sb97Machine&) = delete;

  // Machine
  void powerOn() override;
  void powerOff() override;
  void reset() override;
  double framesPerSecond() const override { return kFramesPerSecond; }
  void collectAudio(std::vector<float>& samples) override;
  void sendInput(const contracts::hardware::InputEvent* event) override;
  bool capturesKeyboard() const override { return true; }
  bool capturesMouse() const override { return false; }
  std::int32_t floppyDriveCount() const override { return 1; }
  contracts::hardware::FloppyDrive* floppyDrive(std::int32_t index) override {
    return index == 0 ? drive_.get() : nullptr;
  }
  contracts::hardware::TapeControl* tapeDeck() override { return tapeDeck_.get(); }

  // MachineDebugger (the spaces and state modules come from BoardMachine)
  contracts::hardware::AddressTarget resolve(std::string_view space,
                                             std::uint32_t address) override;

  // Read-only views for tools and tests.
  Sb97Board& sb97Board() { return sb97Board_; }
  logic::hardware::KeyboardSubor& keyboard() { return keyboard_; }
  const logic::hardware::FdcUpd765& fdc() const { return *fdc_; }

 private:
  void beforeFrame() override { keys_.atFrame(); }
  // The floppy controller's interrupt, handed on to the board's IRQ source.
  class FdcInterrupt final : public contracts::hardware::InterruptSink {
   public:
    void raise(std::uint8_t) override {
      if (board_ != nullptr) board_->updateFdcIrq();
    }
    Sb97Board* board_ = nullptr;
  };

  static FcBoardConfig boardConfig();
  void frameCounterToFiveStep();
  std::vector<contracts::hardware::StateField> boardState() override;

  logic::hardware::KeyboardSubor keyboard_;
  hardware::KeyboardLines<logic::hardware::KeyboardSubor> keyboardLines_{keyboard_};
  hardware::QueuedKeys<logic::hardware::KeyboardSubor> keys_{keyboard_};
  FdcInterrupt fdcInterrupt_;
  std::shared_ptr<logic::hardware::StandardFloppyDrive> drive_;
  std::shared_ptr<logic::hardware::TapeDeck> tapeDeck_;
  std::unique_ptr<logic::hardware::FdcUpd765> fdc_;
  hardware::SpeechUnit speech_;
  Sb97Board sb97Board_;
};

}  // namespace velbra::bootstrap
