#include "velbra/shell/logic/key_chords.hpp"

#include <array>
#include <string>
#include <vector>

namespace velbra::win32::logic {

bool isChordKeyName(std::string_view name) {
  static constexpr std::array<std::string_view, 14> kNamed = {
      "Space", "Enter", "Tab", "Backspace", "Delete", "Insert", "Home",
      "End",   "PageUp", "PageDown", "Up", "Down", "Left", "Right"};
  if (name.size() == 1) {
    const char c = name.front();
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("`-=[]\\;',./").find(c) != std::string_view::npos;
  }
  for (const std::string_view named : kNamed) {
    if (name == named) return true;
  }
  if (name.size() < 2 || name.front() != 'F' || name[1] == '0') return false;
  int value = 0;
  for (const char c : name.substr(1)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > 24) return false;
  }
  return value >= 1;
}

bool isMouseChord(std::string_view chord) {
  return chord == "RightDoubleClick" || chord == "MiddleClick";
}

bool chordIsWellFormed(std::string_view chord) {
  if (isMouseChord(chord)) return true;
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto plus = chord.find('+', start);
    pieces.push_back(chord.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::size_t cursor = 0;
  for (const std::string_view modifier : {"Ctrl", "Shift", "Alt"}) {
    if (cursor + 1 < pieces.size() && pieces[cursor] == modifier) ++cursor;
  }
  return cursor + 1 == pieces.size() && isChordKeyName(pieces.back());
}

}  // namespace velbra::win32::logic
