#pragma once
// Start-up readers: an environment variable and the running program's own path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velbra::win32::platform {

// The variable's value; absent when the name is empty or not UTF-8, when the variable is unset or
// empty, and when its value is not well-formed UTF-8.
std::optional<std::string> environmentVariable(std::string_view name);

// The running program file (/proc/self/exe, read whole however long); empty when it cannot be read.
std::filesystem::path executablePath();

}  // namespace velbra::win32::platform
