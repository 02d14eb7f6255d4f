#pragma once
// The one request operation the shell's controllers and commands use; the router answers shell
// methods itself and forwards the core methods the window may call.

#include <string>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"

namespace velbra::win32::contracts {

class RequestBroker {
 public:
  virtual ~RequestBroker() = default;

  virtual void request(std::string method, nlohmann::json params, ReplyFunction reply) = 0;
};

}  // namespace velbra::win32::contracts
