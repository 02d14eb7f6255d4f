// Chord texts: key names, key events, the rules a chord must pass with their texts, labels and
// the resolution of defaults against the user's overrides.

#include <gtest/gtest.h>

#include <set>

#include "velbra/shell/logic/key_chords.hpp"

namespace velbra::win32::logic::chords_test {
namespace {

const std::vector<char> kLetters = {'F', 'M', 'S', 'H'};

TEST(KeyChords, KeyEventsBecomeChordTextsThatReadBack) {
  struct Case {
    int key;
    unsigned modifiers;
    std::optional<std::string> chord;
  };
  const std::vector<Case> cases = {
      {118, 3, "Ctrl+Shift+F7"},  // Shift 1 + Ctrl 2
      {17, 2, std::nullopt},      // Ctrl alone
      {16, 1, std::nullopt},      // Shift alone
      {96, 2, std::nullopt},      // numeric pad 0
      {187, 2, "Ctrl+="},        {27, 0, "Esc"},         {65, 7, "Ctrl+Shift+Alt+A"},
      {48, 4, "Alt+0"},          {57, 2, "Ctrl+9"},      {90, 2, "Ctrl+Z"},
      {112, 2, "Ctrl+F1"},       {135, 2, "Ctrl+F24"},   {136, 2, std::nullopt},  // past F24
      {8, 2, "Ctrl+Backspace"},  {9, 4, "Alt+Tab"},      {13, 2, "Ctrl+Enter"},
      {32, 2, "Ctrl+Space"},     {33, 2, "Ctrl+PageUp"}, {34, 2, "Ctrl+PageDown"},
      {35, 2, "Ctrl+End"},       {36, 2, "Ctrl+Home"},   {37, 2, "Ctrl+Left"},
      {38, 2, "Ctrl+Up"},        {39, 2, "Ctrl+Right"},  {40, 2, "Ctrl+Down"},
      {45, 2, "Ctrl+Insert"},    {46, 2, "Ctrl+Delete"}, {186, 2, "Ctrl+;"},
      {188, 2, "Ctrl+,"},        {189, 2, "Ctrl+-"},     {190, 2, "Ctrl+."},
      {191, 2, "Ctrl+/"},        {192, 2, "Ctrl+`"},     {219, 2, "Ctrl+["},
      {220, 2, "Ctrl+\\"},       {221, 2, "Ctrl+]"},     {222, 2, "Ctrl+'"},
      {223, 2, std::nullopt},    {0, 2, std::nullopt},   {-1, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto chord = chordFromKey(c.key, c.modifiers);
    EXPECT_EQ(chord, c.chord) << "key " << c.key << " modifiers " << c.modifiers;
    // Every key chord a key press produces is well formed, but for Esc, which no chord may use.
    if (chord && *chord != "Esc") {
      EXPECT_TRUE(chordIsWellFormed(*chord)) << *chord;
    }
  }
  EXPECT_EQ(keyName(27), "Esc");
  EXPECT_FALSE(chordIsWellFormed("Esc"));
}

TEST(KeyChords, EveryKeyAndModifierMixReadsBackAsItsParts) {
  std::set<std::string> names;
  for (int key = 0; key < 256; ++key) {
    const std::string name = keyName(key);
    if (name.empty()) continue;
    names.insert(name);
    for (unsigned modifiers = 0; modifiers < 8; ++modifiers) {
      const auto chord = chordFromKey(key, modifiers);
      ASSERT_TRUE(chord) << key;
      std::vector<std::string> expected;
      if (modifiers & kChordCtrl) expected.push_back("Ctrl");
      if (modifiers & kChordShift) expected.push_back("Shift");
      if (modifiers & kChordAlt) expected.push_back("Alt");
      expected.push_back(name);
      EXPECT_EQ(splitChord(*chord), expected) << *chord;
      EXPECT_EQ(chordIsWellFormed(*chord), name != "Esc") << *chord;
    }
  }
  // Every key name a chord accepts comes from some key, and only Esc is named but refused.
  names.erase("Esc");
  EXPECT_EQ(names.size(), 26u + 10u + 11u + 14u + 24u);
  for (const std::string& name : names) EXPECT_TRUE(isChordKeyName(name)) << name;
}

TEST(KeyChords, EachRuleIsReportedWithItsText) {
  const std::string malformed(kChordMalformedText);
  const std::string noMouse(kChordNoMouseText);
  const std::string reserved(kChordReservedText);
  const std::string needs(kChordNeedsCtrlOrAltText);
  struct Case {
    const char* chord;
    bool allowMouse;
    std::optional<std::string> problem;
  };
  const std::vector<Case> cases = {
      {"Ctrl+Shift+F7", false, std::nullopt},
      {"Ctrl+O", false, std::nullopt},
      {"Alt+G", false, std::nullopt},
      {"Ctrl+Alt+F", false, std::nullopt},
      {"Ctrl+F", false, std::nullopt},  // the letter F
      {"Ctrl+F24", false, std::nullopt},
      {"Ctrl+=", false, std::nullopt},
      {"Ctrl+\\", false, std::nullopt},
      {"Ctrl+Shift+Alt+Space", false, std::nullopt},
      {"Shift+Alt+PageDown", false, std::nullopt},
      {"MiddleClick", true, std::nullopt},
      {"RightDoubleClick", true, std::nullopt},
      {"MiddleClick", false, noMouse},
      {"RightDoubleClick", false, noMouse},
      {"Shift+Ctrl+F7", false, malformed},
      {"Ctrl+Ctrl+A", false, malformed},
      {"Alt+Ctrl+A", false, malformed},
      {"Ctrl+f7", false, malformed},
      {"Ctrl+a", false, malformed},
      {"Ctrl+F25", false, malformed},
      {"Ctrl+F0", false, malformed},
      {"Ctrl+F07", false, malformed},
      {"Ctrl+F99999999999999999999", false, malformed},
      {"Ctrl+", false, malformed},
      {"Ctrl++", false, malformed},
      {"+", false, malformed},
      {"", false, malformed},
      {"Ctrl", false, malformed},
      {"Ctrl+Esc", false, malformed},
      {"Ctrl+Escape", false, malformed},
      {"ctrl+A", false, malformed},
      {"Ctrl+ A", false, malformed},
      {"Ctrl+AB", false, malformed},
      {"Ctrl+MiddleClick", true, malformed},
      {"middleclick", true, malformed},
      {"Esc", true, malformed},
      {"Alt+F4", false, reserved},
      {"Ctrl+A", false, reserved},
      {"Ctrl+C", false, reserved},
      {"Ctrl+V", false, reserved},
      {"Ctrl+X", false, reserved},
      {"Ctrl+Z", false, reserved},
      {"Ctrl+Y", false, reserved},
      {"Alt+F", false, reserved},
      {"Alt+M", false, reserved},
      {"Alt+S", false, reserved},
      {"Alt+H", false, reserved},
      {"F11", false, needs},
      {"Shift+F7", false, needs},
      {"A", false, needs},
      {"Shift+Space", true, needs},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chordProblem(c.chord, kLetters, c.allowMouse), c.problem)
        << "\"" << c.chord << "\" allowMouse " << c.allowMouse;
    EXPECT_EQ(chordIsWellFormed(c.chord), c.problem != malformed) << c.chord;
  }
  // The reserved letters are the access letters given, not a fixed four.
  EXPECT_EQ(chordProblem("Alt+G", {'G'}, false), reserved);
  EXPECT_EQ(chordProblem("Alt+F", {}, false), std::nullopt);
}

TEST(KeyChords, SplitKeepsEmptyPieces) {
  EXPECT_EQ(splitChord("Ctrl+"), (std::vector<std::string>{"Ctrl", ""}));
  EXPECT_EQ(splitChord("Ctrl++"), (std::vector<std::string>{"Ctrl", "", ""}));
  EXPECT_EQ(splitChord(""), (std::vector<std::string>{""}));
  EXPECT_EQ(splitChord("Ctrl+Shift+F7"), (std::vector<std::string>{"Ctrl", "Shift", "F7"}));
}

TEST(KeyChords, LabelsAndCaptureHints) {
  EXPECT_EQ(chordLabel("RightDoubleClick"), "双击右键");
  EXPECT_EQ(chordLabel("MiddleClick"), "按下滚轮键");
  EXPECT_EQ(chordLabel("Ctrl+F10"), "Ctrl+F10");
  EXPECT_EQ(chordLabel(""), "");
  EXPECT_EQ(captureHint(""), "点击捕获鼠标");
  EXPECT_EQ(captureHint("Ctrl+F10"), "点击捕获鼠标，按 Ctrl+F10 释放");
  EXPECT_EQ(captureHint("RightDoubleClick"), "点击捕获鼠标，双击右键释放");
  EXPECT_EQ(captureHint("MiddleClick"), "点击捕获鼠标，按下滚轮键释放");
}

TEST(KeyChords, OverridesWinOverDefaultsAndTheEarlierOverrideWinsAChord) {
  const std::vector<BindableCommand> commands = {
      {"a.one", "Ctrl+1", false},   {"a.two", "Ctrl+2", false},
      {"a.three", "Ctrl+3", false}, {"a.four", "Ctrl+4", false},
      {"a.five", "", false},        {"a.mouse", "RightDoubleClick", true},
  };
  struct Case {
    const char* what;
    std::map<std::string, std::string> overrides;
    std::map<std::string, std::string> effective;
  };
  const std::vector<Case> cases = {
      {"no overrides: the defaults",
       {},
       {{"a.one", "Ctrl+1"},
        {"a.two", "Ctrl+2"},
        {"a.three", "Ctrl+3"},
        {"a.four", "Ctrl+4"},
        {"a.five", ""},
        {"a.mouse", "RightDoubleClick"}}},
      {"an empty override removes the chord",
       {{"a.one", ""}},
       {{"a.one", ""},
        {"a.two", "Ctrl+2"},
        {"a.three", "Ctrl+3"},
        {"a.four", "Ctrl+4"},
        {"a.five", ""},
        {"a.mouse", "RightDoubleClick"}}},
      {"an override taking another's default leaves that one unbound",
       {{"a.five", "Ctrl+2"}},
       {{"a.one", "Ctrl+1"},
        {"a.two", ""},
        {"a.three", "Ctrl+3"},
        {"a.four", "Ctrl+4"},
        {"a.five", "Ctrl+2"},
        {"a.mouse", "RightDoubleClick"}}},
      {"two overrides of one chord: the earlier wins, the later falls back to its default",
       {{"a.two", "Ctrl+9"}, {"a.four", "Ctrl+9"}},
       {{"a.one", "Ctrl+1"},
        {"a.two", "Ctrl+9"},
        {"a.three", "Ctrl+3"},
        {"a.four", "Ctrl+4"},
        {"a.five", ""},
        {"a.mouse", "RightDoubleClick"}}},
      {"the loser's default taken too: none",
       {{"a.two", "Ctrl+9"}, {"a.four", "Ctrl+9"}, {"a.one", "Ctrl+4"}},
       {{"a.one", "Ctrl+4"},
        {"a.two", "Ctrl+9"},
        {"a.three", "Ctrl+3"},
        {"a.four", ""},
        {"a.five", ""},
        {"a.mouse", "RightDoubleClick"}}},
      {"an unusable override is ignored",
       {{"a.one", "Shift+Ctrl+5"},
        {"a.two", "F5"},
        {"a.three", "MiddleClick"},
        {"a.mouse", "MiddleClick"}},
       {{"a.one", "Ctrl+1"},
        {"a.two", "Ctrl+2"},
        {"a.three", "Ctrl+3"},
        {"a.four", "Ctrl+4"},
        {"a.five", ""},
        {"a.mouse", "MiddleClick"}}},
      {"an override of a command not listed counts for nothing",
       {{"b.other", "Ctrl+1"}},
       {{"a.one", "Ctrl+1"},
        {"a.two", "Ctrl+2"},
        {"a.three", "Ctrl+3"},
        {"a.four", "Ctrl+4"},
        {"a.five", ""},
        {"a.mouse", "RightDoubleClick"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveChords(commands, c.overrides, kLetters), c.effective) << c.what;
  }
}

}  // namespace
}  // namespace velbra::win32::logic::chords_test
