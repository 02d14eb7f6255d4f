#include "testdata.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace velbra::testsupport {

std::filesystem::path testdataDir() {
  if (const char* dir = std::getenv("VELBRA_TESTDATA_DIR"); dir != nullptr && *dir != '\0') {
    return std::filesystem::path(dir);
  }
  return std::filesystem::path(VELBRA_SOURCE_DIR) / ".." / "shared" / "testdata";
}

std::filesystem::path testdataPath(const std::string& relative) {
  return testdataDir() / relative;
}

bool testdataRequired() {
  const char* value = std::getenv("VELBRA_REQUIRE_TESTDATA");
  return value != nullptr && std::string(value) == "1";
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path.string();
    return {};
  }
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velbra::testsupport
