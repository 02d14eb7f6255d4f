#include "driver_session.hpp"

#include <sys/wait.h>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace velbra::tests {
using nlohmann::json;

json DriverRun::answer() const {
  for (const auto& line : lines) {
    if (line.is_object() && (line.contains("coreVersion") || line.contains("error"))) return line;
  }
  return json();
}

json DriverRun::reply(const json& id) const {
  const auto all = replies(id);
  return all.empty() ? json() : all.front();
}

std::vector<json> DriverRun::replies(const json& id) const {
  std::vector<json> found;
  for (const auto& line : lines) {
    if (line.is_object() && line.contains("id") && line["id"] == id) found.push_back(line);
  }
  return found;
}

DriverSession::DriverSession() {
  std::random_device random;
  userData_ = std::filesystem::temp_directory_path() /
              ("velbra-core-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(userData_);
}

DriverSession::~DriverSession() {
  std::error_code ignored;
  std::filesystem::remove_all(userData_, ignored);
}

std::string DriverSession::launchText() const {
  return json{{"userDataPath", userData_.string()}, {"appVersion", "1.2.3"}}.dump();
}

DriverRun DriverSession::run(const std::vector<std::string>& lines) const {
  const auto script = userData_ / "script.jsonl";
  {
    std::ofstream out(script);
    for (const auto& line : lines) out << line << '\n';
  }
  const auto command = std::string("'") + VELBRA_CORE_PROGRAM + "' < '" + script.string() +
                       "' 2>'" + (userData_ / "stderr.txt").string() + "'";
  DriverRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::string text;
  char buffer[65536];
  std::size_t count = 0;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, count);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    auto value = json::parse(line, nullptr, false);
    run.lines.push_back(value.is_discarded() ? json(line) : std::move(value));
  }
  return run;
}

json rpc(const json& id, const std::string& method, const json& params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

}  // namespace velbra::tests
