#pragma once
// Handing folders and files to the desktop: xdg-open opens them with the user's programs, and the
// file manager's ShowItems call on the session bus shows a file selected in its folder. Nothing
// waits for the started program.

#include <string>

namespace velbra::win32::platform {

// Starts "xdg-open TARGET"; 0 when it started, else the error number of the start.
int openWithDesktop(const std::string& target);

// org.freedesktop.FileManager1.ShowItems([file URI], "") on the session bus; 0 when the call was
// answered, else a positive error number (no bus, no file manager, an error reply).
int showInFileManager(const std::string& file);

// "file://" + the absolute path with every byte outside the unreserved set and "/" written %XX.
std::string fileUri(const std::string& path);

}  // namespace velbra::win32::platform
