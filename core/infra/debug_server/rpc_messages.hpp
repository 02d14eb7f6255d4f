#pragma once
// JSON-RPC 2.0 messages as the debug session writes them: compact text with sorted keys and
// unescaped UTF-8 (invalid bytes become U+FFFD), error objects, and the binary form of a
// message whose result or params carry raw bytes under "data".

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velbra::infra::debug {

struct OutgoingMessage {
  std::uint8_t opcode = 1;  // 1 text frame, 2 binary frame
  std::string bytes;
};

// Binary form: the JSON length as 4 bytes big-endian, the JSON without "data", the raw bytes.
OutgoingMessage encodeRpcMessage(const nlohmann::json& message,
                                 std::optional<std::string_view> binaryKey);
nlohmann::json rpcErrorObject(int code, std::string_view message, std::string_view dottedCode);
OutgoingMessage rpcErrorResponse(const nlohmann::json& id, int code, std::string_view message,
                                 std::string_view dottedCode);

}  // namespace velbra::infra::debug
