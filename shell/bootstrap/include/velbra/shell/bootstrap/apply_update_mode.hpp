#pragma once
// The apply-update start mode: the downloaded update file, started by the old program with
// --apply-update=<program path> and --wait-pid=<its id>, waits for the old program to end,
// copies itself over the program file (atomically: a rename over it, so a process still running
// the old file keeps its inode), and starts the program again.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velbra::win32::bootstrap {

struct ApplyUpdateRequest {
  std::string target;  // UTF-8 path of the program file to replace
  std::optional<std::uint32_t> waitPid;
};

struct ApplyUpdateSettings {
  std::filesystem::path self;  // the running update file; empty: this program's own path
  std::function<void(const std::string&)> showError;  // empty: the error message box "Velbra"
  int attempts = 150;
  std::chrono::milliseconds pause{200};
  std::uint32_t waitMs = 30000;
};

// "Velbra-" followed by a version and nothing else.
bool isUpdateFileName(const std::filesystem::path& self);
// A regular file (not a link) that the user may execute.
bool isReplaceableProgram(const std::filesystem::path& target);

// 0 when the target was replaced, 1 otherwise.
int runApplyUpdateMode(const ApplyUpdateRequest& request, const ApplyUpdateSettings& settings = {});

}  // namespace velbra::win32::bootstrap
