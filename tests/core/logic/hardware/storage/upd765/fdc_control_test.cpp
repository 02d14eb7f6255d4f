// Reset, polling, head movement, status commands, registers and the freezing faults.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fdc_host.hpp"

namespace {

using velbra::logic::hardware::buildFdc;
using velbra::logic::hardware::FdcUpd765;
using velbra::logic::hardware::MasterScheduler;
using velbra::testsupport::Exchange;
using velbra::testsupport::FdcHost;
using velbra::testsupport::hexBytes;
using velbra::testsupport::RecordingSink;

using Bytes = std::vector<std::uint8_t>;

// Events until status A shows an interrupt; -1 if none within the limit.
int eventsUntilInterrupt(FdcHost& host, int limit = 1000) {
  for (int i = 0; i <= limit; ++i) {
    if ((host.fdc.statusA() & 0x80) != 0) return i;
    host.tick();
  }
  return -1;
}

TEST(FdcReset, HeldInResetUntilTheHostStartsIt) {
  FdcHost host;
  EXPECT_EQ(host.fdc.peek(4), 0x80);
  EXPECT_EQ(host.fdc.peek(2), 0x00);
  EXPECT_FALSE(host.fdc.eventPending());
  host.tick(500);
  EXPECT_EQ(host.fdc.statusA(), 0x00) << "no polling while held in reset";
  EXPECT_TRUE(host.sink.raised.empty());
}

TEST(FdcReset, TwoPresentDrivesReportReadyChanges) {
  FdcHost host;
  host.fdc.attachDrive(1, &host.drive1);
  host.fdc.write(2, 0x0C);  // running, interrupts on

  EXPECT_EQ(eventsUntilInterrupt(host), 1);
  EXPECT_EQ(host.sink.raised, (Bytes{FdcHost::kIrq}));
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0xC0, 0}));
  EXPECT_EQ(host.fdc.statusA() & 0x80, 0) << "SENSE INTERRUPT STATUS clears the interrupt";

  ASSERT_GE(eventsUntilInterrupt(host), 0);
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0xC1, 0}));
  EXPECT_EQ(host.sink.raised.size(), 2u);

  // Positions 2 and 3 are empty: nothing more, and the controller goes quiet.
  EXPECT_EQ(eventsUntilInterrupt(host, 400), -1);
  EXPECT_FALSE(host.fdc.eventPending());
}

TEST(FdcReset, PollsComeNinetyTwoEventsApart) {
  FdcHost host;
  host.fdc.attachDrive(1, &host.drive1);
  host.fdc.write(2, 0x0C);
  ASSERT_EQ(eventsUntilInterrupt(host), 1);
  host.fdc.write(3, 0);
  EXPECT_EQ(eventsUntilInterrupt(host), 92);
}

TEST(FdcReset, ConfigureCanSwitchPollingOff) {
  FdcHost host;
  host.start();  // CONFIGURE with polling off; the first poll came before it
  host.fdc.attachDrive(1, &host.drive1);
  EXPECT_EQ(eventsUntilInterrupt(host, 400), -1);
  EXPECT_FALSE(host.fdc.eventPending()) << "idle: nothing scheduled";
}

TEST(FdcReset, HardResetRestoresDefaultsSoftResetKeepsThem) {
  FdcHost host;
  host.start();
  host.fdc.write(7, 3);
  host.command({0x03, 0xDF, 0x02});  // DMA
  host.fdc.reset(false);
  EXPECT_EQ(host.fdc.dataRateKbps(), 1000u);
  EXPECT_EQ(host.fdc.peek(2), 0x00) << "motors off, held in reset";
  EXPECT_FALSE(host.drive0.isMotorOn());

  host.fdc.reset(true);
  EXPECT_EQ(host.fdc.dataRateKbps(), 500u);
  EXPECT_FALSE(host.fdc.eventPending());
  // Polling is on again after the CONFIGURE was forgotten; PIO transfers again.
  host.insert();
  host.fdc.write(2, 0x1C);
  EXPECT_EQ(eventsUntilInterrupt(host), 1);
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0xC0, 0}));
  const Exchange ex = host.command({0x46, 0x00, 0, 0, 1, 2, 1, 0x1B, 0xFF});
  EXPECT_EQ(ex.data.size(), 512u) << "non-DMA after a hard reset";
}

