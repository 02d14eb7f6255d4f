#include "logic/hardware/rp2a03/pad2a03.hpp"

#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

ControllerSocket& Pad2a03::socket(std::uint32_t index) {
  if (index > 1) throw shared::CoreError("hardware.portNotFound", "手柄口只有 2 个，编号为 0 与 1");
  return sockets_[index];
}

void Pad2a03::write(std::uint16_t address, std::uint8_t value) {
  if ((address & 1) != 0) return;
  const bool level = (value & 1) != 0;
  // Two writes can only meet in one cycle when not made by the CPU; the earlier still counts.
  if (event_ != 0) settle();
  if (scheduler_ != nullptr) {
    const std::int64_t cycle = scheduler_->now() / period_;
    if ((cycle & 1) != 0) {
      pendingLevel_ = level;
      event_ = scheduler_->schedule(period_ * (cycle + 1), *this, 0);
      return;
    }
  }
  strobe(level);
}

void Pad2a03::onEvent(contracts::hardware::MasterTime, std::int32_t) {
  event_ = 0;
  strobe(pendingLevel_);
}

// The latch has settled before anything can read the pads.
void Pad2a03::settle() {
  scheduler_->cancel(event_);
  event_ = 0;
  strobe(pendingLevel_);
}

void Pad2a03::cancelPending() {
  if (event_ != 0) scheduler_->cancel(event_);
  event_ = 0;
}

}  // namespace velbra::logic::hardware
