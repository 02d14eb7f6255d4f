#pragma once
// The shell's logic layer: the controllers and the shell framework (commands, menus, key
// bindings, run, media, machines, settings).
// It sees entry, platform, contracts and the UI toolkit, never ui.

namespace velbra::win32::logic {}
