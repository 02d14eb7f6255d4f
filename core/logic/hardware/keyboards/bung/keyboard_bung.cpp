#include "logic/hardware/keyboards/bung/keyboard_bung.hpp"

#include <algorithm>
#include <bit>
#include <tuple>

#include "logic/hardware/keyboards/key_tables/key_tables.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::hardware {
namespace {

using contracts::hardware::MasterTime;

// Ctrl, left Shift, right Shift, Alt, right Ctrl, right Alt, in code order.
constexpr std::array<std::uint8_t, 6> kModifiers = {0x1D, 0x2A, 0x36, 0x38, 0x9D, 0xB8};
constexpr std::uint8_t kBreakPrefix = 0xF0;
constexpr std::uint8_t kShiftSet2 = 0x12;
constexpr std::uint32_t kRepeatDelay = 500;
constexpr std::uint32_t kRepeatPeriod = 100;

bool isModifier(unsigned code) {
  return std::find(kModifiers.begin(), kModifiers.end(), code) != kModifiers.end();
}

std::uint8_t set2Code(std::uint8_t set1) {
  return set1ToSet2Table()[set1 & 0x7F];
}

std::int64_t checkedHalfPeriod(std::int64_t perCycle, std::int64_t halfCycles) {
  if (perCycle <= 0 || halfCycles <= 0) {
    throw shared::CoreError("hardware.invalidArgument",
                            "CPU 周期的主时钟周期数与键盘时钟的半周期都必须大于 0");
  }
  return perCycle * halfCycles;
}

}  // namespace

KeyboardBung::KeyboardBung(contracts::hardware::Scheduler& scheduler,
                           std::int64_t masterClocksPerCpuCycle, std::int64_t halfClockCpuCycles)
    : scheduler_(scheduler),
      halfPeriod_(checkedHalfPeriod(masterClocksPerCpuCycle, halfClockCpuCycles)) {
  reset(true);
}

KeyboardBung::~KeyboardBung() {
  cancelTimer();
}

std::optional<std::uint8_t> KeyboardBung::scanCodeFor(std::string_view name) {
  const PcScanEntry* entry = findPcScanEntry(name);
  if (!entry) return std::nullopt;
  return entry->code;
}

// ---- Key scan ------------------------------------------------------------------------------

void KeyboardBung::scan(bool reportReleases) {
  previous_ = sampled_;
  sampled_ = live_;
  for (const std::uint8_t code : kModifiers) {
    if (sampled_[code] && !previous_[code]) emitMake(code);
  }
  for (unsigned c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    const bool now = sampled_[c];
    const bool before = previous_[c];
    const bool modifier = isModifier(c);
    if (modifier && now != before) continue;  // handled before and after the other keys
    if (now && before) {
      if (!reportReleases || modifier) continue;
      holdTime_[c] += kScanMilliseconds;
      const std::uint32_t held = holdTime_[c];
      if (held > kRepeatDelay && (held - kRepeatDelay) % kRepeatPeriod < kScanMilliseconds) {
        emitRepeat(code);
      }
    } else if (now) {
      emitMake(code);
      holdTime_[c] = 0;
    } else if (before && reportReleases) {
      emitBreak(code);
      holdTime_[c] = 0;
    }
  }
  for (const std::uint8_t code : kModifiers) {
    if (!sampled_[code] && previous_[code] && reportReleases) {
      emitBreak(code);
      holdTime_[code] = 0;
    }
  }
}

void KeyboardBung::emitMake(std::uint8_t code) {
  const std::uint8_t set2 = set2Code(code);
  if (set2 == 0) return;
  if (needsShift && needsShift(code) && !shiftHeld()) {
    queueByte(kShiftSet2);
    queueByte(set2);
    queueByte(kBreakPrefix);
    queueByte(kShiftSet2);
  } else {
    queueByte(set2);
  }
  finishEmission();
}

void KeyboardBung::emitBreak(std::uint8_t code) {
  const std::uint8_t set2 = set2Code(code);
  if (set2 == 0) return;
  queueByte(kBreakPrefix);
  queueByte(set2);
  finishEmission();
}

void KeyboardBung::emitRepeat(std::uint8_t code) {
  const std::uint8_t set2 = set2Code(code);
  if (set2 == 0) return;
  const bool wrap = needsShift && needsShift(code) && !shiftHeld();
  if (wrap) queueByte(kShiftSet2);
  queueByte(set2);
  queueByte(kBreakPrefix);
  queueByte(set2);
  if (wrap) {
    queueByte(kBreakPrefix);
    queueByte(kShiftSet2);
  }
  finishEmission();
}

void KeyboardBung::queueByte(std::uint8_t value) {
  if (outQueue_.size() < kQueueLimit) outQueue_.push_back(value);
}

void KeyboardBung::finishEmission() {
  if (!interruptPending_) {
    interruptPending_ = true;
    if (interruptCallback) interruptCallback(true);
  }
  updateLink();
}

// ---- Host registers ------------------------------------------------------------------------

void KeyboardBung::writeControl(std::uint8_t value) {
  const bool clockWasEnabled = hostClock();
  control_ = value;
  if (!hostClock()) {
    clockLine_ = false;
  } else if (!clockWasEnabled) {
    lastEdge_ = scheduler_.now();
  }
  updateLink();
}

std::uint8_t KeyboardBung::readStatus() {
  clearInterrupt();
  return peekStatus();
}

std::uint8_t KeyboardBung::peekStatus() const {
  return static_cast<std::uint8_t>(0xC0 | (clockLine_ ? 0x02 : 0) | (dataLine_ ? 0x01 : 0) |
                                   (control_ & 0xFC));
}

