// The ROM replies as the controller reads them, and the texts of the machine list, the version
// chooser and the import summaries.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/logic/machines/rom_readers.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::kNoticeSuccess;
using contracts::kNoticeWarning;
using nlohmann::json;

TEST(RomReaders, MachineListKeepsReadableMachinesInOrder) {
  const auto list = readMachineList(json::parse(R"({"machines": [
      {"id": "fc", "name": "经典 FC", "needsRom": false, "supported": true},
      {"name": "无标识"},
      {"id": "", "name": "空标识"},
      {"id": "sb2000", "name": "小霸王 2000", "needsRom": true, "supported": true,
       "rom": {"fileName": "sb2000.rom", "size": 262144, "label": "SB2000"}},
      {"id": "bbg1", "name": "步步高 软驱一号", "needsRom": true, "supported": true, "rom": "bbg1.rom"},
      {"id": "cec1", "needsRom": "true", "supported": 1, "rom": {"fileName": "c.rom", "size": 262144.0}},
      7]})"));
  ASSERT_TRUE(list.has_value());
  const std::vector<MachineRomState> expected = {
      {"fc", "经典 FC", false, true, false, "", 0},
      {"sb2000", "小霸王 2000", true, true, true, "sb2000.rom", 262144},
      {"bbg1", "步步高 软驱一号", true, true, false, "", 0},  // a "rom" that is no object: none
      {"cec1", "", false, false, true, "c.rom", 0},           // mistyped fields fall back
  };
  EXPECT_EQ(*list, expected);

  EXPECT_EQ(readMachineList(json::parse(R"({"machines": []})")), std::vector<MachineRomState>{});
  for (const char* unreadable :
       {R"({})", R"({"machines": {}})", R"([])", R"("machines")", "null"}) {
    EXPECT_FALSE(readMachineList(json::parse(unreadable)).has_value()) << unreadable;
  }
}

TEST(RomReaders, VersionsAndImportCounts) {
  const auto versions = readRomVersions(json::parse(R"({"versions": [
      {"fileName": "a.rom", "size": 524288, "label": "SB2000", "selected": true},
      {"size": 1},
      {"fileName": "b.rom"},
      "c.rom"]})"));
  ASSERT_TRUE(versions.has_value());
  EXPECT_EQ(*versions, (std::vector<RomVersionInfo>{{"a.rom", "SB2000", 524288, true},
                                                    {"b.rom", "", 0, false}}));
  EXPECT_EQ(readRomVersions(json::parse(R"({"versions": []})")), std::vector<RomVersionInfo>{});
  EXPECT_FALSE(readRomVersions(json::parse(R"({"versions": null})")).has_value());

  struct Case {
    const char* result;
    std::optional<RomImportCounts> counts;
  };
  const std::vector<Case> cases = {
      {R"({"added": [{}, {}], "skipped": [{"fileName": "x.rom"}, "y.rom"], "versions": 3})",
       RomImportCounts{2, 1, 3}},
      {R"({"added": [], "skipped": [], "versions": 4})", RomImportCounts{0, 0, 4}},
      {R"({"added": [], "skipped": [{}, {}]})", RomImportCounts{0, 2, 0}},
      {R"({"added": [], "skipped": [], "versions": 2.0})", RomImportCounts{0, 0, 0}},
      {R"({"added": [{}], "versions": 1})", std::nullopt},
      {R"({"skipped": [], "versions": 1})", std::nullopt},
      {R"({"canceled": true})", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readRomImportCounts(json::parse(c.result)), c.counts) << c.result;
  }
}

TEST(RomTexts, KilobytesAndMachineRowsAndVersionRows) {
  const std::vector<std::pair<std::int64_t, const char*>> sizes = {
      {0, "0 KB"},    {511, "0 KB"},      {512, "1 KB"},
      {1536, "2 KB"}, {262144, "256 KB"}, {-2048, "-2 KB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(kilobyteText(bytes), text) << bytes;

  const std::vector<MachineRomState> machines = {
      {"fc", "经典 FC", false, true, false, "", 0},
      {"sb2000", "小霸王 2000", true, true, true, "sb2000.rom", 262144},
      {"bbg1", "步步高 软驱一号", true, true, false, "", 0},
      {"cec2000", "CEC-2000", true, false, true, "c.rom", 1024},
  };
  const auto rows = makeMachineRows(machines);
  ASSERT_EQ(rows.size(), 3u) << "the classic FC takes no ROM and gets no row";
  const std::vector<std::vector<std::string>> shown = {
      {rows[0].id, rows[0].romText}, {rows[1].id, rows[1].romText}, {rows[2].id, rows[2].romText}};
  EXPECT_EQ(shown,
            (std::vector<std::vector<std::string>>{
                {"sb2000", "sb2000.rom（256 KB）"}, {"bbg1", "未添加"}, {"cec2000", "暂未支持"}}));
  EXPECT_TRUE(rows[0].hasRom && rows[0].supported);
  EXPECT_FALSE(rows[2].supported);

  const auto versions = makeVersionRows({{"yx98.rom", "V9.0-98", 524288, true},
                                         {"same.rom", "same.rom", 1536, false},
                                         {"nolabel.rom", "", 512, false}});
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0].title, "V9.0-98");
  EXPECT_EQ(versions[0].detail, "yx98.rom（512 KB）");
  EXPECT_TRUE(versions[0].selected);
  EXPECT_EQ(versions[1].title, "same.rom");
  EXPECT_EQ(versions[1].detail, "2 KB");
  EXPECT_EQ(versions[2].title, "nolabel.rom");
  EXPECT_EQ(versions[2].detail, "1 KB");
}

TEST(RomTexts, ImportSummaries) {
  struct Case {
    RomImportCounts counts;
    bool folder;
    RomImportSummary summary;
  };
  const std::vector<Case> cases = {
      {{2, 1, 3},
       true,
       {"已从目录添加 2 个机型的 ROM；1 个文件认不出是哪个机型的 ROM，已跳过", kNoticeSuccess}},
      {{0, 0, 3},
       true,
       {"已从目录保存 3 个 ROM 文件，各机型已有 ROM，可点“替换”选择版本", kNoticeSuccess}},
      {{0, 2, 0},
       true,
       {"目录里没有可添加的 ROM；2 个文件认不出是哪个机型的 ROM，已跳过", kNoticeWarning}},
      {{1, 0, 0}, false, {"已下载并添加 1 个机型的 ROM", kNoticeSuccess}},
      {{0, 0, 4},
       false,
       {"已下载 4 个 ROM 文件，各机型已有 ROM，可点“替换”选择版本", kNoticeSuccess}},
      {{0, 0, 0}, false, {"ROM 包里没有可添加的 ROM", kNoticeWarning}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.folder ? directorySummary(c.counts) : downloadSummary(c.counts), c.summary)
        << c.summary.text;
  }
  EXPECT_EQ(skippedClause(0), "");
  EXPECT_EQ(skippedClause(-1), "");
}

}  // namespace
}  // namespace velbra::win32::logic
