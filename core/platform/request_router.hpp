#pragma once
// Every JSON-RPC method of the core is a named handler here. Modules add their methods while
// the core starts (only under their own prefix, once each); afterwards the table is only read,
// from any number of threads at once, without a lock.

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cancellation_token.hpp"

namespace velbra::platform {

using RequestHandler =
    std::function<nlohmann::json(const nlohmann::json& params, const CancellationToken& token)>;

class RequestRouter {
 public:
  RequestRouter();
  ~RequestRouter();
  RequestRouter(const RequestRouter&) = delete;
  RequestRouter& operator=(const RequestRouter&) = delete;

  // Wiring errors (std::logic_error): a name outside "<module>.", an empty handler, a name
  // already taken (the first handler stays).
  void add(std::string_view module, std::string_view method, RequestHandler handler);

  // CoreError "core.unknownRequest" for a name nobody registered; the handler's own
  // exceptions pass through unchanged.
  nlohmann::json dispatch(std::string_view method, const nlohmann::json& params,
                          const CancellationToken& token) const;

  // Every registered name in ascending byte order.
  std::vector<std::string> methods() const;

 private:
  std::map<std::string, RequestHandler, std::less<>> handlers_;
};

// {"code":...,"message":...}, compact, invalid UTF-8 replaced by U+FFFD.
std::string errorReplyText(std::string_view code, const std::string& message);

}  // namespace velbra::platform
