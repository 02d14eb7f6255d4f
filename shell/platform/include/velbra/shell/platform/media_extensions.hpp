#pragma once
// The file-name extensions (lower case, no dot) by which the shell pre-selects floppy-disk
// images and tape sound files: the open dialogs' filters, the check of a dropped file and the
// media module's file handlers all read these lists, so a dialog offers exactly what a drop
// accepts. The core decides about the content. The order is the order a dialog filter lists.

#include <string>
#include <vector>

namespace velbra::win32::platform {

extern const std::vector<std::string> diskImageExtensions;
extern const std::vector<std::string> tapeSoundExtensions;

}  // namespace velbra::win32::platform
