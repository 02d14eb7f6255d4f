// velbra: the desktop program. The command line becomes the launch record; the composition root
// does the rest and its result is the exit code.
#include <csignal>
#include <cstdlib>

#include "velbra/shell/bootstrap/run_application.hpp"
#include "velbra/shell/entry/core_host.hpp"
#include "velbra/shell/platform/launch_arguments.hpp"

int main(int argc, char** argv) {
  // A peer that hangs up on a socket (the help server, the single-instance guard) must not end
  // the program; every writer checks its own result.
  std::signal(SIGPIPE, SIG_IGN);
  // SDL asks PulseAudio for one device buffer of playback (10.7 ms at 48000 Hz), so a sound
  // thread held up that long on a busy machine left a hole the server filled with silence. The
  // server's latency follows the sound buffer preset; a value of the user's stays. Set here,
  // before any thread can read the environment.
  velbra::win32::entry::prepareProcessEnvironment();
  const auto arguments = velbra::win32::shared::commandLineArguments(argc, argv);
  return velbra::win32::bootstrap::runApplication(
      velbra::win32::shared::parseLaunchArguments(arguments), arguments);
}
