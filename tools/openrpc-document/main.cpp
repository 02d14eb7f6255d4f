// openrpc-document DOCUMENT [METHODS]: writes the OpenRPC document that rpc.discover returns to
// DOCUMENT and, when METHODS is given, the names of every method the router of a freshly
// started core registered (a JSON array), so a checker can hold the two against each other.

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "requests/api/openrpc_document.hpp"
#include "requests/host/core.hpp"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "openrpc-document: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

// The core's start answer lists its router's methods.
std::string routerMethods() {
  std::error_code ignored;
  const auto home =
      std::filesystem::temp_directory_path() / ("openrpc-document-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  velbra::requests::host::Core core;
  const nlohmann::json launch{
      {"userDataPath", home.string()}, {"appVersion", "0"}, {"workerCount", 1}};
  const auto answer = nlohmann::json::parse(core.start(launch.dump()));
  core.stop();
  std::filesystem::remove_all(home, ignored);
  return answer.at("requests").dump();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: openrpc-document DOCUMENT [METHODS]\n";
    return 2;
  }
  if (!writeFile(argv[1], velbra::requests::api::openRpcText())) return 1;
  if (argc == 3) {
    try {
      if (!writeFile(argv[2], routerMethods())) return 1;
    } catch (const std::exception& error) {
      std::cerr << "openrpc-document: the core did not start: " << error.what() << "\n";
      return 1;
    }
  }
  return 0;
}
