#pragma once
// Paths cross the core's interfaces as UTF-8 text and become file-system paths only here. Both
// directions are strict: text that is not well-formed UTF-8 (overlong forms, surrogates, code
// points past U+10FFFF, cut sequences) raises std::system_error with EILSEQ, never a CoreError.

#include <filesystem>
#include <string>
#include <string_view>

namespace velbra::platform {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string pathToUtf8(const std::filesystem::path& path);

// True when `text` is well-formed UTF-8.
bool isWellFormedUtf8(std::string_view text) noexcept;

}  // namespace velbra::platform
