#pragma once
// The move-user-data start mode: the program started again by the settings with
// --move-user-data=profile|executable and --wait-pid=<old process> waits for the old instance to
// end, moves the user data to the other place, says why when that failed, and starts the
// program again normally.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velbra::win32::bootstrap {

struct MoveUserDataRequest {
  bool toProfile = false;  // "profile"; "executable" moves to the folder beside the program
  std::optional<std::uint32_t> waitPid;
};

// The option's value: "profile" or "executable"; anything else is no request.
std::optional<MoveUserDataRequest> parseMoveUserDataRequest(const std::string& moveOption,
                                                            const std::string& waitPidOption);

struct MoveUserDataSettings {
  std::filesystem::path program;     // started again afterwards; empty: this program's own path
  std::filesystem::path profileDir;  // empty: the platform's profile folder
  std::function<void(const std::string&)> showError;  // empty: the error message box "Velbra"
  std::uint32_t waitMs = 30000;
};

// 0 when the data moved, 1 otherwise. The program is started again after a move, failed or not;
// not when the old instance never ended (nothing was touched then either).
int runMoveUserDataMode(const MoveUserDataRequest& request,
                        const MoveUserDataSettings& settings = {});

}  // namespace velbra::win32::bootstrap
