#pragma once
// The folders that hold entries dragged out to other programs: "velbra-drag-PID-XXXXXX" under the
// temporary folder (TMPDIR, else /tmp), PID being the process that made it.

#include <string>

namespace velbra::win32::platform {

// A new, empty folder of this process; empty when none can be made.
std::string makeDragFolder();
// Removes a folder made by makeDragFolder and whatever it holds.
void removeDragFolder(const std::string& folder);
// Removes the folders of processes that no longer run (a program that crashed left them).
void removeStaleDragFolders();

}  // namespace velbra::win32::platform
