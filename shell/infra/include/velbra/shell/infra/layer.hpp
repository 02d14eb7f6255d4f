#pragma once
// The shell's infra layer: the shell services' adapters (state stores, dialogs, folders, links,
// help server, updater, screen presenter, gamepads).
// It sees logic, ui, entry, platform, contracts and the UI toolkit.

namespace velbra::win32::infra {}
