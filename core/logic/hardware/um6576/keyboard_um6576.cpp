#include "logic/hardware/um6576/keyboard_um6576.hpp"

namespace velbra::logic::hardware {

namespace ch = contracts::hardware;

KeyboardUm6576::KeyboardUm6576(ch::SerialDevice& keyboard, ch::InterruptSink& sink,
                               ch::Scheduler& scheduler, ch::MasterTime acknowledgeDelay)
    : keyboard_(keyboard), sink_(sink), scheduler_(scheduler), acknowledgeDelay_(acknowledgeDelay) {
  keyboard_.attachReceiver(this);
}

KeyboardUm6576::~KeyboardUm6576() {
  keyboard_.attachReceiver(nullptr);
  if (eventId_ != 0) scheduler_.cancel(eventId_);
}

ch::BusValue KeyboardUm6576::peek(std::uint16_t address) {
  if (address == 0x4020) return ch::driven(received_);
  if (address == 0x4021) return ch::kUndriven;
  return ch::driven(static_cast<std::uint8_t>(control_ | 0x40));
}

void KeyboardUm6576::write(std::uint16_t address, std::uint8_t value) {
  if (address == 0x4020) {
    data_ = value;
  } else if (address == 0x4021) {
    command_ = value;
  } else if (address == 0x4022) {
    const bool rising = !(control_ & 0x80) && (value & 0x80);
    control_ = value;
    if (rising && (value & 0x01)) {
      keyboard_.hostByte(command_);
      if (value & 0x04) {
        if (eventId_ != 0) scheduler_.cancel(eventId_);
        eventId_ = scheduler_.schedule(scheduler_.now() + acknowledgeDelay_, *this, 0);
      }
    }
  }
}

void KeyboardUm6576::receiveByte(std::uint8_t byte) {
  received_ = byte;
  sink_.raise(kRequest);
}

void KeyboardUm6576::onEvent(ch::MasterTime, std::int32_t) {
  eventId_ = 0;
  sink_.raise(kRequest);
}

void KeyboardUm6576::reset(bool) {
  if (eventId_ != 0) scheduler_.cancel(eventId_);
  eventId_ = 0;
  received_ = 0xFF;
}

}  // namespace velbra::logic::hardware
