#pragma once
// Runs velbra-core over a script of input lines in a fresh user-data folder and gives back its
// output lines, parsed.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velbra::tests {

struct DriverRun {
  int exitCode = -1;
  std::vector<nlohmann::json> lines;  // every stdout line; a line that is not JSON as a string

  // The first line that answers the launch ({"coreVersion",...} or {"error"}), or null.
  nlohmann::json answer() const;
  // The reply to `id`, or null.
  nlohmann::json reply(const nlohmann::json& id) const;
  std::vector<nlohmann::json> replies(const nlohmann::json& id) const;
};

class DriverSession {
 public:
  DriverSession();
  ~DriverSession();

  const std::filesystem::path& userData() const { return userData_; }
  // {"userDataPath": <fresh folder>, "appVersion": "1.2.3"}. Without the built-in packages, the
  // core gets an empty folder in their place: a test of the user's own package needs none of
  // them, and every start trial-loads each one (seconds of processor time under the sanitizers).
  std::string launchText(bool builtInPlugins = true) const;
  DriverRun run(const std::vector<std::string>& lines) const;

 private:
  std::filesystem::path userData_;
};

// velbra-core as a process the test talks to line by line: its input stays open until closed,
// and it can be sent signals.
class DriverProcess {
 public:
  explicit DriverProcess(const DriverSession& session);
  ~DriverProcess();  // kills a process still running
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  void send(const std::string& line);
  void closeInput();
  void signal(int number);
  // Reads output until a line matches; false when the deadline passes first.
  bool waitFor(const std::function<bool(const nlohmann::json&)>& match,
               std::chrono::milliseconds deadline);
  // Reads to the end of output and waits for the exit; a process still running at the
  // deadline is killed (exit code -1).
  DriverRun finish(std::chrono::milliseconds deadline);

 private:
  // Reads what is there within `wait`; false at the end of output.
  bool pump(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  DriverRun run_;
};

nlohmann::json rpc(const nlohmann::json& id, const std::string& method,
                   const nlohmann::json& params = nlohmann::json::object());
// A request line reading one byte of the CPU's address space, and the byte of its reply (-1 when
// the reply holds none).
std::string readByte(const std::string& id, int address);
int byteOf(const nlohmann::json& reply);

}  // namespace velbra::tests
