#include "bootstrap/host/media_relays.hpp"

#include <utility>

namespace velbra::bootstrap {

// The target is called outside the lock, through a reference of our own, so a target that
// takes a while (or replaces itself) never blocks a setTarget.
void FloppyActivityRelay::onFloppyActivity(std::uint32_t drive, bool active) {
  std::shared_ptr<contracts::hardware::FloppyActivity> target;
  {
    std::lock_guard guard(lock_);
    target = target_;
  }
  if (target) target->onFloppyActivity(drive, active);
}

void FloppyActivityRelay::setTarget(std::shared_ptr<contracts::hardware::FloppyActivity> target) {
  std::lock_guard guard(lock_);
  target_ = std::move(target);
}

void PrinterOutputRelay::printPage(const contracts::hardware::PrinterPage& page) {
  std::shared_ptr<contracts::hardware::PrinterOutput> target;
  {
    std::lock_guard guard(lock_);
    target = target_;
  }
  if (target) target->printPage(page);
}

std::uint8_t PrinterOutputRelay::model() const {
  std::lock_guard guard(lock_);
  return target_ ? target_->model() : 0;
}

std::uint8_t PrinterOutputRelay::paper() const {
  std::lock_guard guard(lock_);
  return target_ ? target_->paper() : 0;
}

void PrinterOutputRelay::setTarget(std::shared_ptr<contracts::hardware::PrinterOutput> target) {
  std::lock_guard guard(lock_);
  target_ = std::move(target);
}

}  // namespace velbra::bootstrap
