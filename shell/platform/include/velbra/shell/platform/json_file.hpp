#pragma once
// Reads a JSON file such as preferences.json before anything else of the shell starts.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace velbra::win32::platform {

// The parsed document (a JSON null included); absent when the file cannot be opened or is not
// strict JSON (no comments, no trailing commas, well-formed UTF-8 in strings).
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path);

}  // namespace velbra::win32::platform
