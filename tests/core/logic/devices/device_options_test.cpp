#include "logic/hardware/device_options/device_options.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velbra::logic::hardware {
namespace {

using contracts::hardware::AddressRoute;

DeviceDeclaration withOptions(std::map<std::string, contracts::hardware::OptionValue> options) {
  DeviceDeclaration declaration;
  declaration.device = "test-device";
  declaration.options = std::move(options);
  return declaration;
}

TEST(DeviceOptions, UnknownOptionIsTheFirstInNameOrder) {
  constexpr std::string_view allowed[] = {"port"};
  auto declaration = withOptions({{"b", true}, {"a", true}, {"port", std::int64_t{1}}});
  EXPECT_EQ(unknownOptionMessage(declaration, allowed), "不认识的选项：a");
  EXPECT_EQ(unknownOptionMessage(withOptions({{"port", std::int64_t{2}}}), allowed), "");
  EXPECT_EQ(unknownOptionMessage(withOptions({}), {}), "");
  EXPECT_EQ(unknownOptionMessage(withOptions({{"port", true}}), {}), "不认识的选项：port");
}

TEST(DeviceOptions, KindChecksPassAbsentAndMatchingOptions) {
  const auto declaration =
      withOptions({{"flag", true}, {"count", std::int64_t{-3}}, {"name", std::string("x")}});
  EXPECT_EQ(textOptionError(declaration, "name", kTextKind), "");
  EXPECT_EQ(textOptionError(declaration, "missing", kTextKind), "");
  EXPECT_EQ(textOptionError(declaration, "count", kTextKind), "选项 count 必须是文字");
  EXPECT_EQ(booleanOptionError(declaration, "flag", kBooleanKind), "");
  EXPECT_EQ(booleanOptionError(declaration, "name", kBooleanKind), "选项 name 必须是布尔值");
  EXPECT_EQ(integerOptionError(declaration, "count", kIntegerKind), "");
  EXPECT_EQ(integerOptionError(declaration, "flag", kIntegerKind), "选项 flag 必须是整数");
}

TEST(DeviceOptions, ReadersFallBackOnAbsentOrWrongKind) {
  const auto declaration =
      withOptions({{"flag", true}, {"count", std::int64_t{-3}}, {"name", std::string("x")}});
  EXPECT_EQ(integerOption(declaration, "count", 7), -3);
  EXPECT_EQ(integerOption(declaration, "flag", 7), 7);
  EXPECT_EQ(integerOption(declaration, "missing", 7), 7);
  EXPECT_EQ(textOption(declaration, "name", "d"), "x");
  EXPECT_EQ(textOption(declaration, "count", "d"), "d");
  EXPECT_TRUE(booleanOption(declaration, "flag"));
  EXPECT_FALSE(booleanOption(declaration, "count"));
  EXPECT_FALSE(booleanOption(declaration, "missing"));
}

TEST(DeviceOptions, JoinNames) {
  constexpr std::string_view three[] = {"a", "b", "c"};
  EXPECT_EQ(joinNames(std::span<const std::string_view>(three)), "a、b、c");
  EXPECT_EQ(joinNames(std::span<const std::string_view>()), "");
  const std::vector<std::string> one = {"only"};
  EXPECT_EQ(joinNames(std::span<const std::string>(one)), "only");
}

TEST(DeviceOptions, RouteCheckReportsTheFirstBadRouteAndDirection) {
  constexpr std::string_view readable[] = {"status", "ready"};
  constexpr std::string_view writable[] = {"data"};
  DeviceDeclaration declaration;
  declaration.routes = {AddressRoute{"status", ""}, AddressRoute{"", "data"},
                        AddressRoute{"ready", "ready"}, AddressRoute{"Status", ""}};
  EXPECT_EQ(registerNameError(declaration, readable, writable), "写寄存器只能是 data：ready");
  declaration.routes = {AddressRoute{"Status", "nope"}};
  EXPECT_EQ(registerNameError(declaration, readable, writable),
            "读寄存器只能是 status、ready：Status");
  declaration.routes = {AddressRoute{"status", ""}, AddressRoute{"ready", "data"}};
  EXPECT_EQ(registerNameError(declaration, readable, writable), "");
  declaration.routes = {AddressRoute{"x", ""}};
  EXPECT_EQ(registerNameError(declaration, {}, writable), "读寄存器只能是 ：x");
}

TEST(DeviceOptions, KeymapEntryFallsBackToTheHostName) {
  const std::map<std::string, std::string> keymap = {{"KeyQ", "KeyW"}};
  EXPECT_EQ(findKeymapEntry(keymap, "KeyQ"), "KeyW");
  EXPECT_EQ(findKeymapEntry(keymap, "KeyW"), "KeyW");
  EXPECT_EQ(findKeymapEntry({}, "Space"), "Space");
}

TEST(DeviceOptions, NoSuchRegisterIsAnOutOfRangeError) {
  try {
    throwNoSuchRegister("keyboard-fc", "colum");
    FAIL() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "keyboard-fc 没有这个寄存器：colum");
  }
}

}  // namespace
}  // namespace velbra::logic::hardware
