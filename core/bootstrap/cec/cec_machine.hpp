#pragma once
// The CEC learning machines ("cec1" CEC-I, "cece" CEC-E, "cec2000" CEC-2000) as whole
// machines: the Apple family machine on the CEC board, with the NMOS 6502, the CEC keyboard
// with its Chinese keys, the display-code ROM in the video, the Z80 card in slot 1 and a
// colour switch. The CEC-2000 adds its auxiliary memory spaces and switches.
//
// Layout: cec_board (the address space), cec_machine.cpp (the model and its debugger
// spaces), cec_font.cpp (the built-in display-code ROM and Chinese font).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bootstrap/apple2/apple2_family_machine.hpp"
#include "bootstrap/cec/cec_board.hpp"

namespace velbra::bootstrap {

class CecMachine final : public Apple2FamilyMachine {
 public:
  static constexpr std::size_t kDisplayCodeRomSize = 1024;

  // Null tape deck or drives: the machine makes its own. The ROM must be 65,536 or 327,680
  // bytes ("hardware.invalidArgument").
  CecMachine(std::vector<std::uint8_t> rom, std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
             contracts::hardware::FloppyActivity* activity,
             std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
             std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput, bool z80Card,
             bool ramCard, std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2,
             CecModel model);

  bool hasColorSwitch() const override { return true; }
  // Takes effect from the next line drawn; resets leave it.
  void setColorSwitch(bool on) override { board().setColorSwitch(on); }

  std::vector<contracts::hardware::MemorySpace> listSpaces() const override;

  CecBoard& board() { return static_cast<CecBoard&>(familyBoard()); }
  const CecBoard& board() const { return static_cast<const CecBoard&>(familyBoard()); }

 private:
  std::span<const std::uint8_t> spaceBytes(std::string_view space) override;
  std::span<std::uint8_t> writableSpaceBytes(std::string_view space) override;
  contracts::hardware::AddressTarget resolveCpu(std::uint16_t address) const override;
  std::vector<contracts::hardware::StateField> boardState() const override;
};

// The built-in display-code ROM of the text screen (128 glyphs of eight rows).
std::span<const std::uint8_t, CecMachine::kDisplayCodeRomSize> cecDisplayCodeRom();

// The machine catalog's door: builds "cec1", "cece" or "cec2000"; any other model id answers
// null.
std::unique_ptr<contracts::hardware::Machine> makeCecMachine(
    std::string_view model, std::vector<std::uint8_t> rom,
    std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
    contracts::hardware::FloppyActivity* activity,
    std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
    std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput, bool z80Card, bool ramCard,
    std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2);

}  // namespace velbra::bootstrap
