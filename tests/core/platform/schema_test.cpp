#include "shared/schema/schema.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shared/core_error.hpp"

namespace {

using nlohmann::json;
namespace schema = velbra::shared::schema;

struct CheckCase {
  const char* name;
  json value;
  std::function<void(const json&)> check;
  std::string expected;  // empty: the check must pass
};

// Runs every case and reports each mismatch with its name, input, expected and actual text.
void runCases(const std::vector<CheckCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with input " + c.value.dump());
    try {
      c.check(c.value);
      EXPECT_TRUE(c.expected.empty()) << "passed, expected the message \"" << c.expected << "\"";
    } catch (const velbra::shared::SchemaError& error) {
      EXPECT_EQ(error.code(), "core.invalidParams");
      EXPECT_EQ(std::string(error.what()), c.expected);
    }
  }
}

TEST(SchemaChecks, EveryMessageMatchesItsText) {
  const auto integer1to64 = [](const json& v) { schema::readInteger(v, "params.count", 1, 64); };
  const auto numberFromMinus1 = [](const json& v) { schema::readNumber(v, "params.x", -1.0); };
  const auto numberToMillion = [](const json& v) {
    schema::readNumber(v, "params.x", std::nullopt, 1000000.0);
  };
  const auto string1to8 = [](const json& v) { schema::readString(v, "params.name", 1, 8); };
  const auto deviceKind = [](const json& v) {
    schema::readString(v, "params.kind", std::nullopt, std::nullopt, {"key", "mouse", "gamepad"});
  };
  const auto bools32 = [](const json& v) {
    schema::readBoolArray(v, "params.buttons", std::nullopt, 32);
  };
  const auto bools2 = [](const json& v) { schema::readBoolArray(v, "params.buttons", 2); };
  const auto axes16 = [](const json& v) { schema::readAxisArray(v, "axes", std::nullopt, 16); };

  const std::vector<CheckCase> cases = {
      {"object", json::object(), [](const json& v) { schema::requireObject(v, "params"); }, ""},
      {"object", json::array(), [](const json& v) { schema::requireObject(v, "params"); },
       "params 应为对象"},
      {"object", nullptr, [](const json& v) { schema::requireObject(v, "options"); },
       "options 应为对象"},
      {"empty object", json::object(),
       [](const json& v) { schema::requireEmptyObject(v, "params"); }, ""},
      {"empty object", json{{"zeta", 1}, {"alpha", 2}},
       [](const json& v) { schema::requireEmptyObject(v, "params"); },
       "params.alpha 是不认识的字段"},
      {"empty object", "x", [](const json& v) { schema::requireEmptyObject(v, "params"); },
       "params 应为对象"},
      {"unknown field", json{{"zeta", 1}, {"alpha", 2}},
       [](const json& v) { schema::rejectUnknownFields(v, "params", {}); },
       "params.alpha 是不认识的字段"},
      {"unknown field", json{{"drive", 1}, {"side", 2}, {"speed", 3}},
       [](const json& v) {
         schema::rejectUnknownFields(v, "params", {"drive", "speed"});
       },
       "params.side 是不认识的字段"},
      {"unknown field", json{{"drive", 1}},
       [](const json& v) { schema::rejectUnknownFields(v, "params", {"drive"}); }, ""},
      {"required field", json{{"type", nullptr}},
       [](const json& v) { schema::requireField(v, "type"); }, ""},
      {"required field", json::object(), [](const json& v) { schema::requireField(v, "type"); },
       "缺少字段 type"},
      {"missing", json(), [](const json&) { schema::throwMissing("options.userDataPath"); },
       "options.userDataPath 缺少"},
      {"boolean", true, [](const json& v) { schema::readBoolean(v, "down"); }, ""},
      {"boolean", 1, [](const json& v) { schema::readBoolean(v, "down"); }, "down 应为布尔值"},
      {"boolean", nullptr, [](const json& v) { schema::readBoolean(v, "down"); },
       "down 应为布尔值"},

      {"integer", 1, integer1to64, ""},
      {"integer", 64, integer1to64, ""},
      {"integer", 2.0, integer1to64, ""},
      {"integer", 0, integer1to64, "params.count 不能小于 1"},
      {"integer", 65, integer1to64, "params.count 不能大于 64"},
      {"integer", -5, integer1to64, "params.count 不能小于 1"},
      {"integer", 2.5, integer1to64, "params.count 应为整数"},
      {"integer", "2", integer1to64, "params.count 应为整数"},
      {"integer", true, integer1to64, "params.count 应为整数"},
      {"integer", nullptr, integer1to64, "params.count 应为整数"},
      {"integer", json::array({1}), integer1to64, "params.count 应为整数"},
      {"integer", std::numeric_limits<std::uint64_t>::max(), integer1to64,
       "params.count 不能大于 64"},
      {"integer", 1e300, integer1to64, "params.count 不能大于 64"},
      {"integer", -1e300, integer1to64, "params.count 不能小于 1"},
      {"integer", std::numeric_limits<std::uint64_t>::max(),
       [](const json& v) { schema::readInteger(v, "n"); }, "n 应为整数"},
      {"integer", std::numeric_limits<double>::infinity(),
       [](const json& v) { schema::readInteger(v, "n"); }, "n 应为整数"},
      {"integer", std::numeric_limits<std::int64_t>::min(),
       [](const json& v) { schema::readInteger(v, "n", -9); }, "n 不能小于 -9"},

      {"number", 0, numberFromMinus1, ""},
      {"number", -1, numberFromMinus1, ""},
      {"number", 0.25, numberFromMinus1, ""},
      {"number", -2, numberFromMinus1, "params.x 不能小于 -1.000000"},
      {"number", -1.5, numberFromMinus1, "params.x 不能小于 -1.000000"},
      {"number", 1000001, numberToMillion, "params.x 不能大于 1000000.000000"},
      {"number", "0.5", numberFromMinus1, "params.x 应为数字"},
      {"number", nullptr, numberFromMinus1, "params.x 应为数字"},
      {"number", std::numeric_limits<double>::infinity(), numberFromMinus1, "params.x 应为数字"},
      {"number", std::numeric_limits<double>::quiet_NaN(), numberFromMinus1, "params.x 应为数字"},

      {"string", "游戏", string1to8, ""},  // 6 bytes, 2 characters
      {"string", "八个汉字八个汉字", string1to8, ""},
      {"string", "九个汉字九个汉字九", string1to8, "params.name 最多 8 个字符"},
      {"string", "", string1to8, "params.name 至少 1 个字符"},
      {"string", "123456789", string1to8, "params.name 最多 8 个字符"},
      {"string", nullptr, string1to8, "params.name 应为字符串"},
      {"string", 5, string1to8, "params.name 应为字符串"},
      {"string", "mouse", deviceKind, ""},
      {"string", "Key", deviceKind, "params.kind 的取值不在允许的范围内"},
      {"string", "", deviceKind, "params.kind 的取值不在允许的范围内"},

      {"bool array", json::array({true, false}), bools32, ""},
      {"bool array", json::array(), bools32, ""},
      {"bool array", json(std::vector<bool>(33, true)), bools32, "params.buttons 最多 32 项"},
      {"bool array", json(std::vector<json>(33, json(7))), bools32, "params.buttons 最多 32 项"},
      {"bool array", json::array({true, 1}), bools32, "params.buttons[1] 应为布尔值"},
      {"bool array", json::array({true}), bools2, "params.buttons 至少 2 项"},
      {"bool array", json::object(), bools32, "params.buttons 应为数组"},
      {"bool array", nullptr, bools32, "params.buttons 应为数组"},

      {"axis array", json::array({-1.0, 0, 1}), axes16, ""},
      {"axis array", json::array({0, 0, 0, 1.5}), axes16, "axes[3] 不能大于 1.000000"},
      {"axis array", json::array({-1.01}), axes16, "axes[0] 不能小于 -1.000000"},
      {"axis array", json::array({0, "x"}), axes16, "axes[1] 应为数字"},
      {"axis array", json(std::vector<double>(17, 0.0)), axes16, "axes 最多 16 项"},
      {"axis array", "0", axes16, "axes 应为数组"},
  };
  runCases(cases);
}

