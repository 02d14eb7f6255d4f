#pragma once
// The core's event bus. Services publish through the EventSink face; the owner gets every
// event as text through one primary listener, in-core consumers get the JSON value through
// the EventSource face. Nothing is called while the lock is held, so a listener may publish
// or subscribe in turn.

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
  void subscribe(platform::EventHandler listener) override;

  // An empty function removes the primary listener.
  void setPrimaryListener(PrimaryListener listener);
  // Drops the primary listener and every subscriber (the core is stopping).
  void clearListeners();

 private:
  using Listeners = std::vector<platform::EventHandler>;

  // Immutable snapshots: publishing copies two pointers under the lock instead of the list,
  // and a list changed meanwhile does not affect an event already being delivered.
  std::mutex lock_;
  std::shared_ptr<const PrimaryListener> primary_;
  std::shared_ptr<const Listeners> listeners_;
};

}  // namespace velbra::bootstrap
