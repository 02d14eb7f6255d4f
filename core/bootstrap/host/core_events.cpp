#include "bootstrap/host/core_events.hpp"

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
  for (const auto& listener : *listeners) {
    try {
      listener(eventName, payload);
    } catch (...) {
      // One failing consumer must not starve the others or the publisher.
    }
  }
}

void CoreEvents::subscribe(platform::EventHandler listener) {
  if (!listener) return;
  std::lock_guard guard(lock_);
  auto next = std::make_shared<Listeners>(*listeners_);
  next->push_back(std::move(listener));
  listeners_ = std::move(next);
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
  // The old listeners are released here, outside the lock: their captures may publish.
}

}  // namespace velbra::bootstrap
