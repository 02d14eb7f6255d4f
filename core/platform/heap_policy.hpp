#pragma once
// How the process heap treats large blocks.

namespace velbra::platform {

// Blocks of a megabyte and more are taken from and given back to the system directly, as the
// Windows heap does. glibc otherwise raises its threshold to the largest block freed so far, so
// that each worker thread's arena keeps the 16 MB disk images it once read (browsing a few
// images left the process hundreds of megabytes larger). Process-wide; calling it again is
// harmless.
void returnLargeBlocksToTheSystem();

}  // namespace velbra::platform
