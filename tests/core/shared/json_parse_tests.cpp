// The depth check in front of every parse of outside JSON: what counts as a level (and what,
// inside strings and comments, does not), the limit exactly, and the parse it guards.

#include <gtest/gtest.h>

#include <string>

#include "shared/json_parse.hpp"

namespace velbra {
namespace {

std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonParseTest, DepthCountsArraysAndObjectsOutsideStringsAndComments) {
  const struct {
    std::string text;
    std::size_t limit;
    bool comments;
    bool deeper;
  } cases[] = {
      {nested(3), 3, false, false},
      {nested(4), 3, false, true},
      {R"({"a":{"b":[1]}})", 3, false, false},
      {R"({"a":{"b":[{}]}})", 3, false, true},
      {"[[]" + nested(2) + "]", 3, false, false},  // siblings do not add up
      {R"(["[[[[[[", "{{{{"])", 1, false, false},
      {R"(["\"[[[[", "\\", "[[["])", 1, false, false},  // escaped quote and backslash
      {R"(["\"", [[[]]]])", 3, false, true},
      {"]]]]" + nested(2), 2, false, false},  // stray closers never go below zero
      {"[ // [[[[\n]", 1, true, false},
      {"[ /* [[[[ */ ]", 1, true, false},
      {"[ /* [[[[ */ ]", 1, false, true},  // without comments the brackets count
      {"[\"unterminated [[[[", 1, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shared::jsonNestsDeeper(c.text, c.limit, c.comments), c.deeper) << c.text;
  }
}

TEST(JsonParseTest, ParseRefusesTextNestedBeyondTheLimit) {
  EXPECT_EQ(shared::parseJson(nested(shared::kMaxJsonDepth, "1")),
            nlohmann::json::parse(nested(shared::kMaxJsonDepth, "1")));
  EXPECT_TRUE(shared::parseJson(nested(shared::kMaxJsonDepth + 1)).is_discarded());
  // The size that overflowed a connection thread's stack when the parsed value was copied.
  EXPECT_TRUE(shared::parseJson("{\"x\":" + nested(100000) + "}").is_discarded());
  EXPECT_TRUE(shared::parseJson("{\"a\":1} tail").is_discarded());
  EXPECT_TRUE(shared::parseJson("{\"a\":1} // note").is_discarded());
  EXPECT_EQ(shared::parseJson("{\"a\":1} // note", true), nlohmann::json({{"a", 1}}));
}

}  // namespace
}  // namespace velbra
