#include "infra/debug_server/event_patterns.hpp"

namespace velbra::infra::debug {
namespace {

bool isName(std::string_view text) {
  if (text.empty() || text[0] < 'a' || text[0] > 'z') return false;
  for (const char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

bool isValidEventPattern(std::string_view pattern) {
  if (pattern == "*") return true;
  const auto dot = pattern.find('.');
  if (dot == std::string_view::npos || !isName(pattern.substr(0, dot))) return false;
  const auto event = pattern.substr(dot + 1);
  return event == "*" || isName(event);
}

bool matchesSubscription(const std::set<std::string, std::less<>>& subscriptions,
                         std::string_view event) {
  for (const auto& pattern : subscriptions) {
    if (pattern == "*" || pattern == event) return true;
    if (pattern.size() >= 2 && pattern.ends_with(".*") &&
        event.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1))) {
      return true;
    }
  }
  return false;
}

}  // namespace velbra::infra::debug
