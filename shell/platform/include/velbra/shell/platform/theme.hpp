#pragma once
// The desktop's light or dark preference, asked afresh each time the theme is applied.

namespace velbra::win32::platform {

// False only when the desktop portal's "color-scheme" of "org.freedesktop.appearance" is 1
// (prefer dark); no session bus, no portal, an error or any other value reads as light.
bool systemUsesLightTheme();

}  // namespace velbra::win32::platform
