#pragma once
// The shell's own text and path conversions. Unlike the toolkit's conversions, which put U+FFFD
// in place of bad input, these are strict: text that is not well-formed gives an empty result,
// never a partial one. Text inside the shell is UTF-8; UTF-16 is the toolkit's index space.

#include <filesystem>
#include <string>
#include <string_view>

namespace velbra::win32::platform {

// Empty for empty input and for text that is not well-formed UTF-8 (cut sequences, overlong forms,
// surrogates, code points past U+10FFFF).
std::u16string utf8ToWide(std::string_view text);
// Empty for empty input and for text with an unpaired surrogate.
std::string wideToUtf8(std::u16string_view text);

// True when `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text) noexcept;
// `text` when it is well-formed UTF-8, else empty (the rule for arguments and dropped paths).
std::string strictUtf8(std::string_view text);

// The path of UTF-8 text; empty when the text is not well-formed.
std::filesystem::path pathFromUtf8(std::string_view text);
// The UTF-8 text of a path; empty when its bytes are not well-formed UTF-8.
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace velbra::win32::platform
