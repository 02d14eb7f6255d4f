#pragma once
// Whole files as text, for tests of the settings files.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velbra::testsupport {

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;  // the whole buffer at once, not a byte at a time
  text << in.rdbuf();
  return std::move(text).str();
}

// Creates the folders on the way.
inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace velbra::testsupport
