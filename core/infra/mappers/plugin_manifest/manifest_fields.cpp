#include "infra/mappers/plugin_manifest/manifest_fields.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "shared/core_error.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::infra::mappers::manifest {

using nlohmann::json;
namespace schema = shared::schema;

void fail(std::string_view path, std::string_view complaint) {
  std::string message(path);
  message += complaint;
  throw shared::SchemaError(std::move(message));
}

const json& requireKey(const json& object, std::string_view key, std::string_view path) {
  const json* member = schema::findMember(object, key);
  if (member == nullptr) schema::throwMissing(schema::fieldPath(path, key));
  return *member;
}

std::string readStringField(const json& object, std::string_view key, std::string_view path,
                            std::size_t minLength, std::size_t maxLength, Allowed allowed) {
  return schema::readString(requireKey(object, key, path), schema::fieldPath(path, key), minLength,
                            maxLength, allowed);
}

std::optional<std::string> readOptionalString(const json& object, std::string_view key,
                                              std::string_view path, std::size_t minLength,
                                              std::size_t maxLength, Allowed allowed) {
  const json* member = schema::findMember(object, key);
  if (member == nullptr) return std::nullopt;
  return schema::readString(*member, schema::fieldPath(path, key), minLength, maxLength, allowed);
}

std::string readIdentifierValue(const json& value, std::string_view path, std::size_t maxLength) {
  std::string text = schema::readString(value, path, 1, maxLength);
  if (!isIdentifierText(text, 1, text.size())) fail(path, kIdentifierComplaint);
  return text;
}

std::string readIdentifierField(const json& object, std::string_view key, std::string_view path,
                                std::size_t maxLength) {
  return readIdentifierValue(requireKey(object, key, path), schema::fieldPath(path, key),
                             maxLength);
}

std::int64_t readIntegerField(const json& object, std::string_view key, std::string_view path,
                              std::int64_t minimum, std::int64_t maximum) {
  return schema::readInteger(requireKey(object, key, path), schema::fieldPath(path, key), minimum,
                             maximum);
}

std::optional<std::int64_t> readOptionalInteger(const json& object, std::string_view key,
                                                std::string_view path, std::int64_t minimum,
                                                std::int64_t maximum) {
  const json* member = schema::findMember(object, key);
  if (member == nullptr) return std::nullopt;
  return schema::readInteger(*member, schema::fieldPath(path, key), minimum, maximum);
}

bool readFlagField(const json& object, std::string_view key, std::string_view path) {
  const json* member = schema::findMember(object, key);
  return member != nullptr && schema::readBoolean(*member, schema::fieldPath(path, key));
}

namespace {

const json& checkArray(const json& value, const std::string& path, std::size_t minCount,
                       std::size_t maxCount) {
  if (!value.is_array()) fail(path, " 应为数组");
  if (value.size() < minCount) fail(path, " 至少 " + std::to_string(minCount) + " 项");
  if (value.size() > maxCount) fail(path, " 最多 " + std::to_string(maxCount) + " 项");
  return value;
}

bool isHexDigit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c) noexcept {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

}  // namespace

const json& readArrayField(const json& object, std::string_view key, std::string_view path,
                           std::size_t minCount, std::size_t maxCount) {
  return checkArray(requireKey(object, key, path), schema::fieldPath(path, key), minCount,
                    maxCount);
}

const json* readOptionalArray(const json& object, std::string_view key, std::string_view path,
                              std::size_t minCount, std::size_t maxCount) {
  const json* member = schema::findMember(object, key);
  if (member == nullptr) return nullptr;
  return &checkArray(*member, schema::fieldPath(path, key), minCount, maxCount);
}

std::uint16_t parseAddressText(std::string_view text, std::string_view path) {
  if (text.size() < 2 || text.size() > 5 || text.front() != '$' ||
      !std::all_of(text.begin() + 1, text.end(), isHexDigit)) {
    fail(path, " 的地址应写成 $XXXX（十六进制，1 到 4 位）");
  }
  unsigned value = 0;
  for (char c : text.substr(1)) value = value * 16 + hexValue(c);
  return static_cast<std::uint16_t>(value);
}

contracts::mappers::VersionNumber parseVersionText(std::string_view text, std::string_view path) {
  std::uint32_t parts[3] = {};
  std::size_t part = 0;
  std::size_t start = 0;
  const auto bad = [&] { fail(path, " 应为 主.次.修订，如 1.0.0"); };
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view digits = text.substr(start, dot - start);
    if (part == 3 || digits.empty() || digits.size() > 9 ||
        (digits.size() > 1 && digits.front() == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      bad();
    }
    std::uint32_t value = 0;
    for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    parts[part++] = value;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (part != 3) bad();
  return {parts[0], parts[1], parts[2]};
}

bool isIdentifierText(std::string_view text, std::size_t minimum, std::size_t maximum) noexcept {
  if (text.size() < minimum || text.size() > maximum || text.empty() || text.front() == '-') {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool isCamelCaseText(std::string_view text) noexcept {
  if (text.empty() || text.size() > 32 || text.front() < 'a' || text.front() > 'z') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace velbra::infra::mappers::manifest
