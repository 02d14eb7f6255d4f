#pragma once
// The shell's entry layer: the bridge to the in-process core (the UI-thread dispatcher, the core
// gateway, the latest frame, the shell's request router).
// It sees platform, contracts and the UI toolkit; it alone links the core host.

namespace velbra::win32::entry {}
