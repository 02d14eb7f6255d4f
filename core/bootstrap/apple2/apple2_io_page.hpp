#pragma once
// The I/O page ($C000-$C0FF) as the Apple II and IIe boards share it: the key latch, the
// cassette and speaker toggles, the display switches, push buttons and paddles, the language
// card, the printer card's ports, the 128 KB card's registers and the Disk II, over the
// floating bus. $C011-$C01F answer only the language-card bits here; the IIe board puts its
// own status bits and memory switches in front.

#include <cstdint>

#include "bootstrap/apple2/apple2_switches.hpp"
#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/tape.hpp"
#include "logic/hardware/apple2/apple2_speaker.hpp"
#include "logic/hardware/apple2/keyboard_apple2.hpp"
#include "logic/hardware/apple2/ram_card128.hpp"
#include "logic/hardware/printers/interface_card/printer_interface_card.hpp"
#include "logic/hardware/storage/disk2/disk2.hpp"

namespace velbra::bootstrap {

class Apple2IoPage {
 public:
  Apple2IoPage(Apple2Switches& switches, contracts::hardware::MasterClock& clock,
               logic::hardware::KeyboardApple2& keyboard, logic::hardware::Disk2& disk,
               logic::hardware::Apple2Speaker& speaker, contracts::hardware::TapeLine& tape,
               logic::hardware::PrinterInterfaceCard& printerCard, std::int64_t clocksPerCycle)
      : switches_(switches),
        clock_(clock),
        keyboard_(keyboard),
        disk_(disk),
        speaker_(speaker),
        tape_(tape),
        printerCard_(printerCard),
        clocksPerCycle_(clocksPerCycle) {}

  // A read of $C000 + offset; `open` is the floating-bus byte. Without side effects (a peek)
  // the Disk II page drives nothing and the controller is not touched.
  contracts::hardware::BusValue read(std::uint8_t offset, std::uint8_t open, bool sideEffects,
                                     logic::hardware::RamCard128* ramCard);
  void write(std::uint8_t offset, std::uint8_t value, logic::hardware::RamCard128* ramCard);

 private:
  Apple2Switches& switches_;
  contracts::hardware::MasterClock& clock_;
  logic::hardware::KeyboardApple2& keyboard_;
  logic::hardware::Disk2& disk_;
  logic::hardware::Apple2Speaker& speaker_;
  contracts::hardware::TapeLine& tape_;
  logic::hardware::PrinterInterfaceCard& printerCard_;
  std::int64_t clocksPerCycle_;
};

}  // namespace velbra::bootstrap
