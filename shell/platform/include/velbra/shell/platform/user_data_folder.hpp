#pragma once
// The two primitives behind the choice of the user-data folder: where the profile home is, and
// whether a folder can be written to.

#include <filesystem>

namespace velbra::win32::platform {

// "$XDG_DATA_HOME/Velbra" when XDG_DATA_HOME is set and absolute, else "$HOME/.local/share/Velbra"
// when HOME is set and absolute; empty when neither names a folder.
std::filesystem::path profileDataDirectory();

// True when `folder` is a directory (links followed) in which this process can create, close and
// remove the probe file "velbra-write-test-<pid>.tmp".
bool isDirectoryWritable(const std::filesystem::path& folder);

// True when `path` itself is a directory: a symbolic link, even to a directory, is not.
bool isRealDirectory(const std::filesystem::path& path);

}  // namespace velbra::win32::platform
