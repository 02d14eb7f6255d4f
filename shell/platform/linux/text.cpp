#include "velbra/shell/platform/text.hpp"

#include "lumet/ui/text.hpp"
#include "platform/utf8_path.hpp"

namespace velbra::win32::platform {

bool isValidUtf8(std::string_view text) noexcept {
  return velbra::platform::isWellFormedUtf8(text);
}

std::string strictUtf8(std::string_view text) {
  return isValidUtf8(text) ? std::string(text) : std::string();
}

// On well-formed input the toolkit's conversions, which replace bad units with U+FFFD, are exact;
// the strictness is the check before them.
std::u16string utf8ToWide(std::string_view text) {
  if (text.empty() || !isValidUtf8(text)) return {};
  return lumet::ui::utf8ToUtf16(text);
}

std::string wideToUtf8(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return {};
    }
  }
  return lumet::ui::utf16ToUtf8(text);
}

// The core's conversions raise an error for bad bytes; at the shell's boundary bad text is an
// empty result the caller decides about.
std::filesystem::path pathFromUtf8(std::string_view text) {
  if (!isValidUtf8(text)) return {};
  return velbra::platform::pathFromUtf8(text);
}

std::string pathToUtf8(const std::filesystem::path& path) {
  if (!isValidUtf8(path.native())) return {};
  return velbra::platform::pathToUtf8(path);
}

}  // namespace velbra::win32::platform
