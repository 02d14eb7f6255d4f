#include "json_file.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace velbra::testsupport {

nlohmann::json readJsonFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string text;
  text.resize(static_cast<std::size_t>(std::filesystem::file_size(path)));
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.gcount() != static_cast<std::streamsize>(text.size())) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return nlohmann::json::parse(text);
}

}  // namespace velbra::testsupport
