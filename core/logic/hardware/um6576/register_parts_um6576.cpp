#include "logic/hardware/um6576/register_parts_um6576.hpp"

namespace velbra::logic::hardware {

namespace ch = contracts::hardware;

void SysinitUm6576::write(std::uint16_t, std::uint8_t value) {
  if (mode_ == 0) {
    if (value == 'e') mode_ = 1;
  } else if (mode_ == 1) {
    mode_ = value == 'v' ? 2 : 0;
  }
}

void IrqUm6576::write(std::uint16_t address, std::uint8_t value) {
  if (address != 0x4032) return;
  mask_ = value;
  pending_ = static_cast<std::uint8_t>(pending_ & ~value);
  if (pending_ == 0) line_.set(source_, false);
}

void IrqUm6576::reset(bool) {
  mask_ = 0xFF;
  pending_ = 0;
  line_.set(source_, false);
}

void IrqUm6576::raise(std::uint8_t request) {
  // A masked request is dropped, not remembered.
  if ((request & mask_) != 0) return;
  pending_ = static_cast<std::uint8_t>(pending_ | request);
  line_.set(source_, true);
}

MouseUm6576::MouseUm6576(ch::SerialDevice& mouse, ch::InterruptSink& sink)
    : mouse_(mouse), sink_(sink) {
  mouse_.attachReceiver(this);
}

MouseUm6576::~MouseUm6576() {
  mouse_.attachReceiver(nullptr);
}

void MouseUm6576::receiveByte(std::uint8_t byte) {
  if (enable_ != 1) return;
  data_ = static_cast<std::uint8_t>(~byte);
  sink_.raise(kRequest);
}

void ExpioUm6576::write(std::uint16_t, std::uint8_t value) {
  const auto rising = static_cast<std::uint8_t>(value & ~latch_);
  if ((rising & 0x02) != 0 && hookA_) hookA_();
  if ((rising & 0x40) != 0 && hookB_) hookB_();
  port_.strobeN(((value >> 2) & 1) != 0);
  latch_ = value & 0x7F;
}

ch::BusValue ExpioUm6576::peek(std::uint16_t) {
  std::uint8_t v = latch_;
  if (!port_.ack()) v &= static_cast<std::uint8_t>(~0x08);
  if (!port_.paperOut()) v &= static_cast<std::uint8_t>(~0x10);
  if (!port_.select()) v &= static_cast<std::uint8_t>(~0x20);
  return ch::driven(v);
}

}  // namespace velbra::logic::hardware
