// The catalog builds the Apple II family and the CEC machines with the options and the shared
// media.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bootstrap/apple2/apple2_machine.hpp"
#include "bootstrap/apple2e/apple2e_machine.hpp"
#include "bootstrap/cec/cec_machine.hpp"
#include "bootstrap/machine_catalog/machine_catalog.hpp"
#include "failure_text.hpp"

namespace velbra::bootstrap {
namespace {

using testsupport::failureOf;

TEST(MachineCatalogAppleFamily, BuildsBothIIeModelsOnTheSharedDrives) {
  MachineCatalog catalog(nullptr, nullptr, nullptr);
  const std::vector<std::uint8_t> rom(0x4000, 0);
  for (const char* id : {"apple2e", "apple2ee"}) {
    SCOPED_TRACE(id);
    const auto machine = catalog.createMachine(id, rom, {true, true});
    auto* iie = dynamic_cast<Apple2eMachine*>(machine.get());
    ASSERT_NE(iie, nullptr);
    EXPECT_EQ(iie->cpu().cmos(), std::string(id) == "apple2ee");
    EXPECT_NE(iie->z80Card(), nullptr);
    EXPECT_NE(iie->ramCard(), nullptr);
    EXPECT_EQ(machine->floppyDrive(0), catalog.floppyDrives().a.get());
    EXPECT_EQ(machine->floppyDrive(1), catalog.floppyDrives().b.get());
    EXPECT_EQ(machine->tapeDeck(), catalog.tapeDeck().get());
  }
  const auto bare = catalog.createMachine("apple2e", rom, {});
  EXPECT_EQ(dynamic_cast<Apple2eMachine&>(*bare).z80Card(), nullptr);
  EXPECT_EQ(
      failureOf([&] { catalog.createMachine("apple2e", std::vector<std::uint8_t>(0x3000), {}); }),
      "hardware.invalidArgument 苹果 IIe 的 ROM 必须是 16384 字节，收到 12288 字节");
}

TEST(MachineCatalogAppleFamily, BuildsTheApple2AndApple2Plus) {
  MachineCatalog catalog(nullptr, nullptr, nullptr);
  for (const char* id : {"apple2", "apple2plus"}) {
    SCOPED_TRACE(id);
    const auto machine =
        catalog.createMachine(id, std::vector<std::uint8_t>(0x3000, 0), {true, false});
    auto* apple2 = dynamic_cast<Apple2Machine*>(machine.get());
    ASSERT_NE(apple2, nullptr);
    EXPECT_NE(apple2->z80Card(), nullptr);
    EXPECT_EQ(machine->floppyDrive(0), catalog.floppyDrives().a.get());
  }
  EXPECT_EQ(
      failureOf([&] { catalog.createMachine("apple2", std::vector<std::uint8_t>(0x4000), {}); }),
      "hardware.invalidArgument 苹果 II 的 ROM 必须是 12288 字节，收到 16384 字节");
}

TEST(MachineCatalogAppleFamily, BuildsTheThreeCecModels) {
  MachineCatalog catalog(nullptr, nullptr, nullptr);
  const struct {
    const char* id;
    CecModel model;
  } cases[] = {{"cec1", CecModel::CecI}, {"cece", CecModel::CecE}, {"cec2000", CecModel::Cec2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto machine =
        catalog.createMachine(c.id, std::vector<std::uint8_t>(0x50000, 0), {false, true});
    auto* cec = dynamic_cast<CecMachine*>(machine.get());
    ASSERT_NE(cec, nullptr);
    EXPECT_EQ(cec->board().model(), c.model);
    EXPECT_EQ(cec->z80Card(), nullptr);
    EXPECT_NE(cec->ramCard(), nullptr);
    EXPECT_EQ(machine->floppyDrive(1), catalog.floppyDrives().b.get());
  }
  EXPECT_EQ(
      failureOf([&] { catalog.createMachine("cece", std::vector<std::uint8_t>(0x4000), {}); }),
      "hardware.invalidArgument cec 的 ROM 必须是 65536 或 327680 字节，收到 16384 字节");
}

}  // namespace
}  // namespace velbra::bootstrap