TEST(SchemaChecks, ReadersReturnTheValues) {
  EXPECT_EQ(schema::readInteger(json(3.0), "n"), 3);
  EXPECT_EQ(schema::readInteger(json(-7), "n"), -7);
  EXPECT_EQ(schema::readInteger(json(std::numeric_limits<std::int64_t>::max()), "n"),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(schema::readInteger(json(std::uint64_t{1} << 63 >> 1), "n"), std::int64_t{1} << 62);
  EXPECT_DOUBLE_EQ(schema::readNumber(json(5), "x"), 5.0);
  EXPECT_EQ(schema::readString(json("游戏"), "s"), "游戏");
  EXPECT_EQ(schema::readBoolArray(json::array({true, false, true}), "b"),
            (std::vector<bool>{true, false, true}));
  EXPECT_EQ(schema::readAxisArray(json::array({-1, 0.5}), "a"), (std::vector<double>{-1.0, 0.5}));
  EXPECT_FALSE(schema::readBoolean(json(false), "b"));
}

TEST(SchemaChecks, EmptyResultIsAnEmptyObject) {
  EXPECT_EQ(schema::writeEmptyObject().dump(), "{}");
  json result = {{"old", 1}};
  schema::writeEmptyResult(result);
  EXPECT_EQ(result.dump(), "{}");
}

TEST(SchemaChecks, FindMemberTreatsNullAsPresent) {
  const json object = {{"drive", nullptr}, {"side", 1}};
  ASSERT_NE(schema::findMember(object, "drive"), nullptr);
  EXPECT_TRUE(schema::findMember(object, "drive")->is_null());
  EXPECT_EQ(schema::findMember(object, "missing"), nullptr);
  EXPECT_EQ(schema::findMember(json::array({1}), "drive"), nullptr);
  EXPECT_EQ(schema::findMember(json(nullptr), "drive"), nullptr);
}

TEST(SchemaChecks, PathsAndCodePoints) {
  EXPECT_EQ(schema::fieldPath("params", "drive"), "params.drive");
  EXPECT_EQ(schema::itemPath("params.axes", 3), "params.axes[3]");
  EXPECT_EQ(schema::itemPath(schema::fieldPath("params.slots[0]", "keys"), 10),
            "params.slots[0].keys[10]");
  EXPECT_EQ(schema::codePointCount(""), 0u);
  EXPECT_EQ(schema::codePointCount("abc"), 3u);
  EXPECT_EQ(schema::codePointCount("游戏"), 2u);
  EXPECT_EQ(schema::codePointCount("a\xF0\x9F\x8E\xAE"), 2u);  // a, then one four-byte emoji
}

}  // namespace
