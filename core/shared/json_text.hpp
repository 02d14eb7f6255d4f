#pragma once
// The one way the core turns a JSON value into text: compact, keys in ascending byte order,
// invalid UTF-8 replaced by U+FFFD instead of failing.

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace velbra::shared {

std::string jsonText(const nlohmann::json& value);

}  // namespace velbra::shared
