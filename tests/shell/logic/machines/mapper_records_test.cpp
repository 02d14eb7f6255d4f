// The plug-in records as read from the mapper replies, and the row, fact and summary texts the
// plug-in dialog shows.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "velbra/shell/logic/mappers/mapper_records.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::MapperFact;
using nlohmann::json;

TEST(MapperReaders, ListSkipsUnreadableSummariesAndReadsFieldsLeniently) {
  const auto list = readMapperList(json::parse(R"({"plugins": [
      {"id": "mmc3", "name": "MMC3", "version": "1.2.0", "publisher": "Velbra", "description": "扫描线中断",
       "host": ["fc", 3, "sb2000"], "devices": ["mouse"], "source": "bundled", "enabled": true,
       "match": [{"mapper": 4, "prgSize": 131072, "chrSize": 131072}, {"variant": 1}, 5,
                 {"mapper": 1, "variant": 2, "prgSize": 262144.0, "crc32Prg": "1a2b3c4d", "crc32All": 7}]},
      {"name": "无标识"},
      {"id": ""},
      {"id": "x", "name": 5, "enabled": "true", "host": "fc", "match": {}}]})"));
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  const auto& mmc3 = (*list)[0];
  EXPECT_EQ(mmc3.host, (std::vector<std::string>{"fc", "sb2000"}));
  EXPECT_EQ(mmc3.devices, (std::vector<std::string>{"mouse"}));
  ASSERT_EQ(mmc3.match.size(), 2u) << "rules without a mapper integer are dropped";
  EXPECT_EQ(mmc3.match[0],
            (MapperMatchRule{4, std::nullopt, 131072, 131072, std::nullopt, std::nullopt}));
  EXPECT_EQ(mmc3.match[1],
            (MapperMatchRule{1, 2, std::nullopt, std::nullopt, "1a2b3c4d", std::nullopt}));
  EXPECT_TRUE(mmc3.enabled);
  EXPECT_EQ(mmc3.source, "bundled");
  const auto& x = (*list)[1];
  EXPECT_EQ(x.name, "");
  EXPECT_FALSE(x.enabled);
  EXPECT_TRUE(x.host.empty() && x.match.empty());

  EXPECT_EQ(readMapperList(json::parse(R"({"plugins": []})")), std::vector<MapperSummary>{});
  for (const char* unreadable : {R"({})", R"({"plugins": {}})", "[]", "null"}) {
    EXPECT_FALSE(readMapperList(json::parse(unreadable)).has_value()) << unreadable;
  }
}

TEST(MapperReaders, DetailNeedsAReadableSummaryAndSkipsOtherElements) {
  const auto detail = readMapperDetail(json::parse(R"({"plugin": {
      "summary": {"id": "mmc1", "name": "MMC1"},
      "storage": [{"id": "prg", "kind": "rom", "from": "file.prg"}, {"id": "sram", "kind": "ram", "battery": true},
                  "chr"],
      "registers": [{"bus": "cpu", "range": "$8000-$FFFF", "write": true}, 1],
      "windows": [{"id": "w"}],
      "state": [{"name": "shift", "bits": 5, "description": "移位寄存器"}, {"name": "n", "bits": "8"}]}})"));
  ASSERT_TRUE(detail.has_value());
  EXPECT_EQ(detail->summary.id, "mmc1");
  EXPECT_EQ(detail->storage, (std::vector<MapperStorageInfo>{{"prg", "rom", "file.prg", 0, false},
                                                             {"sram", "ram", "", 0, true}}));
  EXPECT_EQ(detail->registers,
            (std::vector<MapperRegisterInfo>{{"cpu", "$8000-$FFFF", false, true}}));
  EXPECT_EQ(detail->state,
            (std::vector<MapperStateInfo>{{"shift", 5, "移位寄存器"}, {"n", 0, ""}}));

  const auto bare =
      readMapperDetail(json::parse(R"({"plugin": {"summary": {"id": "a"}, "registers": {}}})"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->storage.empty() && bare->registers.empty() && bare->state.empty());
  for (const char* unreadable :
       {R"({"plugin": {"summary": {"name": "a"}}})", R"({"plugin": {"id": "a"}})",
        R"({"plugin": "a"})", R"({"summary": {"id": "a"}})", "null"}) {
    EXPECT_FALSE(readMapperDetail(json::parse(unreadable)).has_value()) << unreadable;
  }
}

