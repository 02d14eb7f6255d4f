// The machine's drive A as declared floppy controllers see it: binding to the controller
// that drives it, with the activity lamp reported as drive 0.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bootstrap/fc_machine/standard_floppy_bay.hpp"

namespace velbra::bootstrap {
namespace {

struct Lamp final : contracts::hardware::FloppyActivity {
  void onFloppyActivity(std::uint32_t drive, bool active) override {
    reports.emplace_back(drive, active);
  }
  std::vector<std::pair<std::uint32_t, bool>> reports;
};

TEST(StandardFloppyBay, ReportsTheMotorOfTheBoundControllerAsDriveZero) {
  auto drive = std::make_shared<logic::hardware::StandardFloppyDrive>();
  Lamp lamp;
  StandardFloppyBay bay(drive, &lamp);
  EXPECT_EQ(&bay.drive(), drive.get());

  const int controller = 0;
  bay.attach(&controller);
  EXPECT_EQ(drive->owner(), &controller);
  bay.drive().setMotor(true);
  bay.drive().setMotor(false);
  const std::vector<std::pair<std::uint32_t, bool>> expected{{0, true}, {0, false}};
  EXPECT_EQ(lamp.reports, expected);

  // Only the controller that holds the drive can let it go; a running motor stops then.
  const int other = 0;
  bay.drive().setMotor(true);
  bay.detach(&other);
  EXPECT_EQ(drive->owner(), &controller);
  bay.detach(&controller);
  EXPECT_EQ(drive->owner(), nullptr);
  EXPECT_EQ(lamp.reports.back(), (std::pair<std::uint32_t, bool>{0, false}));
}

TEST(StandardFloppyBay, WithoutALampTheDriveIsBoundSilently) {
  auto drive = std::make_shared<logic::hardware::StandardFloppyDrive>();
  StandardFloppyBay bay(drive, nullptr);
  const int controller = 0;
  bay.attach(&controller);
  bay.drive().setMotor(true);  // nothing to report to: must not fail
  EXPECT_TRUE(drive->isMotorOn());
  EXPECT_EQ(drive->owner(), &controller);
}

}  // namespace
}  // namespace velbra::bootstrap
