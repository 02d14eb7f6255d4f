// The mappers request codecs: the two parameter readers against their bounds, and a fixture
// manifest through the detail builder and the writers against a golden text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "codec_cases.hpp"
#include "infra/mappers/plugin_manifest/manifest_reader.hpp"
#include "infra/mappers/plugin_summary/plugin_summary.hpp"
#include "requests/mappers/mapper_record_table.hpp"

namespace velbra {
namespace {

using nlohmann::json;
using namespace contracts::mappers;
namespace codecs = requests::mappers;

TEST(MapperCodecs, InfoParams) {
  const std::string id40(40, 'a');
  test::expectCases(
      test::described(codecs::mapperRecords().idParams),
      {
          {"plain id", {{"id", "mmc3"}}, ""},
          {"40 characters", {{"id", id40}}, ""},
          {"empty id", {{"id", ""}}, "params.id 至少 1 个字符"},
          {"41 characters", {{"id", id40 + "a"}}, "params.id 最多 40 个字符"},
          {"missing id", json::object(), "params.id 缺少"},
          {"null id", {{"id", nullptr}}, "params.id 应为字符串"},
          {"number id", {{"id", 5}}, "params.id 应为字符串"},
          {"extra key", {{"id", "x"}, {"force", true}}, "params.force 是不认识的字段"},
          {"not an object", json::array(), "params 应为对象"},
      });
  EXPECT_EQ(codecs::mapperRecords().idParams.read({{"id", "中文标识"}}, "params").id, "中文标识");
}

TEST(MapperCodecs, SetEnabledParams) {
  test::expectCases(
      test::described(codecs::mapperRecords().setEnabledParams),
      {
          {"both", {{"id", "x"}, {"enabled", false}}, ""},
          {"no enabled", {{"id", "x"}}, "params.enabled 缺少"},
          {"no id", {{"enabled", true}}, "params.id 缺少"},
          // Unknown keys are refused before any field is read.
          {"extra key first", {{"force", true}}, "params.force 是不认识的字段"},
          {"enabled as text", {{"id", "x"}, {"enabled", "true"}}, "params.enabled 应为布尔值"},
          {"enabled null", {{"id", "x"}, {"enabled", nullptr}}, "params.enabled 应为布尔值"},
      });
  const MappersSetEnabledParams read =
      codecs::mapperRecords().setEnabledParams.read({{"id", "x"}, {"enabled", true}}, "params");
  EXPECT_EQ(read.id, "x");
  EXPECT_TRUE(read.enabled);
}

constexpr const char* kFixture = R"({
  "id": "golden", "name": "金", "version": "2.0.1", "apiVersion": 1, "publisher": "Velbra",
  "host": ["fc"],
  "match": [{"mapper": 4, "crc32Prg": "deadbeef", "chr": "present"},
            {"mapper": 1, "variant": 0, "prgSize": 32768, "chrSize": 0, "crc32All": "0a0b0c0d",
             "profile": "big"}],
  "storage": [{"id": "prg", "kind": "rom", "from": "file.prg"},
              {"id": "prg-ram", "kind": "ram", "size": 8192, "battery": true},
              {"id": "chr", "kind": "rom", "from": "file.chr", "fallback": {"kind": "ram", "size": 8192}}],
  "windows": [{"id": "lo", "bus": "cpu", "range": "$8000-$bfff", "storage": ["prg", "prg-ram"],
               "size": 16384, "initial": -1, "access": "r"},
              {"id": "hi", "bus": "cpu", "range": "$C000-$FFFF", "storage": "prg", "size": 16384,
               "initial": "last", "access": "r"},
              {"id": "pat", "bus": "ppu", "range": "$0-$3FF", "storage": "chr", "size": 1024,
               "access": "rw"}],
  "nametable": "horizontal",
  "registers": [{"bus": "cpu", "range": "$8000", "write": true},
                {"bus": "cpu", "range": "$A000-$BFFF", "read": {"value": 1}}],
  "state": [{"name": "bank", "bits": 5, "description": "页"}],
  "settings": [{"key": "mode", "label": "模式", "kind": "choice", "default": "b",
                "options": [{"value": "a", "label": "甲"}, {"value": "b", "label": "乙"}]},
               {"key": "name", "label": "名字", "kind": "text", "default": ""},
               {"key": "fast", "label": "快", "kind": "switch", "default": true, "description": "加速"}],
  "profiles": {"big": {}}
})";

