// velbra: the desktop program. The command line becomes the launch record; the composition root
// does the rest and its result is the exit code.
#include <csignal>
#include <cstdlib>

#include "velbra/shell/bootstrap/run_application.hpp"
#include "velbra/shell/platform/launch_arguments.hpp"

int main(int argc, char** argv) {
  // A peer that hangs up on a socket (the help server, the single-instance guard) must not end
  // the program; every writer checks its own result.
  std::signal(SIGPIPE, SIG_IGN);
  // SDL asks PulseAudio for one device buffer of playback (10.7 ms at 48000 Hz), so a sound
  // thread held up that long on a busy machine left a hole the server filled with silence.
  // 30 ms, three such buffers, as the sound device had elsewhere; a value of the user's stays.
  // Set here, before any thread can read the environment.
  setenv("PULSE_LATENCY_MSEC", "30", 0);
  const auto arguments = velbra::win32::shared::commandLineArguments(argc, argv);
  return velbra::win32::bootstrap::runApplication(
      velbra::win32::shared::parseLaunchArguments(arguments), arguments);
}
