#pragma once
// Reads a JSON file such as preferences.json before anything else of the shell starts, and
// parses JSON that comes from outside.

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velbra::win32::platform {

// The parsed document (a JSON null included); absent when the file cannot be opened or is not
// strict JSON (no comments, no trailing commas, well-formed UTF-8 in strings).
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path);

// Strict JSON text from outside the program (a file, the update feed); absent when it is not
// JSON or nests arrays and objects deeper than any document of ours.
std::optional<nlohmann::json> parseJsonText(std::string_view text);

}  // namespace velbra::win32::platform