// Keys in byte order, as every reply writes them.
constexpr const char* kGolden =
    R"({"plugin":{"nametable":"horizontal",)"
    R"("registers":[{"bus":"cpu","range":"$8000","read":false,"write":true},)"
    R"({"bus":"cpu","range":"$A000-$BFFF","read":true,"write":false}],)"
    R"("settings":[{"defaultValue":"b","key":"mode","kind":"choice","label":"模式",)"
    R"("options":[{"label":"甲","value":"a"},{"label":"乙","value":"b"}]},)"
    R"({"defaultValue":"","key":"name","kind":"text","label":"名字"},)"
    R"({"defaultValue":true,"description":"加速","key":"fast","kind":"switch","label":"快"}],)"
    R"("state":[{"bits":5,"description":"页","name":"bank"}],)"
    R"("storage":[{"battery":false,"from":"file.prg","id":"prg","kind":"rom"},)"
    R"({"battery":true,"id":"prg-ram","kind":"ram","size":8192},)"
    R"({"battery":false,"fallbackSize":8192,"from":"file.chr","id":"chr","kind":"rom"}],)"
    R"("summary":{"devices":[],"enabled":true,"host":["fc"],"id":"golden",)"
    R"("match":[{"crc32Prg":"DEADBEEF","mapper":4},)"
    R"({"chrSize":0,"crc32All":"0A0B0C0D","mapper":1,"prgSize":32768,"variant":0}],)"
    R"("name":"金","publisher":"Velbra","source":"user","version":"2.0.1"},)"
    R"("windows":[{"access":"r","bus":"cpu","id":"lo","initial":"-1","range":"$8000-$BFFF",)"
    R"("size":16384,"storage":"prg,prg-ram"},)"
    R"({"access":"r","bus":"cpu","id":"hi","initial":"last","range":"$C000-$FFFF","size":16384,)"
    R"("storage":"prg"},)"
    R"({"access":"rw","bus":"ppu","id":"pat","initial":"first","range":"$0000-$03FF","size":1024,)"
    R"("storage":"chr"}]}})";

infra::mappers::LoadedPlugin fixturePlugin() {
  return {infra::mappers::readManifestText(kFixture), "", false};
}

TEST(MapperCodecs, DetailOfAFixtureManifestMatchesTheGoldenText) {
  const MapperDetail detail = infra::mappers::buildMapperDetail(fixturePlugin(), 1, true);
  EXPECT_EQ(codecs::mapperRecords().info.write({detail}).dump(), kGolden);
}

TEST(MapperCodecs, SummaryResults) {
  infra::mappers::LoadedPlugin plugin = fixturePlugin();
  plugin.manifest.description = "描述";
  const MapperSummary withText = infra::mappers::buildMapperSummary(plugin, 2, false);
  const MapperSummary bundled = infra::mappers::buildMapperSummary(fixturePlugin(), 0, true);
  const json list = codecs::mapperRecords().list.write({{withText, bundled}, {}});
  ASSERT_EQ(list.at("plugins").size(), 2u);
  EXPECT_EQ(list["plugins"][0]["description"], "描述");
  EXPECT_EQ(list["plugins"][0]["source"], "development");
  EXPECT_EQ(list["plugins"][0]["enabled"], false);
  EXPECT_FALSE(list["plugins"][1].contains("description"));
  EXPECT_EQ(list["plugins"][1]["source"], "bundled");
  EXPECT_EQ(codecs::mapperRecords().list.write({}).dump(), R"({"plugins":[]})");
  const json installed = codecs::mapperRecords().install.write({bundled});
  EXPECT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed.at("plugin"), codecs::mapperRecords().summary.write(bundled));
}

TEST(MapperCodecs, RecordWritersLeaveOutWhatIsUnset) {
  MapperMatchRule rule;
  rule.mapper = 4;
  EXPECT_EQ(codecs::mapperRecords().matchRule.write(rule).dump(), R"({"mapper":4})");
  MapperStorageInfo rom;
  rom.id = "prg";
  rom.kind = "rom";
  EXPECT_EQ(codecs::mapperRecords().storage.write(rom).dump(),
            R"({"battery":false,"id":"prg","kind":"rom"})");
  MapperSettingInfo text{"k", "L", "text", std::string("x"), std::nullopt, std::nullopt};
  EXPECT_EQ(codecs::mapperRecords().setting.write(text).dump(),
            R"({"defaultValue":"x","key":"k","kind":"text","label":"L"})");
  // A text setting has no options key even when its record's option list is empty.
  const PluginManifest m = fixturePlugin().manifest;
  const MapperDetail detail = infra::mappers::buildMapperDetail(fixturePlugin(), 0, true);
  EXPECT_FALSE(detail.settings[1].options);
  EXPECT_TRUE(m.settings[1].options.empty());
  EXPECT_EQ(codecs::mapperRecords().settingOption.write({"v", "标签"}).dump(),
            R"({"label":"标签","value":"v"})");
}

TEST(MapperCodecs, AddressAndNametableTexts) {
  using infra::mappers::formatAddress;
  using infra::mappers::formatAddressRange;
  EXPECT_EQ(formatAddress(0), "$0000");
  EXPECT_EQ(formatAddress(0xABCD), "$ABCD");
  EXPECT_EQ(formatAddressRange({0x4800, 0x4800}), "$4800");
  EXPECT_EQ(formatAddressRange({0x0000, 0x03FF}), "$0000-$03FF");
  EXPECT_EQ(infra::mappers::nametableModeName(NametableMode::kFour), "four");
  EXPECT_EQ(infra::mappers::nametableModeName(static_cast<NametableMode>(42)), "header");
}

}  // namespace
}  // namespace velbra
