#include "bootstrap/hardware/machine_media.hpp"

#include <string>

#include "shared/core_error.hpp"

namespace velbra::bootstrap::hardware {

void checkImageSize(std::size_t size, std::size_t expected, std::string_view what) {
  if (size == expected) return;
  throw shared::CoreError("hardware.invalidArgument",
                          std::string(what) + " 必须是 " + std::to_string(expected) +
                              " 字节，收到 " + std::to_string(size) + " 字节");
}

void attachDrive(logic::hardware::StandardFloppyDrive& drive, const void* owner,
                 contracts::hardware::FloppyActivity* activity, std::uint32_t index) {
  if (activity == nullptr) {
    drive.attach(owner, {});
    return;
  }
  drive.attach(owner,
               [activity, index](bool active) { activity->onFloppyActivity(index, active); });
}

std::unique_ptr<logic::hardware::PrinterEscp> makePrinter(
    logic::hardware::MasterScheduler& scheduler,
    std::shared_ptr<contracts::hardware::PrinterOutput> output, double masterClockHz) {
  if (output == nullptr) return nullptr;
  // Rounded: the Dendy's clock is not a whole number of Hz.
  return std::make_unique<logic::hardware::PrinterEscp>(
      scheduler, std::move(output), static_cast<std::uint64_t>(masterClockHz * 3 + 0.5));
}

void restartWithTape(logic::hardware::TapeDeck& deck, logic::hardware::MasterScheduler& scheduler,
                     double masterClockHz, std::int32_t sampleRate) {
  deck.detach(scheduler);
  scheduler.reset();
  deck.attach(scheduler, masterClockHz);
  deck.setSampleRate(static_cast<std::uint32_t>(sampleRate));
}

}  // namespace velbra::bootstrap::hardware
