#pragma once
// Key and mouse chords as text: zero or more of "Ctrl", "Shift", "Alt" (each at most once, in that
// order) and one key name, joined by "+" ("Ctrl+Shift+F7"), or a mouse chord ("RightDoubleClick",
// "MiddleClick").

#include <string_view>

namespace velbra::win32::logic {

// "A"-"Z", "0"-"9", one of "`-=[]\;',./", a named key ("Space", "PageUp", ...) or "F1"-"F24".
bool isChordKeyName(std::string_view name);
bool isMouseChord(std::string_view chord);
bool chordIsWellFormed(std::string_view chord);

}  // namespace velbra::win32::logic
