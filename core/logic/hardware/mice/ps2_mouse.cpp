#include "logic/hardware/mice/ps2_mouse.hpp"

#include <algorithm>

namespace velbra::logic::hardware {

namespace {

constexpr std::int32_t kLimit = 1'000'000;  // far beyond any motion a packet can carry

std::int32_t clampCounts(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -kLimit, kLimit));
}

bool oddParityBit(std::uint8_t byte) {
  int ones = 0;
  for (int i = 0; i < 8; ++i) ones += (byte >> i) & 1;
  return (ones & 1) == 0;
}

}  // namespace

void Ps2Mouse::interpolate(std::int64_t t) {
  double fraction;
  if (t <= lastMove_) {
    fraction = 0;
  } else if (t < lastMove_ + kMoveSpread) {
    fraction = static_cast<double>(t - lastMove_) / kMoveSpread;
  } else {
    fraction = 1;
  }
  const auto cX = static_cast<std::int32_t>(totalX_ * fraction);
  const auto cY = static_cast<std::int32_t>(totalY_ * fraction);
  accX_ = clampCounts(static_cast<std::int64_t>(accX_) + cX - appliedX_);
  accY_ = clampCounts(static_cast<std::int64_t>(accY_) + cY - appliedY_);
  appliedX_ = cX;
  appliedY_ = cY;
}

void Ps2Mouse::move(std::int32_t dx, std::int32_t dy, std::uint8_t buttons, std::int64_t t) {
  if (dx != 0 || dy != 0) {
    interpolate(t);
    totalX_ = clampCounts(static_cast<std::int64_t>(totalX_) + dx - appliedX_);
    totalY_ = clampCounts(static_cast<std::int64_t>(totalY_) + dy - appliedY_);
    lastMove_ = t;
    appliedX_ = appliedY_ = 0;
  }
  buttons_ = buttons;
}

void Ps2Mouse::send(std::initializer_list<std::uint8_t> bytes, std::int64_t commandTime) {
  sendLength_ = 0;
  for (std::uint8_t b : bytes) sendBytes_[static_cast<std::size_t>(sendLength_++)] = b;
  state_ = 2;
  sendStart_ = commandTime + 400;
}

void Ps2Mouse::handleCommand(std::uint8_t command, std::int64_t time) {
  lastDx_ = lastDy_ = 0;
  switch (command) {
    case 0xEB: {
      interpolate(time);
      const std::int32_t dx = std::clamp(accX_, -127, 127);
      const std::int32_t dy = std::clamp(accY_, -127, 127);
      accX_ -= dx;
      accY_ -= dy;
      lastDx_ = dx;
      lastDy_ = dy;
      const std::int32_t u = -(xFirst_ ? dx : dy);
      const std::int32_t w = xFirst_ ? dy : dx;
      const int left = buttons_ & 1;
      const int right = (buttons_ >> 1) & 1;
      const int middle = (buttons_ >> 2) & 1;
      const auto status = static_cast<std::uint8_t>(0x08 | right | left << 1 | middle << 2 |
                                                    (u < 0 ? 0x10 : 0) | (w < 0 ? 0x20 : 0));
      send({0xFA, status, static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(w)}, time);
      break;
    }
    case 0xF2:
      send({0xFA, 0x00}, time);
      break;
    case 0xFF:
      accX_ = accY_ = totalX_ = totalY_ = appliedX_ = appliedY_ = 0;
      send({0xFA, 0xAA, 0x00}, time);
      break;
    default:
      send({0xFA}, time);
      break;
  }
}

void Ps2Mouse::advance(std::int64_t t) {
  for (;;) {
    if (state_ == 0) {
      if (!requestPending_ || t < requestTime_) return;
      // The request is taken once; a host still holding the line low afterwards must release
      // and pull it again, or a garbled frame would restart at the same instant forever.
      requestPending_ = false;
      state_ = 1;
      receiveStart_ = requestTime_;
      receiveBit_ = 1;
      receivedBits_ = 0;
      continue;
    }
    if (state_ == 1) {
      bool aborted = false;
      while (receiveBit_ <= 11 && receiveStart_ + (receiveBit_ - 1) * kBitCell + 80 <= t) {
        const bool released = releases(hostLines_);
        if (released) receivedBits_ |= 1u << (receiveBit_ - 1);
        if (receiveBit_ == 1 && released) {
          aborted = true;
          break;
        }
        ++receiveBit_;
      }
      if (aborted) {
        state_ = 0;
        continue;
      }
      if (t < receiveStart_ + 1840) return;
      state_ = 0;
      const auto data = static_cast<std::uint8_t>(receivedBits_ >> 1);
      const bool start = receivedBits_ & 1;
      const bool parity = (receivedBits_ >> 9) & 1;
      const bool stop = (receivedBits_ >> 10) & 1;
      if (!start && stop && parity == oddParityBit(data)) {
        handleCommand(data, receiveStart_ + 1840);
      }
      continue;
    }
    if (t < sendStart_ + sendLength_ * kByteCell) return;
    state_ = 0;
    lastDx_ = lastDy_ = 0;
  }
}

void Ps2Mouse::writeLines(std::uint8_t value, std::int64_t t) {
  advance(t);
  const std::uint8_t old = hostLines_;
  hostLines_ = value;
  if (releases(value)) {
    requestPending_ = false;
    return;
  }
  if (!releases(old)) return;
  // The host has just pulled the line low.
  if (state_ == 1) return;
  if (state_ == 2) {
    // An interrupted packet is not lost: its motion goes out again in the next answer.
    accX_ = clampCounts(static_cast<std::int64_t>(accX_) + lastDx_);
    accY_ = clampCounts(static_cast<std::int64_t>(accY_) + lastDy_);
  }
  requestPending_ = true;
  lastDx_ = lastDy_ = 0;
  state_ = 0;
  requestTime_ = t + 40;
}

bool Ps2Mouse::readLines(std::int64_t t) {
  advance(t);
  if (!(hostLines_ & 0x04)) {
    // The mouse's clock line.
    if (state_ == 1) {
      const std::int64_t d = t - receiveStart_;
      return d >= 0 && d < 12 * kBitCell && d % kBitCell < 80;
    }
    if (state_ == 2) {
      const std::int64_t d = t - sendStart_;
      if (d < 0) return false;
      const std::int64_t inByte = d % kByteCell;
      return inByte < 1760 && inByte % kBitCell >= 80;
    }
    return false;
  }
  // The inverted data line.
  if (state_ == 1) return t >= receiveStart_ + 1760 && t < receiveStart_ + 1840;
  if (state_ == 2) {
    const std::int64_t d = t - sendStart_;
    if (d < 0) return false;
    const std::int64_t index = d / kByteCell;
    if (index >= sendLength_) return false;
    const std::uint8_t byte = sendBytes_[static_cast<std::size_t>(index)];
    const std::int64_t e = (d % kByteCell) / kBitCell;
    if (e == 0) return true;
    if (e <= 8) return ((byte >> (e - 1)) & 1) == 0;
    if (e == 9) return !oddParityBit(byte);
    return false;
  }
  return false;
}

void Ps2Mouse::reset() {
  const bool xFirst = xFirst_;
  *this = Ps2Mouse(xFirst);
}

}  // namespace velbra::logic::hardware
