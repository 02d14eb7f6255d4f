#include "logic/machine_debug/event_log.hpp"

#include <algorithm>

namespace velbra::logic::machine_debug {

void EventLog::start(std::uint32_t maxEvents) {
  maxEvents_ = std::clamp<std::uint32_t>(maxEvents, 1, kMaxEvents);
  dropped_ = 0;
  events_.clear();
  active_ = true;
  started_ = true;
}

contracts::hardware::EventLogOutput EventLog::query(std::optional<std::uint64_t> fromFrame,
                                                    std::uint32_t maxEvents,
                                                    std::uint64_t currentFrame) const {
  auto first = events_.begin();
  if (fromFrame) {
    while (first != events_.end() && first->frame < *fromFrame) ++first;
  }
  const auto available = static_cast<std::uint64_t>(events_.end() - first);
  if (available > maxEvents) first += static_cast<std::ptrdiff_t>(available - maxEvents);
  contracts::hardware::EventLogOutput out;
  out.active = active_;
  out.frame = currentFrame;
  out.dropped = dropped_;
  out.events.assign(first, events_.end());
  return out;
}

}  // namespace velbra::logic::machine_debug
