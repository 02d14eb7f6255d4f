#pragma once
// What a machine does alike with the media it is handed: the caller's drive or tape deck (or
// its own when none comes), the activity lamp bound with a drive, the optional printer, and
// the deck following the restarted clock at power-on.

#include <cstdint>
#include <memory>

#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/printer.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace velbra::bootstrap::hardware {

template <typename T>
std::shared_ptr<T> orOwn(std::shared_ptr<T> given) {
  return given != nullptr ? std::move(given) : std::make_shared<T>();
}

// Binds the drive to its machine, with the lamp of drive `index` when there is an activity
// listener.
void attachDrive(logic::hardware::StandardFloppyDrive& drive, const void* owner,
                 contracts::hardware::FloppyActivity* activity, std::uint32_t index = 0);

// An ESC/P printer on the output, or none without an output.
std::unique_ptr<logic::hardware::PrinterEscp> makePrinter(
    logic::hardware::MasterScheduler& scheduler,
    std::shared_ptr<contracts::hardware::PrinterOutput> output, std::uint64_t idleClocks);

// Power-on: the deck lets go of the clock before it restarts from 0, then follows it again at
// the given sound rate.
void restartWithTape(logic::hardware::TapeDeck& deck, logic::hardware::MasterScheduler& scheduler,
                     double masterClockHz, std::uint32_t sampleRate);

}  // namespace velbra::bootstrap::hardware
