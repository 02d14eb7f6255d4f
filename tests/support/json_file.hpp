#pragma once
// Large JSON test data (the CPUs' single-step vectors) parsed by optimised code: the test
// programs' own sources build unoptimised, and parsing there took most of those tests' time.

#include <filesystem>
#include <nlohmann/json.hpp>

namespace velbra::testsupport {

// The whole file parsed; throws nlohmann::json::exception on text that is not JSON and
// std::runtime_error when the file cannot be read.
nlohmann::json readJsonFile(const std::filesystem::path& path);

}  // namespace velbra::testsupport
