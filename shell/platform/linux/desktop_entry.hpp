#pragma once
// The desktop file that associates the program with .nes files.

#include <string>
#include <string_view>

namespace velbra::win32::platform {

// The Exec value that opens one file with the program at `programPath`, quoted and escaped by
// the desktop-entry rules.
std::string desktopExecValue(std::string_view programPath);
// The whole velbra.desktop file.
std::string desktopFileText(std::string_view programPath);

}  // namespace velbra::win32::platform
