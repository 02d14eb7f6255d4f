#pragma once
// The Apple IIe ("apple2e", NMOS 6502) and the enhanced Apple IIe ("apple2ee", 65C02 and the
// character set with MouseText) as whole machines: the Apple family machine on the IIe board,
// with the IIe keyboard and its own key repeat, and the IIe character ROM in the video.
//
// Layout: apple2e_board (the address space), apple2e_machine.cpp (the model and its debugger
// spaces), apple2e_character_rom.cpp (the built-in character ROMs).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bootstrap/apple2/apple2_family_machine.hpp"
#include "bootstrap/apple2e/apple2e_board.hpp"

namespace velbra::bootstrap {

struct Apple2eVariant {
  bool enhanced = false;  // 65C02 and MouseText
};

class Apple2eMachine final : public Apple2FamilyMachine {
 public:
  static constexpr std::size_t kCharacterRomSize = 4096;

  // Null tape deck or drives: the machine makes its own. The ROM must be 16,384 bytes
  // ("hardware.invalidArgument").
  Apple2eMachine(Apple2eVariant variant, std::vector<std::uint8_t> rom,
                 std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
                 contracts::hardware::FloppyActivity* activity,
                 std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
                 std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput, bool z80Card,
                 bool ramCard, std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2);

  std::vector<contracts::hardware::MemorySpace> listSpaces() const override;

  Apple2eBoard& board() { return static_cast<Apple2eBoard&>(familyBoard()); }
  const Apple2eBoard& board() const { return static_cast<const Apple2eBoard&>(familyBoard()); }

 private:
  std::span<const std::uint8_t> spaceBytes(std::string_view space) override;
  std::span<std::uint8_t> writableSpaceBytes(std::string_view space) override;
  contracts::hardware::AddressTarget resolveCpu(std::uint16_t address) const override;
  std::vector<contracts::hardware::StateField> boardState() const override;
};

// The built-in character ROM of the IIe (enhanced: with MouseText).
std::span<const std::uint8_t, Apple2eMachine::kCharacterRomSize> apple2eCharacterRom(bool enhanced);

// The machine catalog's door: builds "apple2e" or "apple2ee"; any other model id answers null.
std::unique_ptr<contracts::hardware::Machine> makeApple2eMachine(
    std::string_view model, std::vector<std::uint8_t> rom,
    std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
    contracts::hardware::FloppyActivity* activity,
    std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
    std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput, bool z80Card, bool ramCard,
    std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2);

}  // namespace velbra::bootstrap
