#pragma once
// The small UM6576 parts of the $4020-$40FF register area: program page registers, the
// power-on unlock register, the interrupt controller, the mouse and printer interfaces, the
// expansion port, the DAC and a minimal real-time clock. None of their reads has a side
// effect, so read and peek are the same.

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/interrupt_sink.hpp"
#include "contracts/hardware/printer.hpp"
#include "contracts/hardware/serial_device.hpp"
#include "contracts/hardware/signal_line.hpp"

namespace velbra::logic::hardware {

// $4040-$4047: eight 4 KB program windows over $8000-$FFFF; pages $00-$7F are BIOS, $80-$FF
// extended RAM.
class PagingUm6576 final : public contracts::hardware::Device {
 public:
  struct Target {
    bool extendedRam = false;
    std::uint32_t offset = 0;
  };

  PagingUm6576() { reset(true); }
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override { pages_[address & 7] = value; }
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven(pages_[address & 7]);
  }
  void reset(bool) override {
    for (std::uint8_t i = 0; i < 8; ++i) pages_[i] = i;
  }

  std::uint8_t page(std::uint32_t window) const { return pages_[window & 7]; }
  // Where a CPU address of $8000-$FFFF lands.
  Target resolve(std::uint16_t address) const {
    const std::uint32_t p = pages_[(address >> 12) & 7];
    const std::uint32_t o = p << 12 | (address & 0xFFFu);
    if (p >= 0x80) return {true, o - 0x80000};
    return {false, o};
  }

 private:
  std::array<std::uint8_t, 8> pages_{};
};

// $4031: the BIOS writes 'e' then 'v'; from then on the work window reads $68 and ignores
// writes, until a power-on.
class SysinitUm6576 final : public contracts::hardware::Device {
 public:
  contracts::hardware::BusValue read(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  void reset(bool hard) override {
    if (hard) mode_ = 0;
  }

  std::uint32_t mode() const { return mode_; }
  void setMode(std::uint32_t mode) { mode_ = mode; }

 private:
  std::uint32_t mode_ = 0;
};

// $4032 mask, $4033 pending. A raised request is kept only while its bits are unmasked.
class IrqUm6576 final : public contracts::hardware::Device,
                        public contracts::hardware::InterruptSink {
 public:
  explicit IrqUm6576(contracts::hardware::SignalLine& irqLine)
      : line_(irqLine), source_(irqLine.addSource()) {}

  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven(address == 0x4032 ? mask_ : pending_);
  }
  void reset(bool hard) override;
  void raise(std::uint8_t request) override;

  std::uint8_t mask() const { return mask_; }
  std::uint8_t pending() const { return pending_; }

 private:
  contracts::hardware::SignalLine& line_;
  std::uint32_t source_;
  std::uint8_t mask_ = 0xFF;
  std::uint8_t pending_ = 0;
};

// $4023 enable (reads $80 + enable), $4024 the last mouse byte, inverted.
class MouseUm6576 final : public contracts::hardware::Device,
                          public contracts::hardware::ByteReceiver {
 public:
  static constexpr std::uint8_t kRequest = 0x40;

  // Registers itself as the mouse's receiver; detaches again when destroyed.
  MouseUm6576(contracts::hardware::SerialDevice& mouse, contracts::hardware::InterruptSink& sink);
  ~MouseUm6576() override;
  MouseUm6576(const MouseUm6576&) = delete;
  MouseUm6576& operator=(const MouseUm6576&) = delete;

  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override {
    if (address == 0x4023) enable_ = value & 1;
  }
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven(address == 0x4023 ? static_cast<std::uint8_t>(0x80 + enable_)
                                                         : data_);
  }
  void reset(bool) override { enable_ = data_ = 0; }
  void receiveByte(std::uint8_t byte) override;

  std::uint8_t enable() const { return enable_; }
  std::uint8_t data() const { return data_; }

 private:
  contracts::hardware::SerialDevice& mouse_;
  contracts::hardware::InterruptSink& sink_;
  std::uint8_t enable_ = 0;
  std::uint8_t data_ = 0;
};

// $4025: the printer's data lines.
class PrinterUm6576 final : public contracts::hardware::Device {
 public:
  explicit PrinterUm6576(contracts::hardware::ParallelPort& port) : port_(port) {}
  contracts::hardware::BusValue read(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  void write(std::uint16_t, std::uint8_t value) override {
    latch_ = value;
    port_.data(value);
  }
  contracts::hardware::BusValue peek(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  void reset(bool) override { latch_ = 0; }
  std::uint8_t latch() const { return latch_; }

 private:
  contracts::hardware::ParallelPort& port_;
  std::uint8_t latch_ = 0;
};

// $4026: seven output bits, three of them replaced by printer status lines on read. Rising
// edges of bit 1 and bit 6 call the two hooks (the SB2000's mouse identification and speech
// reset); bit 2 drives the printer strobe.
class ExpioUm6576 final : public contracts::hardware::Device {
 public:
  explicit ExpioUm6576(contracts::hardware::ParallelPort& port) : port_(port) {}
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;
  void reset(bool) override { latch_ = 0; }

  void setHooks(std::function<void()> bit1Rising, std::function<void()> bit6Rising) {
    hookA_ = std::move(bit1Rising);
    hookB_ = std::move(bit6Rising);
  }
  std::uint8_t latch() const { return latch_; }

 private:
  contracts::hardware::ParallelPort& port_;
  std::function<void()> hookA_;
  std::function<void()> hookB_;
  std::uint8_t latch_ = 0;
};

// $4027: an 8-bit DAC; each byte goes straight to the output hook.
class DacUm6576 final : public contracts::hardware::Device {
 public:
  contracts::hardware::BusValue read(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  void write(std::uint16_t, std::uint8_t value) override {
    value_ = value;
    if (output_) output_(value);
  }
  contracts::hardware::BusValue peek(std::uint16_t) override {
    return contracts::hardware::kUndriven;
  }
  void reset(bool) override { write(0x4027, 0); }

  void setOutput(std::function<void(std::uint8_t)> output) { output_ = std::move(output); }
  std::uint8_t value() const { return value_; }

 private:
  std::function<void(std::uint8_t)> output_;
  std::uint8_t value_ = 0;
};

// $4080-$4081: only as much of a clock as the BIOS looks for; $4081 always reads $60.
class RtcUm6576 final : public contracts::hardware::Device {
 public:
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override {
    (address == 0x4080 ? first_ : second_) = value;
  }
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return address == 0x4081 ? contracts::hardware::driven(0x60) : contracts::hardware::kUndriven;
  }
  void reset(bool) override { first_ = second_ = 0; }
  std::uint8_t first() const { return first_; }
  std::uint8_t second() const { return second_; }

 private:
  std::uint8_t first_ = 0;
  std::uint8_t second_ = 0;
};

}  // namespace velbra::logic::hardware
