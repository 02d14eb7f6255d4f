#include "logic/hardware/keyboards/key_tables/key_tables.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velbra::logic::hardware {
namespace {

TEST(KeyTables, Sizes) {
  EXPECT_EQ(familyKeyTable().size(), 77u);
  EXPECT_EQ(suborKeyTable().size(), 97u);
  EXPECT_EQ(bbgKeyTable().size(), 99u);
  EXPECT_EQ(pyramidKeyTable().size(), 101u);
  EXPECT_EQ(zechengKeyTable().size(), 97u);
  EXPECT_EQ(pcScanTable().size(), 104u);
  EXPECT_EQ(set1ToSet2Table().size(), 128u);
}

TEST(KeyTables, EntriesStayInsideTheirMatrices) {
  for (const auto& e : familyKeyTable()) {
    EXPECT_TRUE(e.row <= 8 && e.column <= 1 && e.bit >= 1 && e.bit <= 4) << e.name;
  }
  for (auto table : {suborKeyTable(), bbgKeyTable()}) {
    for (const auto& e : table) {
      EXPECT_TRUE(e.row >= 1 && e.row <= 13 && e.row != 10 && e.half <= 1 && e.bit <= 3) << e.name;
    }
  }
  for (auto table : {pyramidKeyTable(), zechengKeyTable()}) {
    for (const auto& e : table) EXPECT_TRUE(e.byte <= 12 && e.bit <= 7) << e.name;
  }
  for (const auto& e : zechengKeyTable()) EXPECT_LE(e.byte, 10) << e.name;
}

TEST(KeyTables, SharedPlacesAndRepeatedNames) {
  auto places = [](std::span<const SuborKeyEntry> table, std::string_view name) {
    std::vector<std::tuple<int, int, int>> found;
    for (const auto& e : table) {
      if (e.name == name) found.emplace_back(e.row, e.half, e.bit);
    }
    return found;
  };
  using P = std::vector<std::tuple<int, int, int>>;
  EXPECT_EQ(places(suborKeyTable(), "Space"), (P{{9, 0, 3}, {13, 0, 3}}));
  EXPECT_EQ(places(bbgKeyTable(), "Space"), (P{{9, 0, 3}}));
  EXPECT_EQ(places(bbgKeyTable(), "AltRight"), (P{{13, 0, 2}}));
  EXPECT_EQ(places(bbgKeyTable(), "Tab"), (P{{13, 0, 3}}));
  EXPECT_EQ(places(suborKeyTable(), "ShiftRight"), (P{{8, 1, 3}}));

  const auto enter = familyKeyEntries("Enter");
  const auto numpadEnter = familyKeyEntries("NumpadEnter");
  ASSERT_EQ(enter.size(), 1u);
  ASSERT_EQ(numpadEnter.size(), 1u);
  EXPECT_EQ(enter[0]->row, numpadEnter[0]->row);
  EXPECT_EQ(enter[0]->column, numpadEnter[0]->column);
  EXPECT_EQ(enter[0]->bit, numpadEnter[0]->bit);
  EXPECT_TRUE(familyKeyEntries("Numpad1").empty());
  EXPECT_TRUE(familyKeyEntries("enter").empty());
}

TEST(KeyTables, JapaneseKeysOnlyOnFamilyBasic) {
  for (const char* name : {"IntlYen", "IntlRo", "KanaMode"}) {
    EXPECT_EQ(familyKeyEntries(name).size(), 1u) << name;
    for (auto table : {suborKeyTable(), bbgKeyTable()}) {
      for (const auto& e : table) EXPECT_NE(e.name, name);
    }
    for (auto table : {pyramidKeyTable(), zechengKeyTable()}) {
      for (const auto& e : table) EXPECT_NE(e.name, name);
    }
    EXPECT_EQ(findPcScanEntry(name), nullptr) << name;
  }
}

TEST(KeyTables, PcScanCodes) {
  struct Expect {
    const char* name;
    std::uint8_t code;
    bool special;
  };
  const Expect cases[] = {
      {"Escape", 0x01, false},       {"Digit0", 0x0B, false},       {"KeyQ", 0x10, false},
      {"KeyA", 0x1E, false},         {"Space", 0x39, false},        {"NumpadDecimal", 0x53, false},
      {"F11", 0x57, false},          {"F12", 0x58, false},          {"NumpadEnter", 0x9C, false},
      {"ControlRight", 0x9D, false}, {"NumpadDivide", 0xB5, false}, {"AltRight", 0xB8, false},
      {"ArrowUp", 0xC8, false},      {"Delete", 0xD3, false},       {"PrintScreen", 0xB7, true},
      {"Pause", 0xC5, true},         {"MetaLeft", 0xDB, true},      {"ContextMenu", 0xDD, true},
  };
  for (const auto& c : cases) {
    const PcScanEntry* entry = findPcScanEntry(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->code, c.code) << c.name;
    EXPECT_EQ(entry->special, c.special) << c.name;
  }
  int special = 0;
  std::set<std::uint8_t> codes;
  for (const auto& e : pcScanTable()) {
    special += e.special;
    codes.insert(e.code);
  }
  EXPECT_EQ(special, 5);
  EXPECT_EQ(codes.size(), 104u) << "every name has its own code";
  EXPECT_EQ(findPcScanEntry("IntlYen"), nullptr);
}

TEST(KeyTables, SetOneToSetTwo) {
  const auto& table = set1ToSet2Table();
  const std::pair<int, int> cases[] = {{0x01, 0x76}, {0x02, 0x16}, {0x1C, 0x5A}, {0x1E, 0x1C},
                                       {0x2A, 0x12}, {0x36, 0x59}, {0x1D, 0x14}, {0x38, 0x11},
                                       {0x39, 0x29}, {0x41, 0x83}, {0x57, 0x78}, {0x58, 0x07},
                                       {0x48, 0x75}, {0x5B, 0x1F}, {0x5C, 0x27}, {0x5D, 0x2F}};
  for (auto [set1, set2] : cases) EXPECT_EQ(table[set1], set2) << "set-1 code " << set1;
  for (int zero : {0x00, 0x54, 0x55, 0x56, 0x59, 0x5A}) EXPECT_EQ(table[zero], 0) << zero;
  for (int i = 0x5E; i < 0x80; ++i) EXPECT_EQ(table[i], 0) << i;
  // Every ordinary key of the PC table has a set-2 code; E0 keys share their partner's.
  for (const auto& e : pcScanTable()) {
    EXPECT_NE(table[e.code & 0x7F], 0) << e.name;
  }
}

}  // namespace
}  // namespace velbra::logic::hardware
