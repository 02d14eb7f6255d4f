#pragma once
// The toolkit's key numbers (KeyEvent::key, KeyCode::vk): Windows virtual-key numbers, kept so
// that key bindings and chord texts stay those of the Windows design. Letters and digits are
// their ASCII capitals ('A', '0').

namespace lumet::ui::vk {

inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kClear = 12;  // keypad 5 without NumLock
inline constexpr int kEnter = 13;
inline constexpr int kShift = 16;
inline constexpr int kControl = 17;
inline constexpr int kAlt = 18;
inline constexpr int kPause = 19;
inline constexpr int kCapsLock = 20;
inline constexpr int kEscape = 27;
inline constexpr int kSpace = 32;
inline constexpr int kPageUp = 33;
inline constexpr int kPageDown = 34;
inline constexpr int kEnd = 35;
inline constexpr int kHome = 36;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
inline constexpr int kPrintScreen = 44;
inline constexpr int kInsert = 45;
inline constexpr int kDelete = 46;
inline constexpr int kLeftWindows = 91;
inline constexpr int kRightWindows = 92;
inline constexpr int kApps = 93;  // the context-menu key
inline constexpr int kNumpad0 = 96;
inline constexpr int kMultiply = 106;
inline constexpr int kAdd = 107;
inline constexpr int kSubtract = 109;
inline constexpr int kDecimal = 110;
inline constexpr int kDivide = 111;
inline constexpr int kF1 = 112;
inline constexpr int kF10 = 121;
inline constexpr int kF11 = 122;
inline constexpr int kF12 = 123;
inline constexpr int kF13 = 124;
inline constexpr int kNumLock = 144;
inline constexpr int kScrollLock = 145;
inline constexpr int kSemicolon = 186;  // ;:
inline constexpr int kEquals = 187;     // =+
inline constexpr int kComma = 188;
inline constexpr int kMinus = 189;
inline constexpr int kPeriod = 190;
inline constexpr int kSlash = 191;
inline constexpr int kBackquote = 192;  // `~
inline constexpr int kLeftBracket = 219;
inline constexpr int kBackslash = 220;
inline constexpr int kRightBracket = 221;
inline constexpr int kQuote = 222;
inline constexpr int kIntlBackslash = 226;  // the 102nd key, beside Left Shift

}  // namespace lumet::ui::vk
