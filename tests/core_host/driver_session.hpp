#pragma once
// Runs velbra-core over a script of input lines in a fresh user-data folder and gives back its
// output lines, parsed.

#include <filesystem>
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
  // {"userDataPath": <fresh folder>, "appVersion": "1.2.3"}.
  std::string launchText() const;
  DriverRun run(const std::vector<std::string>& lines) const;

 private:
  std::filesystem::path userData_;
};

nlohmann::json rpc(const nlohmann::json& id, const std::string& method,
                   const nlohmann::json& params = nlohmann::json::object());

}  // namespace velbra::tests