TEST(FdcReset, DorResetAbortsACommand) {
  FdcHost host;
  host.start();
  host.fdc.write(5, 0x46);
  host.tick(3);
  host.fdc.write(5, 0x00);
  host.tick(3);
  host.fdc.write(2, 0x18);  // running bit falls
  EXPECT_EQ(host.fdc.peek(4), 0x80);
  host.fdc.write(2, 0x1C);
  // A fresh command is understood from its first byte.
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0x00, 0}));
}

TEST(FdcReset, ResetLineHoldsTheController) {
  FdcHost host;
  host.start();
  host.fdc.write(5, 0x46);
  host.tick(2);
  host.fdc.setResetLine(true);
  EXPECT_EQ(host.fdc.peek(4), 0x80) << "rising level resets";
  host.fdc.write(5, 0x08);
  host.tick(50);
  EXPECT_EQ(host.fdc.peek(4), 0x00) << "nothing runs while the line is high";
  EXPECT_FALSE(host.fdc.eventPending());
  host.fdc.setResetLine(false);
  Exchange ex;
  host.finish(ex);
  EXPECT_TRUE(ex.completed);
  EXPECT_EQ(ex.result, (Bytes{0x00, 0}));
}

struct PeriodCase {
  double hz;
  std::int64_t period;
};

class FdcPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(FdcPeriod, ScalesTheByteTimeToTheClock) {
  MasterScheduler scheduler;
  RecordingSink sink;
  FdcUpd765 fdc(scheduler, sink, 8, GetParam().hz, nullptr);
  EXPECT_EQ(fdc.eventPeriod(), GetParam().period) << GetParam().hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Clocks, FdcPeriod,
                         ::testing::Values(PeriodCase{26601712.0, 64}, PeriodCase{21477272.0, 52},
                                           PeriodCase{14318180.0, 34}, PeriodCase{1000.0, 1},
                                           PeriodCase{0.0, 1}, PeriodCase{-5.0, 1},
                                           PeriodCase{std::nan(""), 1}));

TEST(FdcLifetime, DestroyedControllerLeavesNoEventBehind) {
  MasterScheduler scheduler;
  RecordingSink sink;
  velbra::logic::hardware::StandardFloppyDrive drive;
  auto fdc = buildFdc(scheduler, sink, 8, 26601712.0, &drive);
  fdc->write(2, 0x0C);
  ASSERT_TRUE(fdc->eventPending());
  fdc.reset();
  EXPECT_EQ(scheduler.queuedCount(), 0u);
  scheduler.advance(10000);
}

// ---- head movement and status ----

class FdcCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    host.insert();
    host.start();
  }
  FdcHost host;
};

TEST_F(FdcCommands, SeekMovesTheHeadAndClearsTheChangeLine) {
  host.drive0.eject();
  host.insert();
  host.drive0.writeBytes(0, Bytes{1});  // raises the change line
  ASSERT_TRUE(host.drive0.diskChanged());
  const Exchange ex = host.command({0x0F, 0x00, 10});
  EXPECT_TRUE(ex.completed);
  EXPECT_TRUE(ex.result.empty());
  EXPECT_EQ(host.sink.raised.size(), 1u);
  EXPECT_EQ(host.drive0.cylinder(), 10);
  EXPECT_FALSE(host.drive0.diskChanged());
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0x20, 10}));
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0x20, 10})) << "again, with nothing pending";
}

TEST_F(FdcCommands, SeekFailLeavesTheHeadButEnds) {
  host.drive0.faults().seekFail = true;
  host.command({0x0F, 0x00, 10});
  EXPECT_EQ(host.drive0.cylinder(), 0);
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0x20, 0}));
}

TEST_F(FdcCommands, RecalibrateReturnsToCylinderZero) {
  host.command({0x0F, 0x00, 5});
  host.drive0.writeBytes(0, Bytes{1});
  host.command({0x07, 0x00});
  EXPECT_EQ(host.drive0.cylinder(), 0);
  EXPECT_FALSE(host.drive0.diskChanged());
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0x20, 0}));
}

TEST_F(FdcCommands, RecalibrateWithSeekFailReportsEquipmentCheck) {
  host.command({0x0F, 0x00, 5});
  host.drive0.faults().seekFail = true;
  host.command({0x07, 0x00});
  EXPECT_EQ(host.drive0.cylinder(), 5);
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0x70, 5}));

  host.drive0.setCylinder(0);
  host.command({0x07, 0x00});
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0x20, 0})) << "already at track 0";
}

