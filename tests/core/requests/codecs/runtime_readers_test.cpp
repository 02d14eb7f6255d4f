// The runtime methods' parameter readers: each case's exact message, and what an accepted
// value reads as.

#include <gtest/gtest.h>

#include "codec_cases.hpp"
#include "requests/runtime/runtime_record_table.hpp"

namespace velbra::test {
namespace {

namespace rt = requests::runtime;
using nlohmann::json;

TEST(RuntimeReaders, Reset) {
  expectCases(
      described(rt::runtimeParams().reset),
      {
          {"soft", {{"kind", "soft"}}, ""},
          {"capitalised kind", {{"kind", "Soft"}}, "params.kind 的取值不在允许的范围内"},
          {"no kind", json::object(), "params.kind 缺少"},
          {"null kind", {{"kind", nullptr}}, "params.kind 应为字符串"},
          {"keys as text", {{"kind", "soft"}, {"holdKeys", "F8"}}, "params.holdKeys 应为数组"},
          {"five keys",
           {{"kind", "soft"}, {"holdKeys", copies("F8", 5)}},
           "params.holdKeys 最多 4 项"},
          {"four keys", {{"kind", "soft"}, {"holdKeys", copies("F8", 4)}}, ""},
          {"empty name",
           {{"kind", "soft"}, {"holdKeys", {"", "F8"}}},
           "params.holdKeys[0] 至少 1 个字符"},
          {"number", {{"kind", "soft"}, {"holdKeys", {"F8", 8}}}, "params.holdKeys[1] 应为字符串"},
          {"long name",
           {{"kind", "soft"}, {"holdKeys", {repeat("a", 33)}}},
           "params.holdKeys[0] 最多 32 个字符"},
          {"hard with a key passes the reader", {{"kind", "hard"}, {"holdKeys", {"F8"}}}, ""},
          {"unknown key", {{"kind", "soft"}, {"keys", 1}}, "params.keys 是不认识的字段"},
          {"not an object", json::array(), "params 应为对象"},
      });
  EXPECT_FALSE(
      rt::runtimeParams().reset.read({{"kind", "soft"}, {"holdKeys", nullptr}}, "params").holdKeys);
  EXPECT_EQ(rt::runtimeParams()
                .reset.read({{"kind", "soft"}, {"holdKeys", {"F8", "KeyZ"}}}, "params")
                .holdKeys,
            (std::vector<std::string>{"F8", "KeyZ"}));
}

TEST(RuntimeReaders, Run) {
  expectCases(
      described(rt::runtimeParams().run),
      {
          {"empty passes the reader", json::object(), ""},
          {"null frames", {{"frames", nullptr}, {"cycles", 5}}, ""},
          {"zero frames", {{"frames", 0}}, "params.frames 不能小于 1"},
          {"most frames", {{"frames", 10000000}}, ""},
          {"too many frames", {{"frames", 10000001}}, "params.frames 不能大于 10000000"},
          {"too many cycles", {{"cycles", 100000000001}}, "params.cycles 不能大于 100000000000"},
          {"most scanlines", {{"scanlines", 1000000000}}, ""},
          {"too many instructions",
           {{"instructions", 100000000001}},
           "params.instructions 不能大于 100000000000"},
          {"fractional", {{"cycles", 1.5}}, "params.cycles 应为整数"},
          {"wait as text", {{"frames", 1}, {"wait", "yes"}}, "params.wait 应为布尔值"},
      });
  const auto read =
      rt::runtimeParams().run.read({{"frames", nullptr}, {"cycles", 5}, {"wait", true}}, "params");
  EXPECT_FALSE(read.frames);
  EXPECT_EQ(read.cycles, 5);
  EXPECT_EQ(read.wait, true);
}

TEST(RuntimeReaders, NamesSwitchesAndPower) {
  expectCases(described(rt::runtimeParams().saveState),
              {
                  {"empty name", {{"name", ""}}, "params.name 至少 1 个字符"},
                  {"64 Chinese characters", {{"name", repeat("存", 64)}}, ""},
                  {"65 characters", {{"name", repeat("存", 65)}}, "params.name 最多 64 个字符"},
                  {"no name", json::object(), "params.name 缺少"},
              });
  expectCases([](const json& p,
                 std::string_view path) { rt::runtimeParams().setColorSwitch.read(p, path); },
              {
                  {"empty", json::object(), "params.on 缺少"},
                  {"null", {{"on", nullptr}}, "params.on 应为布尔值"},
                  {"off", {{"on", false}}, ""},
              });
  expectCases(described(rt::runtimeParams().powerOn),
              {
                  {"text", {{"resume", "yes"}}, "params.resume 应为布尔值"},
                  {"empty", json::object(), ""},
              });
  EXPECT_FALSE(rt::runtimeParams().setColorSwitch.read({{"on", false}}, "params").on);
  EXPECT_EQ(rt::runtimeParams().powerOn.read({{"resume", true}}, "params").resume, true);
}

struct FixedCase {
  const char* params;
  const char* error;  // empty: accepted
};

template <typename Reader>
void runFixedCases(Reader read, std::initializer_list<FixedCase> cases) {
  for (const FixedCase& c : cases) {
    const json params = json::parse(c.params);
    if (*c.error == '\0') {
      EXPECT_NO_THROW(read(params)) << c.params;
      continue;
    }
    try {
      read(params);
      ADD_FAILURE() << c.params << " accepted";
    } catch (const shared::SchemaError& error) {
      EXPECT_EQ(error.code(), "core.invalidParams") << c.params;
      EXPECT_STREQ(error.what(), c.error) << c.params;
    }
  }
}

TEST(RuntimeReaders, SetFrameEventsBounds) {
  runFixedCases([](const json& p) { return rt::runtimeParams().setFrameEvents.read(p, "params"); },
                {{R"({"frames":0})", ""},
                 {R"({"frames":3600})", ""},
                 {R"({"frames":3601})", "params.frames 不能大于 3600"},
                 {R"({"frames":-1})", "params.frames 不能小于 0"},
                 {R"({})", "params.frames 缺少"},
                 {R"({"frames":null})", "params.frames 应为整数"},
                 {R"({"frames":1.5})", "params.frames 应为整数"},
                 {R"({"frames":1,"every":2})", "params.every 是不认识的字段"},
                 {R"([])", "params 应为对象"}});
  EXPECT_EQ(rt::runtimeParams().setFrameEvents.read(json{{"frames", 3600}}, "params").frames, 3600);
}

TEST(RuntimeReaders, SetSpeedBounds) {
  runFixedCases([](const json& p) { return rt::runtimeParams().setSpeed.read(p, "params"); },
                {{R"({"percent":10})", ""},
                 {R"({"percent":9})", "params.percent 不能小于 10"},
                 {R"({"percent":1000})", ""},
                 {R"({"percent":1001})", "params.percent 不能大于 1000"},
                 {R"({"percent":null})", ""},
                 {R"({})", ""},
                 {R"({"max":1})", "params.max 应为布尔值"},
                 {R"({"speed":100})", "params.speed 是不认识的字段"}});
  EXPECT_EQ(
      rt::runtimeParams().setSpeed.read(json::parse(R"({"percent":null,"max":true})"), "params"),
      (contracts::runtime::RuntimeSetSpeedParams{std::nullopt, true}));
  EXPECT_EQ(rt::runtimeParams().setSpeed.read(json::parse(R"({"percent":250})"), "params"),
            (contracts::runtime::RuntimeSetSpeedParams{250, std::nullopt}));
}

TEST(RuntimeReaders, StepParams) {
  runFixedCases([](const json& p) { return rt::runtimeParams().step.read(p, "params"); },
                {{R"({"unit":"scanline","count":100000})", ""},
                 {R"({"unit":"scanline","count":100001})", "params.count 不能大于 100000"},
                 {R"({"unit":"frame","count":0})", "params.count 不能小于 1"},
                 {R"({"unit":"line"})", "params.unit 的取值不在允许的范围内"},
                 {R"({"count":1})", "params.unit 缺少"},
                 {R"({"unit":"frame","frames":2})", "params.frames 是不认识的字段"}});
  EXPECT_EQ(rt::runtimeParams().step.read(json::parse(R"({"unit":"cycle"})"), "params"),
            (contracts::runtime::RuntimeStepParams{"cycle", std::nullopt}));
}

}  // namespace
}  // namespace velbra::test
