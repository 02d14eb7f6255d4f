#pragma once
// A PC/AT keyboard on a two-wire clocked serial link as the Bung machines see it. The host
// writes its data and clock lines through a control register and reads the keyboard's lines
// from a status register. Keys are sampled once per frame and sent as scan code set 2 bytes
// in 11-bit frames (start, eight data bits, odd parity, stop) on the keyboard's own clock.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "contracts/hardware/scheduler.hpp"

namespace velbra::logic::hardware {

class KeyboardBung final : public contracts::hardware::EventListener {
 public:
  static constexpr std::size_t kQueueLimit = 64;
  // One scan stands for one 20 ms frame of hold time.
  static constexpr std::uint32_t kScanMilliseconds = 20;

  // Link positions.
  static constexpr std::uint8_t kIdle = 0;
  static constexpr std::uint8_t kInhibit = 1;
  static constexpr std::uint8_t kReceiveFirst = 2;
  static constexpr std::uint8_t kReceiveLast = 12;
  static constexpr std::uint8_t kAcknowledge = 13;
  static constexpr std::uint8_t kSendFirst = 14;
  static constexpr std::uint8_t kSendLast = 24;

  // The half-clock period is masterClocksPerCpuCycle x halfClockCpuCycles master clocks.
  KeyboardBung(contracts::hardware::Scheduler& scheduler, std::int64_t masterClocksPerCpuCycle,
               std::int64_t halfClockCpuCycles);
  ~KeyboardBung() override;
  KeyboardBung(const KeyboardBung&) = delete;
  KeyboardBung& operator=(const KeyboardBung&) = delete;

  // The set-1 code (E0 keys with bit 7) of a KeyboardEvent.code name.
  static std::optional<std::uint8_t> scanCodeFor(std::string_view name);

  // true raises the interrupt request, false releases it.
  std::function<void(bool)> interruptCallback;
  // Answers whether a key (by set-1 code) must be sent inside a Shift make and break.
  std::function<bool(std::uint8_t)> needsShift;

  void setKeyDown(std::uint8_t code, bool down) { live_[code] = down; }
  void scan(bool reportReleases);
  void writeControl(std::uint8_t value);
  std::uint8_t readStatus();
  std::uint8_t peekStatus() const;
  void clearInterrupt();
  void reset(bool hard);
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  std::uint8_t bitCount() const { return bitCount_; }
  bool interruptPending() const { return interruptPending_; }
  std::size_t queued() const { return outQueue_.size(); }
  bool clockLine() const { return clockLine_; }
  bool dataLine() const { return dataLine_; }
  std::int64_t halfPeriod() const { return halfPeriod_; }
  const std::deque<std::uint8_t>& outQueue() const { return outQueue_; }

 private:
  bool hostData() const { return control_ & 0x01; }
  bool hostClock() const { return control_ & 0x02; }
  bool shiftHeld() const { return sampled_[0x2A] || sampled_[0x36]; }

  void emitMake(std::uint8_t code);
  void emitBreak(std::uint8_t code);
  void emitRepeat(std::uint8_t code);
  void queueByte(std::uint8_t value);
  void finishEmission();

  void updateLink();
  void enterTransfer(std::uint8_t position);
  void takeEdge();
  void decodeCommands();
  bool needsTimer() const;
  void cancelTimer();

  contracts::hardware::Scheduler& scheduler_;
  std::int64_t halfPeriod_;

  std::uint8_t control_ = 3;
  bool clockLine_ = false;
  bool dataLine_ = true;
  std::uint8_t bitCount_ = 0;
  std::uint8_t txByte_ = 0;
  std::uint16_t rxBits_ = 0;
  bool interruptPending_ = false;
  contracts::hardware::MasterTime lastEdge_ = 0;
  contracts::hardware::EventId timer_ = 0;
  std::deque<std::uint8_t> outQueue_;
  std::deque<std::uint8_t> commandQueue_;

  std::array<bool, 256> live_{};
  std::array<bool, 256> sampled_{};
  std::array<bool, 256> previous_{};
  std::array<std::uint32_t, 256> holdTime_{};
};

}  // namespace velbra::logic::hardware
