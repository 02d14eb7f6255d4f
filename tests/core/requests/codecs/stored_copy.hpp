#pragma once
// A text held byte for byte against its stored copy in golden/ beside the tests. On a difference
// this run's text is left in the test's temporary folder for a diff; VELBRA_UPDATE_GOLDEN=1
// rewrites the stored copy after a deliberate change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace velbra::test {

inline void expectStored(const std::string& name, const std::string& actual) {
  const std::string path = std::string(VELBRA_REQUESTS_GOLDEN_DIR) + "/" + name;
  if (const char* update = std::getenv("VELBRA_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no stored copy at " << path;
  std::ostringstream stored;
  stored << in.rdbuf();
  if (stored.str() == actual) return;
  const std::string written = ::testing::TempDir() + name;
  std::ofstream(written, std::ios::binary) << actual;
  ADD_FAILURE() << name << " differs from its stored copy; this run's text is in " << written;
}

}  // namespace velbra::test