TEST_F(FdcCommands, RecalibrateOnAnEmptyPositionEndsAbnormally) {
  host.fdc.write(2, 0x1E);  // drive 2 selected, nothing there
  host.command({0x07, 0x02});
  EXPECT_EQ(host.senseInterrupt(), (Bytes{0x62, 0}));
}

TEST_F(FdcCommands, SenseDriveStatus) {
  host.drive0.setWriteProtected(true);
  EXPECT_EQ(host.command({0x04, 0x00}).result, (Bytes{0x78}));
  host.drive0.setWriteProtected(false);
  host.command({0x0F, 0x00, 3});
  EXPECT_EQ(host.command({0x04, 0x00}).result, (Bytes{0x28}));
  host.fdc.write(2, 0x2D);  // drive 1
  EXPECT_EQ(host.command({0x04, 0x01}).result, (Bytes{0x39}));
  EXPECT_TRUE(host.sink.raised.size() == 1u) << "only the seek interrupts";
}

TEST_F(FdcCommands, SenseDriveStatusShowsTheLastHead) {
  host.command({0x4A, 0x04});  // READ ID on head 1
  EXPECT_EQ(host.command({0x04, 0x00}).result, (Bytes{0x3C}));
}

struct InvalidCase {
  Bytes command;
  std::uint8_t st0;
};

class FdcInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(FdcInvalid, AnswersWithTheInvalidStatus) {
  FdcHost host;
  host.insert();
  host.start();
  const Bytes& cmd = GetParam().command;
  for (std::size_t i = 0; i < cmd.size(); ++i) {
    ASSERT_TRUE(host.waitMsr(0xC0, 0x80)) << "byte " << i;
    host.fdc.write(5, cmd[i]);
  }
  Exchange ex;
  host.finish(ex);
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.result, (Bytes{GetParam().st0})) << hexBytes(ex.result);
  EXPECT_TRUE(host.sink.raised.empty());
  EXPECT_EQ(host.fdc.statusA(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FdcInvalid,
    ::testing::Values(InvalidCase{{0x00}, 0x80}, InvalidCase{{0x1F}, 0x80},
                      InvalidCase{{0x12, 0x05}, 0x85},
                      InvalidCase{{0x02, 0x01, 0, 0, 1, 2, 1, 0x1B, 0xFF}, 0x81},
                      InvalidCase{{0x51, 0x06, 0, 0, 1, 2, 1, 0x1B, 0xFF}, 0x86}));

// ---- registers ----

TEST_F(FdcCommands, DiskChangeRegisterClearsOnRead) {
  host.drive0.eject();
  EXPECT_EQ(host.fdc.read(7), 0x80);
  EXPECT_EQ(host.fdc.read(7), 0x00);
  host.fdc.attachDrive(1, &host.drive1);
  host.drive1.insert(Bytes(1024), false, "b.img");
  host.drive1.eject();
  EXPECT_EQ(host.fdc.read(7), 0x00) << "drive 0 selected";
  host.fdc.write(2, 0x1D);
  EXPECT_EQ(host.fdc.read(7), 0x80) << "drive 1 selected";
}

TEST_F(FdcCommands, DorSwitchesMotorsOfPresentDrives) {
  host.fdc.attachDrive(1, &host.drive1);
  std::vector<bool> lamp1;
  host.drive1.attach(&host, [&](bool on) { lamp1.push_back(on); });
  host.fdc.write(2, 0x2C);
  EXPECT_FALSE(host.drive0.isMotorOn());
  EXPECT_TRUE(host.drive1.isMotorOn());
  host.fdc.write(2, 0xFC);  // positions 2 and 3 are empty
  EXPECT_TRUE(host.drive0.isMotorOn());
  EXPECT_EQ(host.fdc.read(2), 0xFC);
  host.fdc.write(2, 0x0C);
  EXPECT_FALSE(host.drive1.isMotorOn());
  EXPECT_EQ(lamp1, (std::vector<bool>{true, false}));
}

TEST_F(FdcCommands, DataRegisterFollowsDirection) {
  EXPECT_EQ(host.fdc.read(5), 0xFF) << "nothing to read while idle";
  for (std::uint8_t b : {0x0F, 0x00, 0x07}) {
    ASSERT_TRUE(host.waitMsr(0xC0, 0x80));
    host.fdc.write(5, b);
  }
  Exchange seek;
  host.finish(seek);
  host.fdc.write(5, 0x08);
  ASSERT_TRUE(host.waitMsr(0xC0, 0xC0));
  EXPECT_EQ(host.fdc.peek(5), 0x20);
  EXPECT_EQ(host.fdc.peek(5), 0x20) << "peek leaves the byte in place";
  EXPECT_EQ(host.fdc.peek(4) & 0xC0, 0xC0);
  host.fdc.write(5, 0x99);  // ignored: the controller is talking
  EXPECT_EQ(host.fdc.read(5), 0x20);
  ASSERT_TRUE(host.waitMsr(0xC0, 0xC0));
  EXPECT_EQ(host.fdc.read(5), 0x07);
  ASSERT_TRUE(host.waitMsr(0xD0, 0x80));
  EXPECT_EQ(host.fdc.peek(5), 0xFF);
}

TEST_F(FdcCommands, StatusRegistersAndPeek) {
  host.command({0x0F, 0x00, 1});
  EXPECT_EQ(host.fdc.read(0) & 0x80, 0x80);
  EXPECT_EQ(host.fdc.read(3), 0x40) << "interrupt pending moved to bit 6";
  EXPECT_EQ(host.fdc.peek(3), 0xFF);
  EXPECT_EQ(host.fdc.peek(7), 0xFF);
  EXPECT_EQ(host.fdc.read(1), 0xFF);
  EXPECT_EQ(host.fdc.read(6), 0xFF);
  host.fdc.write(3, 0);
  EXPECT_EQ(host.fdc.read(0), 0x00);
  EXPECT_EQ(host.fdc.read(3), 0x00);
}

TEST_F(FdcCommands, DataRateSelect) {
  const std::uint32_t rates[4] = {500, 300, 250, 1000};
  for (std::uint8_t v = 0; v < 8; ++v) {
    host.fdc.write(7, v);
    EXPECT_EQ(host.fdc.dataRateKbps(), rates[v & 3]) << "value " << unsigned{v};
  }
}

TEST_F(FdcCommands, InterruptsReachTheSinkOnlyWhenEnabled) {
  host.fdc.write(2, 0x14);  // interrupts off
  host.command({0x0F, 0x00, 2});
  EXPECT_EQ(host.fdc.statusA() & 0x80, 0x80);
  EXPECT_TRUE(host.sink.raised.empty());
  host.fdc.write(2, 0x1C);
  EXPECT_EQ(host.sink.raised, (Bytes{FdcHost::kIrq}));
  host.fdc.read(4);
  EXPECT_EQ(host.sink.raised.size(), 1u) << "raised once per interrupt";
}

// ---- freezing faults ----

TEST_F(FdcCommands, UnresponsiveDriveFreezesTheController) {
  host.drive0.faults().unresponsive = true;
  host.fdc.write(5, 0x08);
  host.tick(200);
  EXPECT_EQ(host.fdc.peek(4), 0x00) << "the command byte is never taken";
  EXPECT_FALSE(host.fdc.eventPending());

  host.drive0.faults().unresponsive = false;
  host.fdc.read(4);  // any access wakes it
  Exchange ex;
  host.finish(ex);
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.result, (Bytes{0x00, 0}));
}

