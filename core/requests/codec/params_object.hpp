#pragma once
// One parameter object being read field by field. The constructor makes the checks every
// reader starts with (an object, no key outside the reader's list); each read then takes one
// key under the object's path. A required key that is absent fails with "<path>.<key> 缺少";
// an optional key that is absent or JSON null gives an empty optional. Nested objects and arrays
// go to their own readers with the member and its path; readTexts is the one for text arrays.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velbra::requests::codec {

using Count = std::optional<std::size_t>;
using Bound = std::optional<std::int64_t>;
using Allowed = std::initializer_list<std::string_view>;

class ParamsObject {
 public:
  ParamsObject(const nlohmann::json& value, std::string_view path, Allowed keys);

  const std::string& path() const noexcept { return path_; }
  std::string pathOf(std::string_view key) const;

  // The raw member, for nested readers; null when optional and absent or JSON null.
  const nlohmann::json& required(std::string_view key) const;
  const nlohmann::json* optional(std::string_view key) const;

  // A member read by a nested reader, called as `read(member, memberPath, extra...)`.
  template <class Read, class... Extra>
  auto nested(std::string_view key, Read read, const Extra&... extra) const {
    return read(required(key), pathOf(key), extra...);
  }
  template <class Read, class... Extra>
  auto optionalNested(std::string_view key, Read read, const Extra&... extra) const
      -> std::optional<decltype(read(required(key), pathOf(key), extra...))> {
    const nlohmann::json* member = optional(key);
    if (member == nullptr) return std::nullopt;
    return read(*member, pathOf(key), extra...);
  }

  std::int64_t integer(std::string_view key, Bound minimum = {}, Bound maximum = {}) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key, Bound minimum = {},
                                              Bound maximum = {}) const;

  double number(std::string_view key, std::optional<double> minimum = {},
                std::optional<double> maximum = {}) const;
  std::optional<double> optionalNumber(std::string_view key, std::optional<double> minimum = {},
                                       std::optional<double> maximum = {}) const;

  bool boolean(std::string_view key) const;
  std::optional<bool> optionalBoolean(std::string_view key) const;

  std::string text(std::string_view key, Count minLength = {}, Count maxLength = {},
                   Allowed allowed = {}) const;
  std::optional<std::string> optionalText(std::string_view key, Count minLength = {},
                                          Count maxLength = {}, Allowed allowed = {}) const;

 private:
  const nlohmann::json& value_;
  std::string path_;
};

// Both counts are checked before any item; each item is a text under its own path.
std::vector<std::string> readTexts(const nlohmann::json& value, std::string_view path,
                                   Count minCount, Count maxCount, Count minLength,
                                   Count maxLength = {});

}  // namespace velbra::requests::codec
