#pragma once
// The shell's bootstrap layer: the composition root that builds and wires the whole shell, and
// the start modes.
// It sees every shell layer.

namespace velbra::win32::bootstrap {}
