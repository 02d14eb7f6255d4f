#include "velbra/shell/bootstrap/move_user_data_mode.hpp"

#include <charconv>

#include "velbra/shell/infra/user_data_move.hpp"
#include "velbra/shell/platform/drag_drop.hpp"
#include "velbra/shell/platform/environment.hpp"
#include "velbra/shell/platform/process.hpp"
#include "velbra/shell/platform/user_data_folder.hpp"

namespace velbra::win32::bootstrap {

std::optional<MoveUserDataRequest> parseMoveUserDataRequest(const std::string& moveOption,
                                                            const std::string& waitPidOption) {
  MoveUserDataRequest request;
  if (moveOption == "profile") {
    request.toProfile = true;
  } else if (moveOption != "executable") {
    return std::nullopt;
  }
  if (!waitPidOption.empty()) {
    std::uint32_t pid = 0;
    const char* end = waitPidOption.data() + waitPidOption.size();
    const auto [at, error] = std::from_chars(waitPidOption.data(), end, pid);
    if (error != std::errc() || at != end) return std::nullopt;
    request.waitPid = pid;
  }
  return request;
}

int runMoveUserDataMode(const MoveUserDataRequest& request, const MoveUserDataSettings& settings) {
  const std::filesystem::path program =
      settings.program.empty() ? platform::executablePath() : settings.program;
  const std::filesystem::path profileDir =
      settings.profileDir.empty() ? platform::profileDataDirectory() : settings.profileDir;
  const auto show = [&](const std::string& text) {
    if (settings.showError) {
      settings.showError(text);
    } else {
      platform::showErrorMessage("Velbra", text);
    }
  };
  if (request.waitPid && !platform::waitForProcessExit(*request.waitPid, settings.waitMs)) {
    show("无法切换用户数据目录：原来的 Velbra 没有退出。用户数据保持原样。");
    return 1;
  }
  const auto result =
      infra::moveUserDataDirectory(program.parent_path(), profileDir, request.toProfile);
  if (!result.ok) show("无法切换用户数据目录：" + result.message + "\n用户数据保持原样。");
  platform::startProcess(program, {});
  return result.ok ? 0 : 1;
}

}  // namespace velbra::win32::bootstrap
