#pragma once
// An array of texts, such as names or paths. Both counts are checked before any item; each item
// is then read as a text under its own path, with its lengths in code points.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velbra::requests::codec {

std::vector<std::string> readTexts(const nlohmann::json& value, std::string_view path,
                                   std::optional<std::size_t> minCount,
                                   std::optional<std::size_t> maxCount,
                                   std::optional<std::size_t> minLength,
                                   std::optional<std::size_t> maxLength = std::nullopt);

}  // namespace velbra::requests::codec
