#pragma once
// The two faces of the core's event bus: services publish through EventSink, the debug server
// and other in-core consumers subscribe through EventSource (there is no unsubscribe).

#include <functional>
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

class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual void subscribe(EventHandler listener) = 0;
};

}  // namespace velbra::platform
