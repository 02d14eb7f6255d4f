#pragma once
// Which core events a debug client wants: "*", a module and ".*", or one full event name, where
// module and event start with a lower-case ASCII letter followed by ASCII letters and digits.

#include <set>
#include <string>
#include <string_view>

namespace velbra::infra::debug {

inline constexpr std::size_t kMaxSubscriptions = 256;

bool isValidEventPattern(std::string_view pattern);
// Byte for byte: case matters, and "runtime.*" covers only events of the module "runtime".
bool matchesSubscription(const std::set<std::string, std::less<>>& subscriptions,
                         std::string_view event);

}  // namespace velbra::infra::debug
