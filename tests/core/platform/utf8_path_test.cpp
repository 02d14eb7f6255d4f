// Paths become file-system paths only from well-formed UTF-8, and back only as such.

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "platform/utf8_path.hpp"

namespace velbra::platform {
namespace {

TEST(Utf8Path, StrictInBothDirections) {
  struct Case {
    const char* name;
    std::string text;
    bool wellFormed;
  };
  const std::vector<Case> cases = {
      {"ascii", "/roms/sb97/main.rom", true},
      {"chinese", "/数据/步步高.rom", true},
      {"four bytes", "\xF0\x9F\x8E\xAE.rom", true},
      {"largest", "\xF4\x8F\xBF\xBF", true},
      {"empty", "", true},
      {"stray continuation", "a\x80.rom", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short", "\xE6\x95", false},
      {"latin-1", "caf\xE9.rom", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isWellFormedUtf8(c.text), c.wellFormed);
    if (c.wellFormed) {
      EXPECT_EQ(pathToUtf8(pathFromUtf8(c.text)), c.text);
      continue;
    }
    try {
      pathFromUtf8(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
    EXPECT_THROW(pathToUtf8(std::filesystem::path(c.text)), std::system_error);
  }
}

}  // namespace
}  // namespace velbra::platform
