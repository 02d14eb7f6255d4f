#pragma once
// The one shape of the shell handlers' core chains: send a request, hand a failure to the caller
// unchanged, go on with the result of a success.

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"

namespace velbra::win32::entry {

// next(result, reply) runs only after a successful reply and answers through reply itself.
template <typename Next>
void thenOnSuccess(contracts::CoreGateway& gateway, std::string method, nlohmann::json params,
                   contracts::ReplyFunction reply, Next next) {
  gateway.request(std::move(method), std::move(params),
                  [reply = std::move(reply), next = std::move(next)](contracts::CoreReply answer) {
                    if (!answer.ok) return reply(std::move(answer));
                    next(std::move(answer.result), reply);
                  });
}

// The answer of a desktop adapter that returns an error text: {} when it is empty, else the
// handler's code with its prefix in front of the text.
inline contracts::CoreReply emptyOrError(const std::string& failure, const char* code,
                                         const std::string& prefix) {
  if (failure.empty()) return contracts::successReply(nlohmann::json::object());
  return contracts::errorReply(code, prefix + failure);
}

// A string member of an object result, or the empty text.
inline std::string textField(const nlohmann::json& result, std::string_view name) {
  if (!result.is_object()) return {};
  const auto found = result.find(name);
  return found != result.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A member of an object result, or the fallback.
inline nlohmann::json memberOr(const nlohmann::json& result, std::string_view name,
                               nlohmann::json fallback) {
  if (!result.is_object()) return fallback;
  const auto found = result.find(name);
  return found == result.end() ? std::move(fallback) : *found;
}

}  // namespace velbra::win32::entry
