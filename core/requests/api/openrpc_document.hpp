#pragma once
// The OpenRPC 1.3.2 document that a debug connection's rpc.discover returns, generated from the
// modules' method and event descriptions.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace velbra::requests::api {

// The document as one UTF-8 text, members in their documented order.
std::string openRpcText();

// Parsed without exceptions; null when the text does not parse.
std::shared_ptr<const nlohmann::json> parseOpenRpcDocument(std::string_view text);

}  // namespace velbra::requests::api
