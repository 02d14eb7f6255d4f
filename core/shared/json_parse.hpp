#pragma once
// JSON that comes from outside (clients, plug-in packages, files on disk) is parsed here. The
// nesting is bounded before the parser sees the text: copying, comparing or printing a parsed
// value recurses once per level, and one message of a few hundred kilobytes can nest deeply
// enough to overflow a connection thread's stack.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace velbra::shared {

// Far beyond any document or request of ours, far below what a thread's stack holds.
inline constexpr std::size_t kMaxJsonDepth = 256;

// True when arrays and objects in `text` nest deeper than `limit`. Brackets inside strings (and,
// with `comments`, inside // and /* */ comments) do not count. Text that is not JSON may be
// judged either way; the parser refuses it anyway.
inline bool jsonNestsDeeper(std::string_view text, std::size_t limit = kMaxJsonDepth,
                            bool comments = false) noexcept {
  std::size_t depth = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < n && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (comments && c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
    } else if (comments && c == '/' && i + 1 < n && text[i + 1] == '*') {
      for (i += 2; i + 1 < n && !(text[i] == '*' && text[i + 1] == '/'); ++i) {
      }
      ++i;
    }
  }
  return false;
}

// Strict parse without exceptions: the whole text must be one value. The result is discarded
// (is_discarded()) when it is not JSON or nests deeper than kMaxJsonDepth.
inline nlohmann::json parseJson(std::string_view text, bool ignoreComments = false) {
  if (jsonNestsDeeper(text, kMaxJsonDepth, ignoreComments)) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return nlohmann::json::parse(text, nullptr, false, ignoreComments);
}

}  // namespace velbra::shared
