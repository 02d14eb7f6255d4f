#pragma once
// The RequestBroker of the shell's controllers: answers the shell-only methods with the handler
// sets registered at start-up, forwards the core methods the window may call to the gateway and
// refuses the rest (path-bearing and debugging core methods included) as unknown.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/error_logger.hpp"
#include "velbra/shell/contracts/request_broker.hpp"

namespace velbra::win32::entry {

using ShellRequestHandler =
    std::function<void(const nlohmann::json& params, contracts::ReplyFunction reply)>;
using ShellRequestHandlers = std::map<std::string, ShellRequestHandler, std::less<>>;

// How the window may reach a core method.
enum class CoreMethodKind : std::int32_t {
  callable = 0,   // forwarded to the gateway
  mainOnly = 1,   // takes paths: only the shell's own handlers send it
  debugOnly = 2,  // debugging clients only
};

struct CoreMethodRow {
  std::string_view method;
  CoreMethodKind kind;
};

// The 28 methods only the shell carries out, in their fixed order.
std::span<const std::string_view> shellMethods();
// Every core method but rpc.discover, with its kind.
std::span<const CoreMethodRow> coreMethods();
std::optional<CoreMethodKind> coreMethodKind(std::string_view method);

class MainRequestRouter final : public contracts::RequestBroker {
 public:
  MainRequestRouter(contracts::CoreGateway& gateway, contracts::ErrorLogger& errors);
  MainRequestRouter(const MainRequestRouter&) = delete;
  MainRequestRouter& operator=(const MainRequestRouter&) = delete;

  // std::logic_error for a method outside the shell's table or registered before; the entries
  // before the failing one stay registered.
  void add(ShellRequestHandlers handlers);
  void request(std::string method, nlohmann::json params, contracts::ReplyFunction reply) override;

 private:
  contracts::CoreGateway& gateway_;
  contracts::ErrorLogger& errors_;
  ShellRequestHandlers handlers_;
};

}  // namespace velbra::win32::entry
