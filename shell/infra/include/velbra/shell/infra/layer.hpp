#pragma once
// The shell's infra layer: the bridge to the core (the in-process core gateway and the
// latest-frame slot) and the shell services' adapters (state stores, dialogs, folders, links,
// help server, updater, screen presenter, gamepads).
// It sees logic, ui, entry, platform, contracts and the UI toolkit.

namespace velbra::win32::infra {}
