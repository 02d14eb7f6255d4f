#pragma once
// A machine's keyboard engine K behind the shared key queue: host keys go in as they come and
// reach K (its setKey) one change at a time, each after K's own scan has begun once more since
// the one before (its scans counter). The machine calls atFrame before every frame it runs.

#include <string_view>

#include "logic/hardware/keyboards/key_queue/key_event_queue.hpp"

namespace velbra::bootstrap::hardware {

template <class K>
class QueuedKeys {
 public:
  explicit QueuedKeys(K& keyboard) : keyboard_(keyboard) {}

  void key(std::string_view code, bool down) {
    queue_.push(code, down, keyboard_.scans(), apply());
  }
  void atFrame() { queue_.atFrame(keyboard_.scans(), apply()); }
  // A reset that keeps held keys hands the queue over at once.
  void flush() { queue_.flush(apply()); }
  // Power: the keyboard starts with every key up and nothing queued.
  void clear() { queue_.clear(); }

  const logic::hardware::KeyEventQueue& queue() const { return queue_; }

 private:
  auto apply() {
    return [this](std::string_view code, bool down) { keyboard_.setKey(code, down); };
  }

  K& keyboard_;
  logic::hardware::KeyEventQueue queue_;
};

}  // namespace velbra::bootstrap::hardware
