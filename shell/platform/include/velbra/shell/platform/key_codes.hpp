#pragma once
// Key-code names of key bindings (the names of the UI Events KeyboardEvent.code values) from
// PC/AT set-1 scan codes, and their classification. The toolkit's key translation
// (lumet::ui::translateKey) gives the scan code and extended flag of an SDL key; the names are
// looked up here. Pure functions, safe on any thread.

#include <optional>
#include <string_view>

namespace velbra::win32::platform {

// Modifier bits of held keys (modifierBitForKeyCode).
inline constexpr int kHeldControlLeft = 1;
inline constexpr int kHeldControlRight = 2;
inline constexpr int kHeldAltLeft = 4;
inline constexpr int kHeldAltRight = 8;
inline constexpr int kHeldMetaLeft = 16;
inline constexpr int kHeldMetaRight = 32;

// The name of a set-1 make code (0-255; `extended` is the E0 prefix). Empty for E1-prefixed codes
// (Pause) and for codes without a name.
std::optional<std::string_view> keyCodeFromScanCode(int scanCode, bool extended, bool e1Prefix);

// The held-key bit of one of the six Control, Alt and Meta codes; 0 for every other code.
int modifierBitForKeyCode(std::string_view code);

// `flags` (Shift 1, Ctrl 2, Alt 4) plus Ctrl when a Control key is among `heldBits` and Alt when
// an Alt key is. The Meta keys add nothing; Shift comes in with `flags`.
int modifierFlagsFromHeldKeys(int heldBits, int flags);

// Whether a key belongs to the shell rather than the emulated machine: never the modifiers and
// the Shift keys, always Tab, Escape and F followed by digits only, else `otherwise`.
bool isSystemKeyCode(std::string_view code, bool otherwise);

}  // namespace velbra::win32::platform
