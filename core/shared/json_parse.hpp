#pragma once
// JSON that comes from outside (clients, plug-in packages, files on disk) is parsed here, its
// nesting bounded: copying, comparing or printing a parsed value recurses once per level, and
// one message of a few hundred kilobytes can nest deeply enough to overflow a connection
// thread's stack.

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

// One strict pass without exceptions: the whole text must be one value. The value is discarded
// (is_discarded()) when the text is not JSON or nests deeper than kMaxJsonDepth; the parse stops
// at the first level too deep.
struct CheckedJson {
  nlohmann::json value;
  bool repeatedKey = false;  // some object names a key twice; the value keeps the later one
};
CheckedJson parseCheckedJson(std::string_view text, bool ignoreComments = false);

inline nlohmann::json parseJson(std::string_view text, bool ignoreComments = false) {
  return parseCheckedJson(text, ignoreComments).value;
}

}  // namespace velbra::shared
