#pragma once
// The window shell's persistent record (shell-state.json). Every field is validated on its own
// when the file is loaded, so one bad value never spoils the others; what the controllers save is
// stored as given and checked again on the next start.

#include <optional>
#include <string>

#include "velbra/shell/contracts/shell_state.hpp"
#include "velbra/shell/platform/json_file_store.hpp"

namespace velbra::win32::infra {

// Defaults for anything missing or invalid.
contracts::ShellState readShellState(const nlohmann::json& document);
nlohmann::json writeShellState(const contracts::ShellState& state);

class FileShellStateService final : public contracts::ShellStateService {
 public:
  explicit FileShellStateService(platform::JsonFileStore& store);

  const contracts::ShellState& state() const override { return state_; }
  void save(const contracts::ShellState& state) override;
  void setReleaseNotesVersion(const std::string& version) override;
  void setFileManagerRoot(const std::optional<std::string>& root) override;
  void flush() override;

 private:
  void replaceState(contracts::ShellState state);

  platform::JsonFileStore& store_;
  contracts::ShellState state_;
};

}  // namespace velbra::win32::infra
