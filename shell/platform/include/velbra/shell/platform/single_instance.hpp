#pragma once
// One shell per user-data folder. A second start on the same folder hands its working folder and
// arguments to the running shell (the primary) and ends; shells on different folders run side by
// side. The primary listens on a Unix-domain socket named after its folder and holds "lockfile"
// inside the folder for its lifetime.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velbra::win32::platform {

class SingleInstanceGuard {
 public:
  // Called in the primary with what another start forwarded: its working folder and its
  // arguments (those after the program name), each strict UTF-8 (bad text arrives empty).
  using CommandLineHandler = std::function<void(const std::string& workingFolder,
                                                const std::vector<std::string>& arguments)>;
  // Runs a closure on the UI thread (the dispatcher's post). Without one the handler runs on
  // the guard's listener thread.
  using Post = std::function<void(std::function<void()>)>;

  // The waits of the protocol, in milliseconds.
  struct Limits {
    int answerMs = 20000;  // a second start waits this long for the primary's answer
    int lockMs = 5000;     // trying to lock "lockfile" while a closing primary still holds it
    int readMs = 5000;     // the primary reads one forwarded message for at most this long
  };

  // `arguments` are this process's own arguments, forwarded when a primary exists.
  SingleInstanceGuard(std::filesystem::path folder, CommandLineHandler handler,
                      std::vector<std::string> arguments, Post post = {});
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  void setLimits(const Limits& limits);

  // 0: this process is the primary; 1: a primary took the forwarded start; 2: this process could
  // not become primary and no primary answered.
  int acquire();
  // Stops listening and gives up the socket and "lockfile". The destructor does the same.
  void release();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// True only for {"version": 1, "values": {"app.allowMultipleInstances": true, ...}, ...}.
bool readAllowMultipleInstances(const nlohmann::json& preferences);

}  // namespace velbra::win32::platform
