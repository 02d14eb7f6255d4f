#pragma once
// The shell's ui layer: the views built from the UI toolkit (main window, panels, dialogs'
// contents).
// It sees entry, platform, contracts and the UI toolkit, never logic.

namespace velbra::win32::ui {}
