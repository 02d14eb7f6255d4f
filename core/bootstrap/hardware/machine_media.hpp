#pragma once
// What a machine does alike with what it is handed: the size check of its ROM image, the
// caller's drive or tape deck (or its own when none comes), the activity lamp bound with a
// drive, the optional printer, and the deck following the restarted clock at power-on.

#include <cstdint>
#include <memory>
#include <string_view>

#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/printer.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"
#include "logic/hardware/storage/floppy/standard_floppy_drive.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace velbra::bootstrap::hardware {

// "hardware.invalidArgument" unless the image is `expected` bytes: "<what> 必须是 N 字节，收到 M
// 字节".
void checkImageSize(std::size_t size, std::size_t expected, std::string_view what);

template <typename T>
std::shared_ptr<T> orOwn(std::shared_ptr<T> given) {
  return given != nullptr ? std::move(given) : std::make_shared<T>();
}

// Binds the drive to its machine, with the lamp of drive `index` when there is an activity
// listener.
void attachDrive(logic::hardware::StandardFloppyDrive& drive, const void* owner,
                 contracts::hardware::FloppyActivity* activity, std::uint32_t index = 0);

// An ESC/P printer on the output, or none without an output. It shows a page in progress
// after three seconds of the machine's clock (to the nearest clock) without a byte.
std::unique_ptr<logic::hardware::PrinterEscp> makePrinter(
    logic::hardware::MasterScheduler& scheduler,
    std::shared_ptr<contracts::hardware::PrinterOutput> output, double masterClockHz);

// Power-on: the deck lets go of the clock before it restarts from 0, then follows it again at
// the machine's sound rate.
void restartWithTape(logic::hardware::TapeDeck& deck, logic::hardware::MasterScheduler& scheduler,
                     double masterClockHz, std::int32_t sampleRate);

}  // namespace velbra::bootstrap::hardware
