#pragma once
// The record every module's registration function receives while the core starts: the shared
// platform objects, the router, the service table keyed by contract type, and the lists of
// stop hooks and started callbacks. It lives only during the start; a module that needs a
// service later keeps its own shared pointer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace velbra::platform {
class RequestRouter;
class EventSink;
class EventSource;
class ErrorLog;
class Clock;
class FrameOutput;
}  // namespace velbra::platform

namespace velbra::bootstrap {

inline constexpr std::string_view kCoreVersion = "0.11.3";

// Contract type to the service, held as that contract type.
using ServiceTable = std::map<std::type_index, std::shared_ptr<void>>;
using Hook = std::function<void()>;

// Readable name of a contract type, as the wiring errors show it.
std::string serviceTypeName(const std::type_info& type);
// std::logic_error "服务重复登记：<type>" / "服务尚未登记：<type>".
[[noreturn]] void throwServiceAlreadyProvided(const std::type_info& type);
[[noreturn]] void throwServiceNotProvided(const std::type_info& type);

struct ModuleRegistry {
  platform::RequestRouter& router;
  std::shared_ptr<platform::EventSink> events;
  std::shared_ptr<platform::ErrorLog> errorLog;
  std::shared_ptr<platform::Clock> clock;
  std::string appVersion;
  std::string coreVersion{kCoreVersion};
  std::filesystem::path userDataPath;
  std::filesystem::path bundledPluginsPath;  // empty when not given
  std::shared_ptr<platform::FrameOutput> frames;
  ServiceTable& services;
  std::vector<Hook>& stopHooks;         // run last to first when the core stops
  std::vector<Hook>& startedCallbacks;  // run in order once every module is registered
  std::shared_ptr<platform::EventSource> eventSource;
  std::optional<std::uint16_t> debugPort;

  // Files `service` under the contract type T, which must be named explicitly
  // (provide<contracts::x::Service>(impl)); one object may be filed under several types.
  template <class T>
  void provide(std::type_identity_t<std::shared_ptr<T>> service) {
    if (!services.try_emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(service)))
             .second) {
      throwServiceAlreadyProvided(typeid(T));
    }
  }

  template <class T>
  std::shared_ptr<T> get() const {
    const auto it = services.find(std::type_index(typeid(T)));
    if (it == services.end()) throwServiceNotProvided(typeid(T));
    return std::static_pointer_cast<T>(it->second);
  }
};

}  // namespace velbra::bootstrap
