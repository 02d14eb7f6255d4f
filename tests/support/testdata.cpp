#include "testdata.hpp"

#include <cstdlib>
#include <fstream>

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
  // In blocks: a byte at a time through the stream's iterator took most of the CPU of the tests
  // that check an image after each of many changes, under ThreadSanitizer above all.
  std::vector<std::uint8_t> bytes;
  std::vector<char> block(65536);
  while (in.read(block.data(), block.size()) || in.gcount() > 0) {
    bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
  }
  return bytes;
}

}  // namespace velbra::testsupport
