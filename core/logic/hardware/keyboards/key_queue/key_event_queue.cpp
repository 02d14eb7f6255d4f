#include "logic/hardware/keyboards/key_queue/key_event_queue.hpp"

#include <algorithm>

namespace velbra::logic::hardware {

bool KeyEventQueue::willBeDown(std::string_view code) const {
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
    if (it->code == code) return it->down;
  }
  return std::find(held_.begin(), held_.end(), code) != held_.end();
}

void KeyEventQueue::setHeld(const std::string& code, bool down) {
  const auto at = std::find(held_.begin(), held_.end(), code);
  if (down && at == held_.end()) held_.push_back(code);
  if (!down && at != held_.end()) held_.erase(at);
}

}  // namespace velbra::logic::hardware
