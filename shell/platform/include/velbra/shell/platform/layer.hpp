#pragma once
// The shell's platform layer: the neutral interface to the desktop (text and paths, folders,
// single instance, association, opening, dialogs, drag and drop, clipboard, message box) and the
// UI-thread dispatcher; its Linux definitions live in shell/platform/linux.
// It sees contracts and the UI toolkit.

namespace velbra::win32::platform {}
