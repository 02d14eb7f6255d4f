#pragma once
// The shell's entry layer: the in-process core host as the layers above see it (core_host.hpp,
// JSON text and plain frame views, none of the core's headers) and the shell's request router.
// It sees platform, contracts and the UI toolkit; it alone links the core host.

namespace velbra::win32::entry {}
