#pragma once
// How one request becomes its reply: parse the parameters, dispatch, and turn the outcome
// into the success text or the error text. Failures that are not a CoreError are logged and
// answered with "core.internal", so no detail of an internal fault reaches the client.

#include <string>
#include <string_view>

namespace velbra::platform {
class RequestRouter;
class ErrorLog;
class CancellationToken;
}  // namespace velbra::platform

namespace velbra::bootstrap {

// The text before the first "." of a method; empty when there is none.
std::string moduleOfMethod(std::string_view method);

struct RequestReply {
  bool ok = false;
  std::string text;  // the result's JSON text, or {"code":...,"message":...}
};

// Never lets an exception of the handler escape.
RequestReply runRequest(const platform::RequestRouter& router, platform::ErrorLog& errorLog,
                        std::string_view requestId, std::string_view method,
                        std::string_view paramsText, const platform::CancellationToken& token);

}  // namespace velbra::bootstrap
