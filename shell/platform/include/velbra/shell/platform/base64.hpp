#pragma once
// Base64 text as the core and the update site write it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velbra::win32::platform {

// Standard alphabet, '=' only at the end, a length that is a multiple of 4; "" is no bytes.
// Nothing for any other text (white space included).
std::optional<std::vector<std::uint8_t>> decodeStrictBase64(std::string_view text);

}  // namespace velbra::win32::platform
