#pragma once
// The Bung floppy machine ("bung"): the FC board at the PAL-rate clock of 26,601,712 Hz with
// the Bung board in the cartridge's place, its PC/AT-style serial keyboard and mouse, one
// joypad, a floppy drive on a uPD765, the LPC speech chip, the MMC1, MMC2 and MMC3 it lends to
// floppy games, and an optional ESC/P printer. A floppy game that takes the machine over
// switches it to NTSC-rate picture and sound until the next power-on. No saved states.
//
// Layout: bung_machine.cpp (wiring, power, running, input), bung_machine_debugger.cpp (the
// debugger's spaces and state modules).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bootstrap/bung/bung_board.hpp"
#include "bootstrap/fc_family/board_machine.hpp"
#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/hardware/speech_unit.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "logic/hardware/keyboards/bung/keyboard_bung.hpp"
#include "logic/hardware/mapper_chips/mmc1.hpp"
#include "logic/hardware/mapper_chips/mmc2.hpp"
#include "logic/hardware/mapper_chips/mmc3.hpp"
#include "logic/hardware/mice/mouse_accumulator.hpp"
#include "logic/hardware/mice/shift_mice.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

namespace velbra::bootstrap {

class BungMachine final : public fc_family::BoardMachine {
 public:
  static constexpr double kMasterClockHz = 26'601'712.0;
  static constexpr double kNtscMasterClockHz = 26'846'587.5;
  static constexpr std::int64_t kCpuPeriod = 15;
  static constexpr std::int64_t kDotPeriod = 5;
  static constexpr std::int64_t kLineLength = 1705;

  // All but the BIOS may be empty. Throws the board's BIOS size error.
  BungMachine(std::vector<std::uint8_t> bios, contracts::hardware::FloppyActivity* activity,
              std::shared_ptr<logic::hardware::StandardFloppyDrive> floppyDrive,
              std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput);
  ~BungMachine() override;
  BungMachine(const BungMachine&) = delete;
  BungMachine& operator=(const BungMachine&) = delete;

  // Machine
  void powerOn() override;
  void powerOff() override;
  void reset() override;
  double framesPerSecond() const override;
  void collectAudio(std::vector<float>& samples) override;
  void sendInput(const contracts::hardware::InputEvent* event) override;
  bool capturesMouse() const override { return true; }
  std::int32_t floppyDriveCount() const override { return 1; }
  contracts::hardware::FloppyDrive* floppyDrive(std::int32_t index) override {
    return index == 0 ? drive_.get() : nullptr;
  }
  contracts::hardware::PrinterControl* printer() override { return printer_.get(); }

  // MachineDebugger (the spaces and state modules come from BoardMachine)
  contracts::hardware::AddressTarget resolve(std::string_view space,
                                             std::uint32_t address) override;

  // Views for tools and tests.
  BungBoard& bungBoard() { return bung_; }
  bool ntsc() const { return ntsc_; }
  logic::hardware::KeyboardBung& keyboard() { return keyboard_; }
  logic::hardware::MouseBung& mouse() { return mouse_; }

 private:
  static FcBoardConfig boardConfig(std::uint8_t biosKind, BungMachine* self);
  void quarterBank(std::uint16_t address);
  void setVideoStandard(bool ntsc);
  std::int32_t palLines() const { return biosKind_ != 0 ? 310 : 312; }
  std::vector<contracts::hardware::StateField> boardState() override;

  std::uint8_t biosKind_;
  logic::hardware::KeyboardBung keyboard_;
  logic::hardware::MouseBung mouse_;
  fc_family::IgnoredInterrupts ignoredInterrupts_;
  std::shared_ptr<logic::hardware::StandardFloppyDrive> drive_;
  logic::hardware::FdcUpd765 fdc_;
  hardware::SpeechUnit speech_;
  logic::hardware::mapper_chips::Mmc1 mmc1_;
  logic::hardware::mapper_chips::Mmc2 mmc2_{logic::hardware::mapper_chips::Mmc2::Kind::kMmc2};
  logic::hardware::mapper_chips::Mmc3 mmc3_;
  std::unique_ptr<logic::hardware::PrinterEscp> printer_;
  BungBoard bung_;
  logic::hardware::MouseAccumulator accumulator_;
  bool ntsc_ = false;
};

}  // namespace velbra::bootstrap
