#include "infra/debug_server/rpc_messages.hpp"

#include <nlohmann/json.hpp>

namespace velbra::infra::debug {
namespace {

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

OutgoingMessage encodeRpcMessage(const nlohmann::json& message,
                                 std::optional<std::string_view> binaryKey) {
  if (binaryKey && message.is_object()) {
    const auto holder = message.find(std::string(*binaryKey));
    if (holder != message.end() && holder->is_object()) {
      const auto data = holder->find("data");
      if (data != holder->end() && data->is_binary()) {
        nlohmann::json rest = message;
        auto& inner = rest[std::string(*binaryKey)];
        const auto raw = std::move(inner["data"].get_binary());
        inner.erase("data");
        const std::string text = compact(rest);
        const auto length = static_cast<std::uint32_t>(text.size());
        OutgoingMessage out{2, {}};
        out.bytes.reserve(4 + text.size() + raw.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
          out.bytes.push_back(static_cast<char>(length >> shift));
        }
        out.bytes.append(text);
        out.bytes.append(raw.begin(), raw.end());
        return out;
      }
    }
  }
  return {1, compact(message)};
}

nlohmann::json rpcErrorObject(int code, std::string_view message, std::string_view dottedCode) {
  return {{"code", code}, {"message", message}, {"data", {{"code", dottedCode}}}};
}

OutgoingMessage rpcErrorResponse(const nlohmann::json& id, int code, std::string_view message,
                                 std::string_view dottedCode) {
  const nlohmann::json response{
      {"jsonrpc", "2.0"}, {"id", id}, {"error", rpcErrorObject(code, message, dottedCode)}};
  return encodeRpcMessage(response, std::nullopt);
}

}  // namespace velbra::infra::debug
