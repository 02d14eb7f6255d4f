#pragma once
// What the shortcut pane of the preferences reads and drives: the commands in groups with their
// chords, capturing a new chord from a key press or a mouse chord, clearing and restoring
// defaults, and the reason a chord was refused. UI thread only.

#include <functional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

struct KeybindingRowView {
  std::string commandId;
  std::string title;
  std::string chord;       // empty: none
  std::string chordLabel;  // the mouse chords in words, key chords as written
  bool mouseAllowed = false;
  bool changed = false;  // differs from the default
  bool capturing = false;
  std::string error;  // why the last chord for this row was refused
};

struct KeybindingGroupView {
  std::string id;  // a menu id, a command's own group, or "other"
  std::string title;
  std::vector<KeybindingRowView> rows;
};

struct KeybindingsView {
  std::vector<KeybindingGroupView> groups;
  bool changed = false;  // some row differs from its default
};

class KeybindingsModel {
 public:
  virtual ~KeybindingsModel() = default;

  virtual KeybindingsView view() = 0;
  virtual void beginCapture(const std::string& commandId) = 0;
  virtual void cancelCapture() = 0;
  // Modifier bits: Shift 1, Ctrl 2, Alt 4. True when the key was consumed.
  virtual bool captureKey(int virtualKey, int modifiers) = 0;
  // "RightDoubleClick" or "MiddleClick"; true when taken.
  virtual bool captureChord(const std::string& chord) = 0;
  virtual void clearChord(const std::string& commandId) = 0;
  virtual void resetCommand(const std::string& commandId) = 0;
  virtual void resetAll() = 0;
  virtual std::function<void()> subscribe(std::function<void()> listener) = 0;
};

}  // namespace velbra::win32::contracts
