#include <gtest/gtest.h>

#include "codec_cases.hpp"
#include "logic/cartridges/cartridge_record_table.hpp"
#include "requests/cartridges/cartridge_record_table.hpp"
#include "shared/json_text.hpp"

namespace requests_cartridge_codecs_test {
namespace {

using namespace velbra::test;
using nlohmann::json;
namespace cartridges = velbra::requests::cartridges;
namespace records = velbra::contracts::cartridges;

TEST(CartridgeReaders, LoadParams) {
  expectCases(
      described(cartridges::cartridgeParams().load),
      {
          {"path only", parse(R"({"path":"a.nes"})"), ""},
          {"empty", parse(R"({})"), "params.path 缺少"},
          {"array", parse(R"([])"), "params 应为对象"},
          {"extra with path", parse(R"({"path":"a","x":1})"), "params.x 是不认识的字段"},
          {"only extra", parse(R"({"x":1})"), "params.x 是不认识的字段"},
          {"empty path", parse(R"({"path":""})"), "params.path 至少 1 个字符"},
          {"null path", parse(R"({"path":null})"), "params.path 应为字符串"},
          {"powerOn null", parse(R"({"path":"a","powerOn":null})"), ""},
          {"powerOn 1", parse(R"({"path":"a","powerOn":1})"), "params.powerOn 应为布尔值"},
          {"resume text", parse(R"({"path":"a","resume":"yes"})"), "params.resume 应为布尔值"},
      });
  const auto read = cartridges::cartridgeParams().load.read(
      parse(R"({"path":"a","powerOn":null,"resume":false})"), "params");
  EXPECT_EQ(read.path, "a");
  EXPECT_FALSE(read.powerOn.has_value());
  EXPECT_EQ(read.resume, false);
}

TEST(CartridgeWriters, HeaderPreviewCarriesMatchOrFailure) {
  records::CartridgesParseHeaderResult result;
  result.header = {"/r/a.nes", 4, 0, 131072, 0, "vertical", true, "0000ABCD", "DEADBEEF"};
  result.matchError = records::MatchFailure{"mappers.noMatch", "缺少"};
  EXPECT_EQ(velbra::shared::jsonText(
                velbra::logic::cartridges::cartridgeRecords().parseHeader.write(result)),
            R"({"header":{"battery":true,"chrSize":0,"crc32All":"DEADBEEF","crc32Prg":"0000ABCD",)"
            R"("mapper":4,"mirroring":"vertical","path":"/r/a.nes","prgSize":131072,"variant":0},)"
            R"("matchError":{"code":"mappers.noMatch","message":"缺少"}})");
  result.matchError.reset();
  result.match = records::HeaderMatch{"mmc3", "MMC3", "1.0.0", "fc", {}};
  const json written = velbra::logic::cartridges::cartridgeRecords().parseHeader.write(result);
  EXPECT_FALSE(written.contains("matchError"));
  EXPECT_EQ(
      velbra::shared::jsonText(written["match"]),
      R"({"devices":[],"host":"fc","pluginId":"mmc3","pluginName":"MMC3","pluginVersion":"1.0.0"})");
}

}  // namespace
}  // namespace requests_cartridge_codecs_test
