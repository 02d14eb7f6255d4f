#pragma once
// The core's event bus. Services publish through the EventSink face; the owner gets every
// event as text through one primary listener, in-core consumers get the JSON value through
// the EventSource face. Nothing is called while the lock is held, so a listener may publish,
// subscribe or unsubscribe in turn.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/events.hpp"

namespace velbra::bootstrap {

class CoreEvents final : public platform::EventSink, public platform::EventSource {
 public:
  using PrimaryListener = std::function<void(const std::string& name, const std::string& payload)>;

  CoreEvents();
  ~CoreEvents() override;

  // The primary listener's exception reaches the publisher (and the subscribers miss that
  // event); a subscriber's exception is swallowed and the next subscriber still runs.
  void publish(std::string_view name, const nlohmann::json& payload) override;
  platform::SubscriptionId subscribe(platform::EventHandler listener) override;
  void unsubscribe(platform::SubscriptionId id) override;
  // Subscribers currently registered (the primary listener not counted).
  std::size_t subscriberCount();

  // An empty function removes the primary listener.
  void setPrimaryListener(PrimaryListener listener);
  // Drops the primary listener and every subscriber (the core is stopping).
  void clearListeners();

 private:
  struct Subscriber {
    platform::SubscriptionId id;
    platform::EventHandler handler;
    // Cleared on removal, so a snapshot taken before it skips the listener from then on.
    std::atomic<bool> live{true};
  };
  using Listeners = std::vector<std::shared_ptr<Subscriber>>;

  // Immutable snapshots: publishing copies two pointers under the lock instead of the list,
  // and a list changed meanwhile does not add listeners to an event already being delivered.
  // A change copies only the pointers, never the handlers.
  std::mutex lock_;
  std::shared_ptr<const PrimaryListener> primary_;
  std::shared_ptr<const Listeners> listeners_;
  platform::SubscriptionId nextId_ = 1;
};

}  // namespace velbra::bootstrap
