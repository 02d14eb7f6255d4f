#pragma once
// Child programs started from an argument vector, never through a shell, with no descriptor of
// ours beyond standard input, output and error.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velbra::win32::platform::process {

// Starts argv[0] (searched on PATH) and does not wait for it; a thread reaps it when it ends.
// 0 when it started, else the error number of the start.
int startDetached(const std::vector<std::string>& argv);

// The same for argv[0] taken as a path as it stands (no PATH search), started in `folder`.
int startDetachedIn(const std::vector<std::string>& argv, const std::filesystem::path& folder);

struct RunResult {
  int startError = 0;  // errno of the start; the fields below are meaningful only when it is 0
  int exitStatus = 0;  // the exit code, or 128 + the signal number
  std::string output;  // what it wrote to standard output
};

// Runs argv[0] (searched on PATH) to its end, its standard output captured. `started`, when
// given, receives the child's process id once it runs (on the calling thread).
RunResult runToEnd(const std::vector<std::string>& argv,
                   const std::function<void(int)>& started = {});

}  // namespace velbra::win32::platform::process
