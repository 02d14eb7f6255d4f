#include <gtest/gtest.h>

#include "codec_cases.hpp"
#include "requests/output/output_record_table.hpp"

namespace requests_output_codecs_test {
namespace {

using namespace velbra::test;
using nlohmann::json;
namespace output = velbra::requests::output;
namespace records = velbra::contracts::output;

TEST(OutputReaders, Screenshot) {
  expectCases(
      described(output::outputRecords().screenshotParams),
      {
          {"empty", parse("{}"), ""},
          {"png", parse(R"({"format":"png"})"), ""},
          {"rgba", parse(R"({"format":"rgba"})"), ""},
          {"PNG", parse(R"({"format":"PNG"})"), "params.format 的取值不在允许的范围内"},
          {"format 1", parse(R"({"format":1})"), "params.format 应为字符串"},
          {"format null", parse(R"({"format":null})"), ""},
          {"empty file", parse(R"({"file":""})"), "params.file 至少 1 个字符"},
          {"file 100", json{{"file", std::string(100, 'a')}}, ""},
          {"file 101", json{{"file", std::string(101, 'a')}}, "params.file 最多 100 个字符"},
          {"100 Chinese characters", json{{"file", repeat("图", 100)}}, ""},
          {"101 Chinese characters", json{{"file", repeat("图", 101)}},
           "params.file 最多 100 个字符"},
          {"climbing name", parse(R"({"file":"../x.png"})"), ""},
          {"file false", parse(R"({"file":false})"), "params.file 应为字符串"},
          {"extra before bad format", parse(R"({"format":"PNG","dir":"x"})"),
           "params.dir 是不认识的字段"},
          {"array", parse("[]"), "params 应为对象"},
      });
  const auto none = output::outputRecords().screenshotParams.read(
      parse(R"({"format":null,"file":null})"), "params");
  EXPECT_FALSE(none.format.has_value());
  EXPECT_FALSE(none.file.has_value());
  const auto both = output::outputRecords().screenshotParams.read(
      parse(R"({"format":"rgba","file":"a"})"), "params");
  EXPECT_EQ(both.format, "rgba");
  EXPECT_EQ(both.file, "a");
}

TEST(OutputReaders, AudioMode) {
  expectCases(
      [](const json& p, std::string_view path) {
        output::outputRecords().setAudioModeParams.read(p, path).mode;
      },
      {
          {"real", parse(R"({"mode":"real"})"), ""},
          {"fast", parse(R"({"mode":"fast"})"), ""},
          {"missing", parse("{}"), "params.mode 缺少"},
          {"null", parse(R"({"mode":null})"), "params.mode 应为字符串"},
          {"Real", parse(R"({"mode":"Real"})"), "params.mode 的取值不在允许的范围内"},
          {"extra", parse(R"({"mode":"real","x":1})"), "params.x 是不认识的字段"},
          {"string", parse(R"("real")"), "params 应为对象"},
      });
  EXPECT_EQ(
      output::outputRecords().setAudioModeParams.read(parse(R"({"mode":"fast"})"), "params").mode,
      "fast");
}

TEST(OutputReaders, Volume) {
  expectCases([](const json& p,
                 std::string_view path) { output::outputRecords().setVolumeParams.read(p, path); },
              {
                  {"empty", parse("{}"), ""},
                  {"both null", parse(R"({"volume":null,"muted":null})"), ""},
                  {"0 and 100", parse(R"({"volume":100,"muted":true})"), ""},
                  {"101", parse(R"({"volume":101})"), "params.volume 不能大于 100"},
                  {"-1", parse(R"({"volume":-1})"), "params.volume 不能小于 0"},
                  {"50.0", parse(R"({"volume":50.0})"), ""},
                  {"50.5", parse(R"({"volume":50.5})"), "params.volume 应为整数"},
                  {"text 50", parse(R"({"volume":"50"})"), "params.volume 应为整数"},
                  {"muted 1", parse(R"({"muted":1})"), "params.muted 应为布尔值"},
                  {"extra", parse(R"({"gain":1})"), "params.gain 是不认识的字段"},
              });
  const auto half =
      output::outputRecords().setVolumeParams.read(parse(R"({"volume":50.0})"), "params");
  EXPECT_EQ(half.volume, 50);
  EXPECT_FALSE(half.muted.has_value());
  const auto none = output::outputRecords().setVolumeParams.read(
      parse(R"({"volume":null,"muted":null})"), "params");
  EXPECT_FALSE(none.volume.has_value());
  EXPECT_FALSE(none.muted.has_value());
}

TEST(OutputWriters, ScreenshotVolumeAndMode) {
  records::OutputScreenshotResult shot;
  shot.format = "png";
  shot.width = 256;
  shot.height = 240;
  shot.byteLength = 3;
  json out;
  out = output::outputRecords().screenshot.write(shot);
  EXPECT_EQ(text(out), R"({"byteLength":3,"format":"png","height":240,"width":256})");

  shot.file = "/data/debug-output/a.png";
  out = output::outputRecords().screenshot.write(shot);
  EXPECT_EQ(out["file"], "/data/debug-output/a.png");
  EXPECT_FALSE(out.contains("data"));

  shot.file.reset();
  shot.data = std::vector<std::uint8_t>{1, 2, 3};
  out = output::outputRecords().screenshot.write(shot);
  ASSERT_TRUE(out["data"].is_binary());
  EXPECT_EQ(out["data"].get_binary(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(out["data"].get_binary().has_subtype());
  EXPECT_FALSE(out.contains("file"));

  out = output::outputRecords().setVolume.write({0, true});
  EXPECT_EQ(text(out), R"({"muted":true,"volume":0})");
  out = output::outputRecords().setAudioMode.write({"fast"});
  EXPECT_EQ(text(out), R"({"mode":"fast"})");
}

}  // namespace
}  // namespace requests_output_codecs_test
