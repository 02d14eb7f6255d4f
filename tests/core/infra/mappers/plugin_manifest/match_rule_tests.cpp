// Match rules against cartridge images, and their specificity.

#include <gtest/gtest.h>

#include "contracts/mappers/match_rule.hpp"
#include "infra/mappers/plugin_manifest/manifest_reader.hpp"
#include "manifest_fixture.hpp"

namespace velbra {
namespace {

using namespace contracts::mappers;

std::vector<MatchRule> rulesOf(const char* matchJson) {
  nlohmann::json document = manifesttest::baseManifest();
  document["match"] = nlohmann::json::parse(matchJson);
  document["profiles"] = {{"x", nlohmann::json::object()}};
  return infra::mappers::readManifestText(document.dump()).match;
}

CartridgeImage image(std::uint32_t mapper, std::uint64_t prg, std::uint64_t chr) {
  CartridgeImage i;
  i.mapper = mapper;
  i.prgSize = prg;
  i.chrSize = chr;
  return i;
}

TEST(MatchRules, SpecificityCountsConditions) {
  const auto rules = rulesOf(R"([{"mapper": 4}, {"mapper": 118, "chr": "present"},
                                 {"mapper": 172, "prgSize": 32768},
                                 {"mapper": 4, "profile": "x"},
                                 {"mapper": 1, "variant": 0, "prgSize": 1, "chrSize": 0,
                                  "chr": "none", "crc32Prg": "00000000", "crc32All": "FFFFFFFF"}])");
  ASSERT_EQ(rules.size(), 5u);
  EXPECT_EQ(rules[0].specificity(), 1);
  EXPECT_EQ(rules[1].specificity(), 2);
  EXPECT_EQ(rules[2].specificity(), 2);
  EXPECT_EQ(rules[3].specificity(), 1);  // a profile is no condition
  EXPECT_EQ(rules[4].specificity(), 7);
  // Mapper 118 without CHR ROM fits none of the first three.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(rules[i].matches(image(118, 32768, 0))) << i;
  EXPECT_TRUE(rules[1].matches(image(118, 32768, 8192)));
  EXPECT_TRUE(rules[2].matches(image(172, 32768, 0)));
}

TEST(MatchRules, EveryConditionMustHold) {
  const auto rules = rulesOf(R"([{"mapper": 2, "variant": 1, "prgSize": 131072, "chrSize": 0,
                                  "chr": "none", "crc32Prg": "a1b2c3d4", "crc32All": "A1B2C3D4"}])");
  const MatchRule& rule = rules[0];
  EXPECT_EQ(rule.crc32Prg, 0xA1B2C3D4u);  // either case
  EXPECT_EQ(rule.crc32All, 0xA1B2C3D4u);
  CartridgeImage fits = image(2, 131072, 0);
  fits.variant = 1;
  fits.crc32Prg = fits.crc32All = 0xA1B2C3D4u;
  EXPECT_TRUE(rule.matches(fits));
  const struct {
    const char* what;
    void (*spoil)(CartridgeImage&);
  } cases[] = {
      {"mapper", [](CartridgeImage& i) { i.mapper = 3; }},
      {"variant", [](CartridgeImage& i) { i.variant = 0; }},
      {"prgSize", [](CartridgeImage& i) { i.prgSize = 65536; }},
      {"chrSize", [](CartridgeImage& i) { i.chrSize = 8192; }},
      {"crc32Prg", [](CartridgeImage& i) { i.crc32Prg = 1; }},
      {"crc32All", [](CartridgeImage& i) { i.crc32All = 1; }},
  };
  for (const auto& c : cases) {
    CartridgeImage spoiled = fits;
    c.spoil(spoiled);
    EXPECT_FALSE(rule.matches(spoiled)) << c.what;
  }
}

TEST(MatchRules, ChrWordTestsPresenceOfChrRom) {
  const auto rules = rulesOf(R"([{"mapper": 0, "chr": "none"}, {"mapper": 0, "chr": "present"}])");
  EXPECT_TRUE(rules[0].matches(image(0, 16384, 0)));
  EXPECT_FALSE(rules[0].matches(image(0, 16384, 8192)));
  EXPECT_FALSE(rules[1].matches(image(0, 16384, 0)));
  EXPECT_TRUE(rules[1].matches(image(0, 16384, 8192)));
}

TEST(CartridgeImageRecord, Nes20RamSizesAre64ShiftedByTheNibble) {
  EXPECT_EQ(nes20RamSize(0), 0u);
  EXPECT_EQ(nes20RamSize(1), 128u);
  EXPECT_EQ(nes20RamSize(7), 8192u);  // byte 10 = 0x70: PRG NVRAM 8 KiB
  EXPECT_EQ(nes20RamSize(15), 2097152u);
  const CartridgeImage empty;
  EXPECT_FALSE(empty.prgRamSize || empty.prgNvramSize || empty.chrRamSize || empty.chrNvramSize);
  EXPECT_TRUE(empty.prg.empty() && empty.chr.empty());
}

}  // namespace
}  // namespace velbra
