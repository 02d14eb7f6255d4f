#include "bootstrap/hardware/machine_media.hpp"

namespace velbra::bootstrap::hardware {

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
    std::shared_ptr<contracts::hardware::PrinterOutput> output, std::uint64_t idleClocks) {
  if (output == nullptr) return nullptr;
  return std::make_unique<logic::hardware::PrinterEscp>(scheduler, std::move(output), idleClocks);
}

void restartWithTape(logic::hardware::TapeDeck& deck, logic::hardware::MasterScheduler& scheduler,
                     double masterClockHz, std::uint32_t sampleRate) {
  deck.detach(scheduler);
  scheduler.reset();
  deck.attach(scheduler, masterClockHz);
  deck.setSampleRate(sampleRate);
}

}  // namespace velbra::bootstrap::hardware
