#pragma once
// Key and mouse chords as text: zero or more of "Ctrl", "Shift", "Alt" (each at most once, in that
// order) and one key name, joined by "+" ("Ctrl+Shift+F7"), or a mouse chord ("RightDoubleClick",
// "MiddleClick"). The same text is a module's default chord, the user's stored override, the
// label in menus and what a key press turns into. Pure functions; UI thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velbra::win32::logic {

// The texts of the broken chord rules, as the key-bindings table and the registry show them.
inline constexpr std::string_view kChordMalformedText =
    "写法不合格，应写成 Ctrl+Shift+K 这样的形式（修饰键按 Ctrl、Shift、Alt 排列）";
inline constexpr std::string_view kChordNoMouseText = "这条命令不能用鼠标键";
inline constexpr std::string_view kChordReservedText = "留给系统、文本编辑或菜单，不能使用";
inline constexpr std::string_view kChordNeedsCtrlOrAltText = "必须包含 Ctrl 或 Alt";

// Modifier bits of a key event as the main window passes them.
inline constexpr unsigned kChordShift = 1;
inline constexpr unsigned kChordCtrl = 2;
inline constexpr unsigned kChordAlt = 4;

// "A"-"Z", "0"-"9", one of "`-=[]\;',./", a named key ("Space", "PageUp", ...) or "F1"-"F24".
bool isChordKeyName(std::string_view name);
bool isMouseChord(std::string_view chord);
bool chordIsWellFormed(std::string_view chord);

// The chord name of a Windows virtual-key code; empty for keys chords do not use (a modifier
// alone, the numeric pad, media keys). Escape is named "Esc", which no chord may use.
std::string keyName(int virtualKey);
// "Ctrl+", "Shift+", "Alt+" as the bits say, then the key name; nothing for an unnamed key.
std::optional<std::string> chordFromKey(int virtualKey, unsigned modifiers);
// Split at every "+", keeping empty pieces ("Ctrl+" gives "Ctrl" and "").
std::vector<std::string> splitChord(std::string_view chord);
// The text of the first rule the chord breaks; nothing when a command may use it. `accessKeys`
// are the letters that open the top menus with Alt.
std::optional<std::string> chordProblem(std::string_view chord, const std::vector<char>& accessKeys,
                                        bool allowMouseChord);
// The two mouse chords in words; a key chord as written.
std::string chordLabel(std::string_view chord);
// What the screen says while the mouse is free, given the chord that releases it.
std::string captureHint(std::string_view releaseChord);

// One command as the chord resolution sees it.
struct BindableCommand {
  std::string commandId;
  std::string defaultChord;  // empty: none
  bool allowMouseChord = false;
};

// The effective chord of every listed command (empty: none). A usable override wins over any
// default; between overrides of one chord the command earlier in the list wins; a command whose
// default an override took is left without a chord. Defaults are not checked again here.
std::map<std::string, std::string> resolveChords(
    const std::vector<BindableCommand>& commands,
    const std::map<std::string, std::string>& overrides, const std::vector<char>& accessKeys);

}  // namespace velbra::win32::logic
