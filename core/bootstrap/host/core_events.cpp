#include "bootstrap/host/core_events.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

#include "shared/json_text.hpp"

namespace velbra::bootstrap {

CoreEvents::CoreEvents() : listeners_(std::make_shared<const Listeners>()) {}
CoreEvents::~CoreEvents() = default;

void CoreEvents::publish(std::string_view name, const nlohmann::json& payload) {
  std::shared_ptr<const PrimaryListener> primary;
  std::shared_ptr<const Listeners> listeners;
  {
    std::lock_guard guard(lock_);
    primary = primary_;
    listeners = listeners_;
  }
  if (!primary && listeners->empty()) return;

  const std::string eventName(name);
  if (primary) (*primary)(eventName, shared::jsonText(payload));
  for (const auto& subscriber : *listeners) {
    if (!subscriber->live.load(std::memory_order_acquire)) continue;
    try {
      subscriber->handler(eventName, payload);
    } catch (...) {
      // One failing consumer must not starve the others or the publisher.
    }
  }
}

platform::SubscriptionId CoreEvents::subscribe(platform::EventHandler listener) {
  if (!listener) return 0;
  auto subscriber = std::make_shared<Subscriber>();
  subscriber->handler = std::move(listener);
  std::lock_guard guard(lock_);
  subscriber->id = nextId_++;
  auto next = std::make_shared<Listeners>();
  next->reserve(listeners_->size() + 1);
  *next = *listeners_;
  next->push_back(std::move(subscriber));
  const auto id = next->back()->id;
  listeners_ = std::move(next);
  return id;
}

void CoreEvents::unsubscribe(platform::SubscriptionId id) {
  if (id == 0) return;
  std::shared_ptr<const Listeners> old;  // released after the lock: captures may publish
  std::lock_guard guard(lock_);
  const auto& current = *listeners_;
  std::size_t at = 0;
  while (at < current.size() && current[at]->id != id) ++at;
  if (at == current.size()) return;
  current[at]->live.store(false, std::memory_order_release);
  auto next = std::make_shared<Listeners>();
  next->reserve(current.size() - 1);
  next->insert(next->end(), current.begin(), current.begin() + static_cast<std::ptrdiff_t>(at));
  next->insert(next->end(), current.begin() + static_cast<std::ptrdiff_t>(at) + 1, current.end());
  old = std::exchange(listeners_, std::move(next));
}

std::size_t CoreEvents::subscriberCount() {
  std::lock_guard guard(lock_);
  return listeners_->size();
}

void CoreEvents::setPrimaryListener(PrimaryListener listener) {
  auto next = listener ? std::make_shared<const PrimaryListener>(std::move(listener)) : nullptr;
  std::lock_guard guard(lock_);
  primary_ = std::move(next);
}

void CoreEvents::clearListeners() {
  std::shared_ptr<const PrimaryListener> oldPrimary;
  std::shared_ptr<const Listeners> oldListeners;
  auto empty = std::make_shared<const Listeners>();
  {
    std::lock_guard guard(lock_);
    oldPrimary = std::move(primary_);
    oldListeners = std::exchange(listeners_, std::move(empty));
  }
  for (const auto& subscriber : *oldListeners)
    subscriber->live.store(false, std::memory_order_release);
  // The old listeners are released here, outside the lock: their captures may publish.
}

}  // namespace velbra::bootstrap
