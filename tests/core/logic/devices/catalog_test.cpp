#include "bootstrap/hardware/standard_hardware_catalog.hpp"

#include <gtest/gtest.h>

#include "logic/hardware/kernel/master_scheduler.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap::hardware {
namespace {

using contracts::hardware::DeviceDeclaration;
using contracts::hardware::DeviceEnvironment;
using contracts::hardware::DeviceTraits;

DeviceDeclaration declare(std::string device) {
  DeviceDeclaration declaration;
  declaration.id = "dev";
  declaration.device = std::move(device);
  return declaration;
}

TEST(HardwareCatalog, TablesAreSeparate) {
  const StandardHardwareCatalog catalog;
  const char* ports[] = {"keyboard-subor", "keyboard-fc",        "keyboard-pyramid",
                         "keyboard-xt",    "mouse-subor24",      "mouse-ps2",
                         "mouse-yuxing",   "printer-status-line"};
  const char* bus[] = {"speech-lpc",       "fdc-upd765",    "disk2",
                       "printer-parallel", "keyboard-bung", "mouse-bung"};
  for (const char* name : ports) {
    EXPECT_TRUE(catalog.contains(false, name)) << name;
    EXPECT_FALSE(catalog.contains(true, name)) << name;
  }
  for (const char* name : bus) {
    EXPECT_TRUE(catalog.contains(true, name)) << name;
    EXPECT_FALSE(catalog.contains(false, name)) << name;
  }
  EXPECT_FALSE(catalog.contains(false, "Keyboard-fc"));
}

TEST(HardwareCatalog, Traits) {
  const StandardHardwareCatalog catalog;
  const DeviceTraits keyboard{true, false, false};
  const DeviceTraits mouse{false, true, false};
  const DeviceTraits printer{false, false, true};
  EXPECT_EQ(catalog.describe(false, "keyboard-xt"), keyboard);
  EXPECT_EQ(catalog.describe(true, "keyboard-bung"), keyboard);
  EXPECT_EQ(catalog.describe(false, "mouse-ps2"), mouse);
  EXPECT_EQ(catalog.describe(true, "mouse-bung"), mouse);
  EXPECT_EQ(catalog.describe(false, "printer-status-line"), printer);
  EXPECT_EQ(catalog.describe(true, "printer-parallel"), printer);
  EXPECT_EQ(catalog.describe(true, "disk2"), DeviceTraits{});
  EXPECT_EQ(catalog.describe(true, "keyboard-fc"), DeviceTraits{});
  EXPECT_EQ(catalog.describe(false, "nothing"), DeviceTraits{});
}

class CatalogCreation : public ::testing::Test {
 protected:
  logic::hardware::MasterScheduler scheduler;
  DeviceEnvironment environment{scheduler, 21477272.0, 21477272.0 / (262 * 341 * 4 - 2), 12};
  StandardHardwareCatalog catalog;
};

TEST_F(CatalogCreation, BuildsTheKeyboards) {
  for (const char* name : {"keyboard-subor", "keyboard-fc", "keyboard-pyramid", "keyboard-xt"}) {
    auto device = catalog.createPortDevice(declare(name), environment);
    ASSERT_NE(device, nullptr) << name;
    EXPECT_FALSE(device->padOccupancy().has_value()) << name;
  }
  auto bung = catalog.createBusDevice(declare("keyboard-bung"), environment);
  ASSERT_NE(bung, nullptr);
  EXPECT_EQ(bung->get("queued"), 0u);
}

TEST_F(CatalogCreation, UnknownNamesRaiseDeviceUnknown) {
  try {
    catalog.createPortDevice(declare("keyboard-bung"), environment);
    FAIL() << "no exception";
  } catch (const shared::CoreError& error) {
    EXPECT_EQ(error.code(), "hardware.deviceUnknown");
    EXPECT_STREQ(error.what(), "没有这种输入口设备：keyboard-bung");
  }
  try {
    catalog.createBusDevice(declare("keyboard-fc"), environment);
    FAIL() << "no exception";
  } catch (const shared::CoreError& error) {
    EXPECT_EQ(error.code(), "hardware.deviceUnknown");
    EXPECT_STREQ(error.what(), "没有这种卡带地址范围内的设备：keyboard-fc");
  }
}

TEST_F(CatalogCreation, BuiltSuborKeyboardFollowsItsOptions) {
  auto declaration = declare("keyboard-subor");
  declaration.options = {{"keys", std::string("bbg")}};
  auto device = catalog.createPortDevice(declaration, environment);
  // Only the 99-key table has AltRight (row 13, half 0, bit 2).
  EXPECT_TRUE(device->keyInput("AltRight", true));
  declaration.options.clear();
  auto subor = catalog.createPortDevice(declaration, environment);
  EXPECT_FALSE(subor->keyInput("AltRight", true));
}

TEST_F(CatalogCreation, BuildsTheMice) {
  for (auto [cartridgeRange, name] :
       {std::pair{false, "mouse-subor24"}, std::pair{false, "mouse-ps2"},
        std::pair{false, "mouse-yuxing"}, std::pair{true, "mouse-bung"}}) {
    EXPECT_EQ(catalog.validate(cartridgeRange, declare(name)), "") << name;
    if (cartridgeRange) {
      EXPECT_NE(catalog.createBusDevice(declare(name), environment), nullptr) << name;
    } else {
      EXPECT_NE(catalog.createPortDevice(declare(name), environment), nullptr) << name;
    }
  }
}

TEST_F(CatalogCreation, ReducedSuborEchoesAltAtEnd) {
  auto declaration = declare("keyboard-subor");
  declaration.options = {{"layout", std::string("reduced")}, {"altAtEnd", true}};
  auto device = catalog.createPortDevice(declaration, environment);
  ASSERT_TRUE(device->keyInput("AltLeft", true));
  // Rows 1 and 2 of the reduced walk: $4016 = 5 resets, each 4 steps a row and flips the half.
  device->writeLines(0x4016, 5);
  device->writeLines(0x4016, 4);  // row 1, low half
  device->writeLines(0x4016, 4);  // row 2, high half
  device->writeLines(0x4016, 6);  // row 2, low half
  EXPECT_EQ(device->readLines(0x4017).value, 0x1E & ~0x10) << "End's place, row 2 bit 3";
}

TEST(FramePeriod, IsTheIntegerPartAndNeverZero) {
  logic::hardware::MasterScheduler scheduler;
  DeviceEnvironment environment{scheduler, 21477272.0, 60.0988, 12};
  EXPECT_EQ(framePeriodOf(environment), 357366);
  environment.framesPerSecond = 0;
  EXPECT_EQ(framePeriodOf(environment), 1);
}

}  // namespace
}  // namespace velbra::bootstrap::hardware
