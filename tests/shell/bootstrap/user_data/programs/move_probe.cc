// The program as the move mode runs it, for the user-data tests.
//   --move-user-data=profile|executable --wait-pid=N [--wait-ms=N]: the move mode; the profile
//     folder is $VELBRA_PROBE_PROFILE
//   no arguments: note "started" in the log (the restart after the move)
// Error messages and the notes go, one a line, to the file named by VELBRA_PROBE_LOG.

#include <cstdlib>
#include <fstream>
#include <string>

#include "velbra/shell/bootstrap/move_user_data_mode.hpp"

namespace {

void note(const std::string& line) {
  const char* log = std::getenv("VELBRA_PROBE_LOG");
  if (log != nullptr) std::ofstream(log, std::ios::app) << line << "\n";
}

std::string option(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velbra::win32::bootstrap;
  if (argc == 1) {
    note("started");
    return 0;
  }
  const auto request = parseMoveUserDataRequest(option(argc, argv, "--move-user-data"),
                                                option(argc, argv, "--wait-pid"));
  if (!request) {
    note("no request");
    return 2;
  }
  MoveUserDataSettings settings;
  const char* profile = std::getenv("VELBRA_PROBE_PROFILE");
  settings.profileDir = profile != nullptr ? profile : "";
  settings.showError = [](const std::string& text) { note("error: " + text); };
  if (const std::string wait = option(argc, argv, "--wait-ms"); !wait.empty()) {
    settings.waitMs = static_cast<std::uint32_t>(std::stoul(wait));
  }
  const int status = runMoveUserDataMode(*request, settings);
  note("moved " + std::to_string(status));
  return status;
}
