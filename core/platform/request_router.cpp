#include "platform/request_router.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "shared/core_error.hpp"
#include "shared/json_text.hpp"

namespace velbra::platform {

void throwIfCancelled(const CancellationToken& token) {
  if (token.cancelled()) throw shared::CoreError("core.cancelled", "请求已取消");
}

RequestRouter::RequestRouter() = default;
RequestRouter::~RequestRouter() = default;

void RequestRouter::add(std::string_view module, std::string_view method, RequestHandler handler) {
  const bool prefixed = method.size() > module.size() + 1 && method.starts_with(module) &&
                        method[module.size()] == '.';
  if (!prefixed) throw std::logic_error("请求名必须以模块名开头：" + std::string(method));
  if (!handler) throw std::logic_error("请求没有处理函数：" + std::string(method));
  if (!handlers_.try_emplace(std::string(method), std::move(handler)).second) {
    throw std::logic_error("请求重复登记：" + std::string(method));
  }
}

nlohmann::json RequestRouter::dispatch(std::string_view method, const nlohmann::json& params,
                                       const CancellationToken& token) const {
  const auto it = handlers_.find(method);
  if (it == handlers_.end()) {
    throw shared::CoreError("core.unknownRequest", "没有这个请求：" + std::string(method));
  }
  return it->second(params, token);
}

std::vector<std::string> RequestRouter::methods() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  for (const auto& entry : handlers_) names.push_back(entry.first);
  return names;
}

std::string errorReplyText(std::string_view code, const std::string& message) {
  nlohmann::json reply = nlohmann::json::object();
  reply["code"] = std::string(code);
  reply["message"] = message;
  return shared::jsonText(reply);
}

}  // namespace velbra::platform
