#pragma once
// The words every refused manifest's message starts with.

#include <string>

namespace velbra::manifesttest {

inline const std::string kPrefix = "manifest.json 不合格：";

}  // namespace velbra::manifesttest
