#pragma once
// Check functions for client JSON. Every reader of request parameters, launch options and
// input messages calls them field by field; the first offence throws a SchemaError whose
// message is the JSON path of the value followed by a fixed complaint.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velbra::shared::schema {

// Paths: "params" + ".drive", "axes" + "[3]".
std::string fieldPath(std::string_view objectPath, std::string_view key);
std::string itemPath(std::string_view arrayPath, std::size_t index);

// A required field that is absent: "<fieldPath> 缺少".
[[noreturn]] void throwMissing(std::string_view fieldPath);

// Unicode code points of UTF-8 text: every byte that is not a continuation byte counts.
std::size_t codePointCount(std::string_view text) noexcept;

void requireObject(const nlohmann::json& value, std::string_view path);
// Parameters of a method that takes none: an object without any key.
void requireEmptyObject(const nlohmann::json& value, std::string_view path);

// Null when the key is absent or the value is not an object; a JSON null member is present.
const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key);
// Absent: "缺少字段 <key>" (no path in front).
const nlohmann::json& requireField(const nlohmann::json& object, std::string_view key);

// Reports the first key, in ascending byte order, that is not in `allowed`.
void rejectUnknownFields(const nlohmann::json& object, std::string_view path,
                         std::span<const std::string_view> allowed);
void rejectUnknownFields(const nlohmann::json& object, std::string_view path,
                         std::initializer_list<std::string_view> allowed);

// The value of a key the reader requires; absent: "<path>.<key> 缺少". A JSON null is present
// and goes on to the type check.
const nlohmann::json& requiredMember(const nlohmann::json& object, std::string_view path,
                                     std::string_view key);
// The value of an optional key; null when the key is absent or holds JSON null.
const nlohmann::json* optionalMember(const nlohmann::json& object, std::string_view key);

// An array with its item count: " 应为数组", then " 至少 N 项" or " 最多 N 项".
const nlohmann::json& requireArray(const nlohmann::json& value, std::string_view path,
                                   std::optional<std::size_t> minCount = std::nullopt,
                                   std::optional<std::size_t> maxCount = std::nullopt);

bool readBoolean(const nlohmann::json& value, std::string_view path);

std::int64_t readInteger(const nlohmann::json& value, std::string_view path,
                         std::optional<std::int64_t> minimum = std::nullopt,
                         std::optional<std::int64_t> maximum = std::nullopt);

double readNumber(const nlohmann::json& value, std::string_view path,
                  std::optional<double> minimum = std::nullopt,
                  std::optional<double> maximum = std::nullopt);

// Lengths in code points; `allowed` empty means any value.
std::string readString(const nlohmann::json& value, std::string_view path,
                       std::optional<std::size_t> minLength, std::optional<std::size_t> maxLength,
                       std::span<const std::string_view> allowed);
std::string readString(const nlohmann::json& value, std::string_view path,
                       std::optional<std::size_t> minLength = std::nullopt,
                       std::optional<std::size_t> maxLength = std::nullopt,
                       std::initializer_list<std::string_view> allowed = {});

std::vector<bool> readBoolArray(const nlohmann::json& value, std::string_view path,
                                std::optional<std::size_t> minCount = std::nullopt,
                                std::optional<std::size_t> maxCount = std::nullopt);

// Each item a number from -1.0 to 1.0.
std::vector<double> readAxisArray(const nlohmann::json& value, std::string_view path,
                                  std::optional<std::size_t> minCount = std::nullopt,
                                  std::optional<std::size_t> maxCount = std::nullopt);

// The result of a method that returns nothing: {}.
nlohmann::json writeEmptyObject();
void writeEmptyResult(nlohmann::json& result);

}  // namespace velbra::shared::schema