TEST_F(FdcCommands, UnresponsiveSecondDriveFreezesToo) {
  host.fdc.attachDrive(1, &host.drive1);
  host.drive1.faults().unresponsive = true;
  host.fdc.write(5, 0x08);
  host.tick(200);
  EXPECT_EQ(host.fdc.peek(4), 0x00);
  host.fdc.attachDrive(1, nullptr);
  host.fdc.read(4);
  Exchange ex;
  host.finish(ex);
  EXPECT_TRUE(ex.completed);
}

TEST_F(FdcCommands, UnresponsiveMidTransferFreezesInPlace) {
  for (std::uint8_t b : {0x46, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x1B, 0xFF}) {
    ASSERT_TRUE(host.waitMsr(0xC0, 0x80));
    host.fdc.write(5, b);
  }
  ASSERT_TRUE(host.waitMsr(0xE0, 0xE0));
  EXPECT_EQ(host.fdc.read(5), host.drive0.readByte(0));
  host.drive0.faults().unresponsive = true;
  host.tick(100);
  EXPECT_EQ(host.fdc.peek(4) & 0x80, 0) << "no next byte";
  host.drive0.faults().unresponsive = false;
  host.fdc.read(4);
  Exchange ex;
  host.finish(ex);
  ASSERT_TRUE(ex.completed);
  EXPECT_EQ(ex.data.size(), 511u);
  EXPECT_EQ(ex.data.front(), host.drive0.readByte(1));
}

}  // namespace
