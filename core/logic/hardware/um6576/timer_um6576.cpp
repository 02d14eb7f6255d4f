#include "logic/hardware/um6576/timer_um6576.hpp"

#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

namespace ch = contracts::hardware;

TimerUm6576::TimerUm6576(ch::Scheduler& scheduler, ch::InterruptSink& sink,
                         ch::MasterTime basePeriodA, ch::MasterTime basePeriodB)
    : scheduler_(scheduler), sink_(sink), basePeriodA_(basePeriodA), basePeriodB_(basePeriodB) {
  if (basePeriodA <= 0 || basePeriodB <= 0) {
    throw shared::CoreError("hardware.invalidArgument", "定时器的基准周期必须大于 0");
  }
  loadTime_ = scheduler_.now();
}

TimerUm6576::~TimerUm6576() {
  if (eventId_ != 0) scheduler_.cancel(eventId_);
}

ch::MasterTime TimerUm6576::prescale() const {
  return ((control_ & 0x0F) + 1) * ((control_ & 0x20) ? basePeriodB_ : basePeriodA_);
}

std::uint8_t TimerUm6576::currentCount() const {
  if (!(control_ & 0x80) || expired_) return counter_;
  const ch::MasterTime elapsed = scheduler_.now() - loadTime_;
  const ch::MasterTime ticks = elapsed < 1 ? 0 : elapsed / prescale();
  return ticks >= counter_ ? 0 : static_cast<std::uint8_t>(counter_ - ticks);
}

ch::BusValue TimerUm6576::peek(std::uint16_t address) {
  if (address == 0x4034) return ch::driven(control_);
  if (address == 0x4035) return ch::driven(reload_);
  return ch::driven(currentCount());
}

void TimerUm6576::schedule() {
  if (eventId_ != 0) scheduler_.cancel(eventId_);
  eventId_ = 0;
  if (control_ & 0x80) {
    eventId_ = scheduler_.schedule(loadTime_ + prescale() * (counter_ + 1), *this, 0);
  }
}

void TimerUm6576::write(std::uint16_t address, std::uint8_t value) {
  // The remaining count survives a change of control.
  counter_ = currentCount();
  loadTime_ = scheduler_.now();
  expired_ = false;
  if (address == 0x4034) {
    control_ = value;
  } else if (address == 0x4035) {
    reload_ = counter_ = value;
  } else {
    return;
  }
  schedule();
}

void TimerUm6576::onEvent(ch::MasterTime time, std::int32_t) {
  eventId_ = 0;
  sink_.raise(kRequest);
  counter_ = reload_;
  loadTime_ = time;
  if (control_ & 0x40) {
    schedule();
  } else {
    expired_ = true;
  }
}

void TimerUm6576::reset(bool) {
  if (eventId_ != 0) scheduler_.cancel(eventId_);
  eventId_ = 0;
  control_ = reload_ = counter_ = 0;
  loadTime_ = scheduler_.now();
  expired_ = false;
}

}  // namespace velbra::logic::hardware
