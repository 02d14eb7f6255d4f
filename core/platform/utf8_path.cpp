#include "platform/utf8_path.hpp"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>

namespace velbra::platform {

namespace {

[[noreturn]] void throwIllegal(const char* what) {
  throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), what);
}

void requireUsable(std::string_view text, const char* what) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      !isWellFormedUtf8(text)) {
    throwIllegal(what);
  }
}

}  // namespace

bool isWellFormedUtf8(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      const std::uint8_t min = k == 1 ? low : 0x80;
      const std::uint8_t max = k == 1 ? high : 0xBF;
      if (next < min || next > max) return false;
    }
    i += length;
  }
  return true;
}

std::filesystem::path pathFromUtf8(std::string_view text) {
  requireUsable(text, "路径不是合格的 UTF-8 文字");
  return std::filesystem::path(std::string(text));
}

std::string pathToUtf8(const std::filesystem::path& path) {
  std::string text = path.native();
  requireUsable(text, "路径不是合格的 UTF-8 文字");
  return text;
}

}  // namespace velbra::platform
