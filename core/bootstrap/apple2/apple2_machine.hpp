#pragma once
// The Apple II and Apple II+ as whole machines: the Apple family machine on the Apple II
// board, with the NMOS 6502. The two models differ only in the Disk II boot PROM.
//
// Layout: apple2_machine.cpp (the model and its debugger spaces), disk2_boot_prom.cpp (the
// built-in slot-6 firmware); the shared machine is apple2_family_machine.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bootstrap/apple2/apple2_board.hpp"
#include "bootstrap/apple2/apple2_family_machine.hpp"

namespace velbra::bootstrap {

struct Apple2Variant {
  bool plus = false;  // Apple II+: the 16-sector boot PROM; else the 13-sector one
};

// The built-in slot-6 firmware: index 0 the 13-sector image, 1 the 16-sector one.
std::span<const std::uint8_t, 256> disk2BootProm(std::uint32_t index);

class Apple2Machine final : public Apple2FamilyMachine {
 public:
  // Null tape deck or drives: the machine makes its own. The ROM must be 12,288 bytes
  // ("hardware.invalidArgument").
  Apple2Machine(Apple2Variant variant, std::vector<std::uint8_t> rom,
                std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
                contracts::hardware::FloppyActivity* activity,
                std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
                std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput, bool z80Card,
                bool ramCard, std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2);

  std::vector<contracts::hardware::MemorySpace> listSpaces() const override;

  Apple2Board& board() { return static_cast<Apple2Board&>(familyBoard()); }
  const Apple2Board& board() const { return static_cast<const Apple2Board&>(familyBoard()); }

 private:
  std::span<const std::uint8_t> spaceBytes(std::string_view space) override;
  std::span<std::uint8_t> writableSpaceBytes(std::string_view space) override;
  contracts::hardware::AddressTarget resolveCpu(std::uint16_t address) const override;
  std::vector<contracts::hardware::StateField> boardState() const override;
};

// The machine catalog's door: builds "apple2" (plain) or "apple2plus" (plus); any other model
// id answers null. Serves exactly these two ids.
std::unique_ptr<contracts::hardware::Machine> makeApple2Machine(
    std::string_view model, std::vector<std::uint8_t> rom,
    std::shared_ptr<logic::hardware::TapeDeck> tapeDeck,
    contracts::hardware::FloppyActivity* activity,
    std::shared_ptr<logic::hardware::StandardFloppyDrive> drive1,
    std::shared_ptr<contracts::hardware::PrinterOutput> printerOutput, bool z80Card, bool ramCard,
    std::shared_ptr<logic::hardware::StandardFloppyDrive> drive2);

}  // namespace velbra::bootstrap