void KeyboardBung::clearInterrupt() {
  if (!interruptPending_) return;
  interruptPending_ = false;
  if (interruptCallback) interruptCallback(false);
}

void KeyboardBung::reset(bool hard) {
  cancelTimer();
  control_ = 3;
  clockLine_ = false;
  dataLine_ = true;
  bitCount_ = kIdle;
  txByte_ = 0;
  rxBits_ = 0;
  lastEdge_ = scheduler_.now() - halfPeriod_;
  outQueue_.clear();
  commandQueue_.clear();
  clearInterrupt();
  if (hard) live_.fill(false);
  sampled_.fill(false);
  previous_.fill(false);
  holdTime_.fill(0);
  updateLink();
}

// ---- Serial link ---------------------------------------------------------------------------

void KeyboardBung::updateLink() {
  for (int pass = 0; pass < 4; ++pass) {
    const auto before =
        std::make_tuple(bitCount_, clockLine_, dataLine_, outQueue_.size(), commandQueue_.size());
    const bool data = hostData();
    const bool clock = hostClock();
    if (data && !clock) {
      bitCount_ = kInhibit;  // whatever was in progress is abandoned
    } else if (bitCount_ == kInhibit) {
      if (!data && clock) {
        enterTransfer(kReceiveFirst);
      } else if (data && clock && !outQueue_.empty()) {
        enterTransfer(kSendFirst);
      }
    } else if (bitCount_ == kIdle && data && clock && !outQueue_.empty()) {
      enterTransfer(kSendFirst);
    }
    decodeCommands();
    if (before ==
        std::make_tuple(bitCount_, clockLine_, dataLine_, outQueue_.size(), commandQueue_.size())) {
      break;
    }
  }
  if (!needsTimer()) {
    cancelTimer();
  } else if (timer_ == 0) {
    const MasterTime at = std::max(lastEdge_ + halfPeriod_, scheduler_.now() + 1);
    timer_ = scheduler_.schedule(at, *this, 0);
  }
}

void KeyboardBung::enterTransfer(std::uint8_t position) {
  bitCount_ = position;
  clockLine_ = false;
  // The clock restarts here, so a timer armed for the idle line must not cut its first
  // half period short.
  cancelTimer();
  takeEdge();
}

bool KeyboardBung::needsTimer() const {
  if (bitCount_ >= kReceiveFirst) return true;
  return hostClock() && !clockLine_;
}

void KeyboardBung::cancelTimer() {
  if (timer_ != 0) scheduler_.cancel(timer_);
  timer_ = 0;
}

void KeyboardBung::onEvent(MasterTime /*time*/, std::int32_t /*tag*/) {
  timer_ = 0;
  if (bitCount_ > kInhibit) {
    takeEdge();
  } else if (hostClock() && !clockLine_) {
    clockLine_ = true;
    dataLine_ = true;
    lastEdge_ = scheduler_.now();
  }
  updateLink();
}

void KeyboardBung::takeEdge() {
  clockLine_ = !clockLine_;
  lastEdge_ = scheduler_.now();
  if (clockLine_) {
    if (bitCount_ >= kReceiveFirst && bitCount_ <= kReceiveLast) {
      const unsigned index = bitCount_ - kReceiveFirst;
      if (index == 0) rxBits_ = 0;
      if (hostData()) rxBits_ = static_cast<std::uint16_t>(rxBits_ | (1u << index));
      if (index == 0 && hostData()) {
        bitCount_ = kIdle;  // no start bit
        return;
      }
      if (bitCount_ < kReceiveLast) {
        ++bitCount_;
        return;
      }
      const bool framed = (rxBits_ & 0x001) == 0 && (rxBits_ & 0x400) != 0;
      const auto byte = static_cast<std::uint8_t>(rxBits_ >> 1);
      const unsigned ones = static_cast<unsigned>(std::popcount(byte)) + ((rxBits_ >> 9) & 1);
      if (framed && (ones & 1)) {
        commandQueue_.push_back(byte);
        bitCount_ = kAcknowledge;
      } else {
        bitCount_ = kIdle;
      }
    } else if (bitCount_ == kAcknowledge) {
      dataLine_ = false;
      bitCount_ = outQueue_.empty() ? kIdle : kSendFirst;
    }
    return;
  }
  if (bitCount_ < kSendFirst || bitCount_ > kSendLast) return;
  if (bitCount_ == kSendFirst) {
    if (outQueue_.empty()) {
      bitCount_ = kIdle;
      return;
    }
    txByte_ = outQueue_.front();
    outQueue_.pop_front();
    dataLine_ = false;  // start bit
  } else if (bitCount_ <= kSendFirst + 8) {
    dataLine_ = (txByte_ >> (bitCount_ - kSendFirst - 1)) & 1;
  } else if (bitCount_ == kSendLast - 1) {
    dataLine_ = (std::popcount(txByte_) & 1) == 0;  // odd parity
  } else {
    dataLine_ = true;  // stop bit
    bitCount_ = outQueue_.empty() ? kIdle : kSendFirst;
    return;
  }
  ++bitCount_;
}

void KeyboardBung::decodeCommands() {
  while (!commandQueue_.empty()) {
    const std::uint8_t command = commandQueue_.front();
    if (command == 0xF3) {
      if (commandQueue_.size() < 2) return;  // the rate byte is still to come
      commandQueue_.pop_front();
      commandQueue_.pop_front();
      queueByte(0xFA);
      continue;
    }
    commandQueue_.pop_front();
    if (command == 0xEE) {
      queueByte(0xEE);
    } else if (command == 0xFF) {
      outQueue_.clear();
      queueByte(0xFA);
      queueByte(0xAA);
    }
  }
}

}  // namespace velbra::logic::hardware
