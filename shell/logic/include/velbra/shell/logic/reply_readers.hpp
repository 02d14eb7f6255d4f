#pragma once
// Lenient readers of reply JSON: a missing key or a value of another type gives an empty text,
// false, 0 or no value, never an exception. Strict readers (the file manager's) live with their
// controllers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/core_reply.hpp"

namespace velbra::win32::logic {

std::string stringField(const nlohmann::json& value, std::string_view key);
// True only for the boolean true.
bool boolField(const nlohmann::json& value, std::string_view key);
// JSON integers only (signed or unsigned within range); 1.5 gives no value.
std::optional<std::int64_t> integerField(const nlohmann::json& value, std::string_view key);
// integerField narrowed; 0 when missing or out of the type's range.
std::int32_t int32Field(const nlohmann::json& value, std::string_view key);
// Any JSON number; 0 otherwise.
double numberField(const nlohmann::json& value, std::string_view key);
// The element count when the key holds an array, else 0.
std::size_t arrayCount(const nlohmann::json& value, std::string_view key);
// The array under the key; null when the key is missing or holds something else.
const nlohmann::json* arrayField(const nlohmann::json& value, std::string_view key);

// A failed reply's message, or "操作失败。" when it has none.
std::string replyErrorText(const contracts::CoreReply& reply);
// The failed action's title, "失败：" and the reply's message.
std::string failureText(std::string_view title, std::string_view message);

}  // namespace velbra::win32::logic
