#include "platform/events.hpp"

#include <utility>

namespace velbra::platform {

EventSubscription::EventSubscription(const std::shared_ptr<EventSource>& source,
                                     EventHandler listener)
    : source_(source), id_(source ? source->subscribe(std::move(listener)) : 0) {}

EventSubscription::~EventSubscription() {
  reset();
}

EventSubscription::EventSubscription(EventSubscription&& other) noexcept
    : source_(std::move(other.source_)), id_(std::exchange(other.id_, 0)) {}

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
  if (this != &other) {
    reset();
    source_ = std::move(other.source_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void EventSubscription::reset() {
  const SubscriptionId id = std::exchange(id_, 0);
  if (id == 0) return;
  if (auto source = source_.lock()) source->unsubscribe(id);
  source_.reset();
}

}  // namespace velbra::platform
