#include "velbra/shell/logic/key_chords.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace velbra::win32::logic {

namespace {

constexpr std::string_view kPunctuation = "`-=[]\\;',./";

// Left to the system and to text editing.
constexpr std::array<std::string_view, 8> kReservedChords = {
    "Esc", "Alt+F4", "Ctrl+A", "Ctrl+C", "Ctrl+V", "Ctrl+X", "Ctrl+Z", "Ctrl+Y"};

}  // namespace

bool isChordKeyName(std::string_view name) {
  static constexpr std::array<std::string_view, 14> kNamed = {
      "Space", "Enter",  "Tab",      "Backspace", "Delete", "Insert", "Home",
      "End",   "PageUp", "PageDown", "Up",        "Down",   "Left",   "Right"};
  if (name.size() == 1) {
    const char c = name.front();
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kPunctuation.find(c) != std::string_view::npos;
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

std::vector<std::string> splitChord(std::string_view chord) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto plus = chord.find('+', start);
    pieces.emplace_back(chord.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return pieces;
}

bool chordIsWellFormed(std::string_view chord) {
  if (isMouseChord(chord)) return true;
  const std::vector<std::string> pieces = splitChord(chord);
  std::size_t cursor = 0;
  for (const std::string_view modifier : {"Ctrl", "Shift", "Alt"}) {
    if (cursor + 1 < pieces.size() && pieces[cursor] == modifier) ++cursor;
  }
  return cursor + 1 == pieces.size() && isChordKeyName(pieces.back());
}

std::string keyName(int virtualKey) {
  struct Named {
    int code;
    const char* name;
  };
  static constexpr Named kKeys[] = {
      {8, "Backspace"}, {9, "Tab"},     {13, "Enter"},  {27, "Esc"},  {32, "Space"}, {33, "PageUp"},
      {34, "PageDown"}, {35, "End"},    {36, "Home"},   {37, "Left"}, {38, "Up"},    {39, "Right"},
      {40, "Down"},     {45, "Insert"}, {46, "Delete"}, {186, ";"},   {187, "="},    {188, ","},
      {189, "-"},       {190, "."},     {191, "/"},     {192, "`"},   {219, "["},    {220, "\\"},
      {221, "]"},       {222, "'"},
  };
  for (const Named& key : kKeys) {
    if (key.code == virtualKey) return key.name;
  }
  if (virtualKey >= '0' && virtualKey <= '9') return std::string(1, static_cast<char>(virtualKey));
  if (virtualKey >= 'A' && virtualKey <= 'Z') return std::string(1, static_cast<char>(virtualKey));
  if (virtualKey >= 112 && virtualKey <= 135) return "F" + std::to_string(virtualKey - 111);
  return {};
}

std::optional<std::string> chordFromKey(int virtualKey, unsigned modifiers) {
  std::string key = keyName(virtualKey);
  if (key.empty()) return std::nullopt;
  std::string chord;
  if (modifiers & kChordCtrl) chord += "Ctrl+";
  if (modifiers & kChordShift) chord += "Shift+";
  if (modifiers & kChordAlt) chord += "Alt+";
  return chord + key;
}

std::optional<std::string> chordProblem(std::string_view chord, const std::vector<char>& accessKeys,
                                        bool allowMouseChord) {
  if (!chordIsWellFormed(chord)) return std::string(kChordMalformedText);
  if (isMouseChord(chord)) {
    if (!allowMouseChord) return std::string(kChordNoMouseText);
    return std::nullopt;
  }
  const bool reserved =
      std::find(kReservedChords.begin(), kReservedChords.end(), chord) != kReservedChords.end();
  const bool opensMenu = std::any_of(accessKeys.begin(), accessKeys.end(), [&](char letter) {
    return chord.size() == 5 && chord.substr(0, 4) == "Alt+" && chord[4] == letter;
  });
  if (reserved || opensMenu) return std::string(kChordReservedText);
  const std::vector<std::string> pieces = splitChord(chord);
  const bool modified = std::any_of(pieces.begin(), pieces.end(), [](const std::string& piece) {
    return piece == "Ctrl" || piece == "Alt";
  });
  if (!modified) return std::string(kChordNeedsCtrlOrAltText);
  return std::nullopt;
}

std::string chordLabel(std::string_view chord) {
  if (chord == "RightDoubleClick") return "双击右键";
  if (chord == "MiddleClick") return "按下滚轮键";
  return std::string(chord);
}

std::string captureHint(std::string_view releaseChord) {
  if (releaseChord.empty()) return "点击捕获鼠标";
  if (isMouseChord(releaseChord)) return "点击捕获鼠标，" + chordLabel(releaseChord) + "释放";
  return "点击捕获鼠标，按 " + std::string(releaseChord) + " 释放";
}

std::map<std::string, std::string> resolveChords(
    const std::vector<BindableCommand>& commands,
    const std::map<std::string, std::string>& overrides, const std::vector<char>& accessKeys) {
  std::map<std::string, std::string> effective;
  std::set<std::string> takenByOverride;
  std::set<std::string> resolved;
  for (const BindableCommand& command : commands) {
    const auto it = overrides.find(command.commandId);
    if (it == overrides.end()) continue;
    const std::string& chord = it->second;
    if (chord.empty()) {
      effective[command.commandId].clear();
      resolved.insert(command.commandId);
    } else if (!chordProblem(chord, accessKeys, command.allowMouseChord) &&
               !takenByOverride.count(chord)) {
      effective[command.commandId] = chord;
      takenByOverride.insert(chord);
      resolved.insert(command.commandId);
    }
  }
  for (const BindableCommand& command : commands) {
    if (resolved.count(command.commandId)) continue;
    effective[command.commandId] =
        takenByOverride.count(command.defaultChord) ? std::string() : command.defaultChord;
  }
  return effective;
}

}  // namespace velbra::win32::logic
