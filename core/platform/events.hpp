#pragma once
// The two faces of the core's event bus: services publish through EventSink, the debug server
// and other in-core consumers subscribe through EventSource and remove themselves again with
// the id `subscribe` returned (or an EventSubscription that does it on destruction).

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace velbra::platform {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void publish(std::string_view name, const nlohmann::json& payload) = 0;
};

using EventHandler = std::function<void(const std::string& name, const nlohmann::json& payload)>;

// Never reused within one source; 0 is no subscription (an empty handler is not added).
using SubscriptionId = std::uint64_t;

class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual SubscriptionId subscribe(EventHandler listener) = 0;
  // Unknown or already removed ids are ignored. Once it returns, no new call of the listener
  // starts; a call already running on another thread may still finish. A listener may remove
  // itself (or another) while it is being called.
  virtual void unsubscribe(SubscriptionId id) = 0;
};

// Owns one subscription and removes it when destroyed or reset. It holds the source weakly,
// so it may outlive the source.
class EventSubscription {
 public:
  EventSubscription() = default;
  EventSubscription(const std::shared_ptr<EventSource>& source, EventHandler listener);
  ~EventSubscription();
  EventSubscription(EventSubscription&& other) noexcept;
  EventSubscription& operator=(EventSubscription&& other) noexcept;
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;

  void reset();
  SubscriptionId id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  std::weak_ptr<EventSource> source_;
  SubscriptionId id_ = 0;
};

}  // namespace velbra::platform
