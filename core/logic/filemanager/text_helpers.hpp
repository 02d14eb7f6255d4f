#pragma once
// Text, date and encoding helpers shared by the disk file systems.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "contracts/filemanager/disk_file_system.hpp"

namespace velbra::logic::filemanager {

using contracts::filemanager::DateTime;

// Appends a code point up to U+FFFF in UTF-8.
void appendUtf8(std::string& out, std::uint32_t codePoint);
// Code page 437 to UTF-8; control bytes and 0x7F become '?'.
std::string cp437ToUtf8(std::span<const std::uint8_t> bytes);
std::string encodeBase64(std::span<const std::uint8_t> bytes);
DateTime localNow();
// "YYYY-MM-DD HH:MM".
std::string formatTimestamp(const DateTime& time);
// Equal after folding A-Z to a-z; other bytes compare exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool isPrintableAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);
// A name the host accepts: control bytes and <>:"/\|?* become '_', trailing dots and spaces go.
std::string windowsFileName(std::string_view name);
// The text after the last '/' or '\\' (the whole text when it has neither).
std::string fileNameOf(std::string_view path);

}  // namespace velbra::logic::filemanager
