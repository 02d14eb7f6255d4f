#pragma once
// The table that binds commands to key and mouse chords: each command's default, the user's
// overrides kept in the shell state under "keybindings", and one effective chord per command
// from both. The shortcut pane drives it through KeybindingsModel; the shell controller asks it
// which chord a command shows and which command a pressed chord runs. UI thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/keybindings_model.hpp"
#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/contracts/shell_state.hpp"
#include "velbra/shell/logic/key_chords.hpp"

namespace velbra::win32::logic {

struct KeybindingGroup {
  std::string id;
  std::string title;
  std::vector<std::string> commandIds;  // display order
};

class KeybindingsController final : public contracts::KeybindingsModel {
 public:
  // Reads the overrides from the state but writes nothing until the first change. The command
  // table and the state service outlive the controller.
  KeybindingsController(const std::map<std::string, contracts::ShellCommandDefinition>& commands,
                        const std::vector<contracts::ShellMenuEntryDefinition>& menuEntries,
                        contracts::ShellStateService& stateService,
                        std::function<void()> onChanged);
  ~KeybindingsController() override;
  KeybindingsController(const KeybindingsController&) = delete;
  KeybindingsController& operator=(const KeybindingsController&) = delete;

  contracts::KeybindingsView view() override;
  void beginCapture(const std::string& commandId) override;
  void cancelCapture() override;
  bool captureKey(int virtualKey, int modifiers) override;
  bool captureChord(const std::string& chord) override;
  void clearChord(const std::string& commandId) override;
  void resetCommand(const std::string& commandId) override;
  void resetAll() override;
  std::function<void()> subscribe(std::function<void()> listener) override;

  // The command's effective chord; empty when it has none.
  std::string chordFor(const std::string& commandId) const;
  // The first command, in id order, whose effective chord is the text; none for the empty text.
  std::optional<std::string> commandForChord(const std::string& chord) const;

  const std::vector<KeybindingGroup>& groups() const { return groups_; }

 private:
  bool registered(const std::string& id) const { return commands_.count(id) > 0; }
  std::string defaultChordOf(const std::string& id) const;
  bool allowsMouseChord(const std::string& id) const;
  std::string titleOf(const std::string& id) const;
  void clearError();
  void showError(const std::string& id, std::string text);
  void endCapture();
  void notify();
  void normalize();
  void persist();
  void setChord(const std::string& id, const std::string& chord);

  const std::map<std::string, contracts::ShellCommandDefinition>& commands_;
  contracts::ShellStateService& stateService_;
  std::function<void()> onChanged_;
  std::vector<char> accessKeys_;
  std::vector<KeybindingGroup> groups_;
  std::vector<BindableCommand> commandList_;
  std::map<std::string, std::string> overrides_;
  std::map<std::string, std::string> effective_;
  std::string capturing_;
  std::string errorCommand_;
  std::string errorText_;
  std::map<int, std::function<void()>> listeners_;
  int nextListenerId_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velbra::win32::logic
