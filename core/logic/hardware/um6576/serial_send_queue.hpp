#pragma once
// The send side of an SB-2000 serial link: bytes wait in a FIFO, each with the delay after the
// previous send (or after queueing, when the link is idle); one send event is pending at a time.

#include <array>
#include <cstdint>

#include "contracts/hardware/scheduler.hpp"

namespace velbra::logic::hardware {

class SerialSendQueue {
 public:
  // Longer than any burst a device queues (the mouse's 30-byte identification).
  static constexpr int kCapacity = 64;

  struct Item {
    std::uint8_t byte = 0;
    contracts::hardware::MasterTime delay = 0;
  };

  SerialSendQueue(contracts::hardware::Scheduler& scheduler,
                  contracts::hardware::EventListener& listener, std::int32_t tag)
      : scheduler_(scheduler), listener_(listener), tag_(tag) {}
  ~SerialSendQueue() { clear(); }
  SerialSendQueue(const SerialSendQueue&) = delete;
  SerialSendQueue& operator=(const SerialSendQueue&) = delete;

  void push(std::uint8_t byte, contracts::hardware::MasterTime delay) {
    if (count_ == kCapacity) return;  // devices never queue this much; the byte is dropped
    items_[(head_ + count_) % kCapacity] = {byte, delay};
    ++count_;
    if (event_ == 0) event_ = scheduler_.schedule(scheduler_.now() + delay, listener_, tag_);
  }
  // At the send event: the front byte, with the next one scheduled after its own delay.
  std::uint8_t takeFront(contracts::hardware::MasterTime time) {
    event_ = 0;
    const std::uint8_t byte = items_[head_].byte;
    head_ = (head_ + 1) % kCapacity;
    --count_;
    if (count_ > 0) event_ = scheduler_.schedule(time + items_[head_].delay, listener_, tag_);
    return byte;
  }
  void clear() {
    if (event_ != 0) scheduler_.cancel(event_);
    event_ = 0;
    head_ = count_ = 0;
  }
  // Nothing queued and no send pending.
  bool idle() const { return count_ == 0 && event_ == 0; }
  int size() const { return count_; }

 private:
  contracts::hardware::Scheduler& scheduler_;
  contracts::hardware::EventListener& listener_;
  const std::int32_t tag_;
  std::array<Item, kCapacity> items_{};
  int head_ = 0;
  int count_ = 0;
  contracts::hardware::EventId event_ = 0;
};

}  // namespace velbra::logic::hardware