TEST(MapperTexts, SizesRulesHostsAndSources) {
  const std::vector<std::pair<std::int64_t, const char*>> sizes = {
      {0, "0"},     {1024, "1"},        {2048, "2"},       {1536, "1.5"},
      {512, "0.5"}, {1000, "0.976562"}, {1025, "1.000977"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(kilobytesText(bytes), text) << bytes;

  const std::vector<std::pair<MapperMatchRule, const char*>> rules = {
      {{4, std::nullopt, 131072, 131072, std::nullopt, std::nullopt},
       "mapper 4，PRG 128 KB，CHR 128 KB"},
      {{1, std::nullopt, 262144, std::nullopt, "1a2b3c4d", std::nullopt},
       "mapper 1，PRG 256 KB，PRG 校验 1A2B3C4D"},
      {{21, 2, std::nullopt, 1536, std::nullopt, "abcdef0z"},
       "mapper 21，变体 2，CHR 1.5 KB，整体校验 ABCDEF0Z"},
      {{0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "mapper 0"},
  };
  for (const auto& [rule, text] : rules) EXPECT_EQ(matchRuleText(rule), text);
  EXPECT_EQ(matchText({rules[0].first, rules[3].first}),
            "mapper 4，PRG 128 KB，CHR 128 KB；mapper 0");
  EXPECT_EQ(matchText({}), "");

  EXPECT_EQ(hostsText({"fc", "sb2000"}), "经典 FC、小霸王 2000");
  EXPECT_EQ(hostsText({"sb97", "bbg1", "bbg98", "apple2"}),
            "小霸王 97、步步高 软驱一号、步步高 98、apple2");
  EXPECT_EQ(hostsText({}), "");

  struct Source {
    const char* source;
    const char* label;
    bool preinstalled;
    bool development;
  };
  for (const Source& s :
       {Source{"bundled", "预装", true, false}, Source{"development", "开发目录", false, true},
        Source{"user", "用户安装", false, false}, Source{"", "用户安装", false, false},
        Source{"Bundled", "用户安装", false, false}}) {
    MapperSummary summary;
    summary.id = "p";
    summary.source = s.source;
    const auto row = toMapperRow(summary);
    EXPECT_EQ(row.sourceLabel, s.label) << s.source;
    EXPECT_EQ(row.preinstalled, s.preinstalled) << s.source;
    EXPECT_EQ(row.development, s.development) << s.source;
  }
}

TEST(MapperTexts, DetailFactsAndSummaryLine) {
  EXPECT_EQ(storageText({"prg", "rom", "file.prg", 0, false}), "prg：只读（来自 PRG）");
  EXPECT_EQ(storageText({"chr", "rom", "file.chr", 0, false}), "chr：只读（来自 CHR）");
  EXPECT_EQ(storageText({"sram", "ram", "", 8192, true}), "sram：可写 8192 字节，带电池");
  EXPECT_EQ(storageText({"wram", "ram", "", 0, false}), "wram：可写 0 字节");
  EXPECT_EQ(registerText({"cpu", "$8000-$FFFF", false, true}), "CPU $8000-$FFFF（写）");
  EXPECT_EQ(registerText({"ppu", "$2000-$2007", true, false}), "PPU $2000-$2007（读）");
  EXPECT_EQ(registerText({"cpu", "$6000-$7FFF", true, true}), "CPU $6000-$7FFF（读写）");
  EXPECT_EQ(stateText({"counter", 8, "扫描线计数"}), "counter（8 位）：扫描线计数");
  EXPECT_EQ(stateText({"bank", 3, ""}), "bank（3 位）");

  MapperDetail full;
  full.summary = {"mouse-cart",
                  "鼠标卡",
                  "2.0",
                  "Velbra",
                  "带鼠标的卡带",
                  {"fc", "bbg1"},
                  {"mouse", "pen"},
                  {{4, std::nullopt, 131072, std::nullopt, std::nullopt, std::nullopt},
                   {4, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
                  "user",
                  true};
  full.storage = {{"sram", "ram", "", 8192, true}};
  full.registers = {{"cpu", "$8000-$FFFF", false, true}};
  full.state = {{"counter", 8, "扫描线计数"}};
  EXPECT_EQ(mapperFacts(full), (std::vector<MapperFact>{
                                   {"标识", {"mouse-cart"}},
                                   {"版本", {"2.0"}},
                                   {"发布者", {"Velbra"}},
                                   {"说明", {"带鼠标的卡带"}},
                                   {"匹配", {"mapper 4，PRG 128 KB", "mapper 4，变体 1"}},
                                   {"主机型号", {"经典 FC、步步高 软驱一号"}},
                                   {"外设", {"鼠标、pen"}},
                                   {"存储区", {"sram：可写 8192 字节，带电池"}},
                                   {"寄存器范围", {"CPU $8000-$FFFF（写）"}},
                                   {"状态声明", {"counter（8 位）：扫描线计数"}},
                               }));

  MapperDetail bare;
  bare.summary.id = "nrom";
  EXPECT_EQ(mapperFacts(bare), (std::vector<MapperFact>{{"标识", {"nrom"}},
                                                        {"版本", {""}},
                                                        {"发布者", {""}},
                                                        {"匹配", {}},
                                                        {"主机型号", {""}},
                                                        {"存储区", {"无"}},
                                                        {"寄存器范围", {"无"}},
                                                        {"状态声明", {"无"}}}));

  auto rule = [](std::int64_t mapper) {
    return MapperMatchRule{mapper,       std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt};
  };
  std::vector<MapperSummary> three(3);
  three[0].enabled = true;
  three[0].match = {rule(1), rule(4)};
  three[1].enabled = true;
  three[1].match = {rule(4)};
  three[2].match = {rule(9)};
  EXPECT_EQ(mappersSummaryText(three), "共 3 个插件（已启用 2 个），支持 3 种 mapper");
  EXPECT_EQ(mappersSummaryText({}), "共 0 个插件（已启用 0 个），支持 0 种 mapper");
}

}  // namespace
}  // namespace velbra::win32::logic
