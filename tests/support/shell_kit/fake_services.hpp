#pragma once
// Fakes of the shell services that many controller tests stand up: the shell state kept in
// memory and a file dialog that answers every question with one prepared choice.

#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/contracts/shell_state.hpp"

namespace velbra::testsupport {

class MemoryShellState final : public win32::contracts::ShellStateService {
 public:
  const win32::contracts::ShellState& state() const override { return current; }
  void save(const win32::contracts::ShellState& state) override {
    current = state;
    ++saves;
  }
  void setReleaseNotesVersion(const std::string& version) override {
    current.releaseNotesVersion = version;
  }
  void setFileManagerRoot(const std::optional<std::string>& root) override {
    current.fileManagerRoot = root;
  }
  void flush() override {}

  win32::contracts::ShellState current;
  int saves = 0;
};

// Every dialog answers `choice` (nothing: the user cancels) and records its title.
class ChosenFile final : public win32::contracts::FileDialog {
 public:
  std::optional<std::string> openFile(const win32::contracts::FileDialogRequest& request) override {
    titles.push_back(request.title);
    return choice;
  }
  std::optional<std::string> pickFolder(
      const win32::contracts::FolderDialogRequest& request) override {
    titles.push_back(request.title);
    return choice;
  }
  std::optional<std::string> saveFile(const win32::contracts::FileDialogRequest& request) override {
    titles.push_back(request.title);
    return choice;
  }

  std::optional<std::string> choice;
  std::vector<std::string> titles;
};

}  // namespace velbra::testsupport
