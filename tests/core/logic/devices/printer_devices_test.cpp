#include "bootstrap/hardware/printer_devices.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "bootstrap/hardware/standard_hardware_catalog.hpp"
#include "failure_text.hpp"
#include "fakes/recording_parallel_port.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"

namespace velbra::bootstrap::hardware {
namespace {

using contracts::hardware::BusValue;
using contracts::hardware::DeviceDeclaration;
using contracts::hardware::DeviceEnvironment;
using contracts::hardware::PadOccupancy;

using testsupport::outOfRange;

class PrinterDevices : public ::testing::Test {
 protected:
  std::unique_ptr<contracts::hardware::PortDevice> statusLine(
      std::map<std::string, contracts::hardware::OptionValue> options) {
    DeviceDeclaration declaration;
    declaration.device = "printer-status-line";
    declaration.options = std::move(options);
    return catalog.createPortDevice(declaration, environment);
  }

  testsupport::RecordingParallelPort port;
  logic::hardware::MasterScheduler scheduler;
  DeviceEnvironment environment{scheduler, 21477272.0, 60.0988, 12, nullptr, &port};
  StandardHardwareCatalog catalog;
};

TEST_F(PrinterDevices, ParallelRegisters) {
  DeviceDeclaration declaration;
  declaration.device = "printer-parallel";
  auto device = catalog.createBusDevice(declaration, environment);
  device->write("data", 0x41);
  EXPECT_EQ(port.bytes, std::vector<std::uint8_t>{0x41});
  device->write("strobeN", 0xFE);
  EXPECT_FALSE(port.strobes.back()) << "only bit 0 counts";
  device->write("strobeN", 0x01);
  EXPECT_TRUE(port.strobes.back());
  device->write("selectN", 0);
  device->write("lineFeedN", 0);
  device->write("reset", 0);
  EXPECT_EQ(port.controls, (std::vector<std::string>{"S0", "L0", "R0"}));
  EXPECT_EQ(device->read("status", true), 0x0B) << "busyN, ack and select high";
  port.busyNLine = false;
  port.errorLine = true;
  port.paperOutLine = true;
  EXPECT_EQ(device->read("status", false), 0x1E);
  EXPECT_EQ(device->get("busyN"), 0u);
  EXPECT_EQ(device->get("error"), 1u);
  EXPECT_EQ(device->get("paperOut"), 1u);
  EXPECT_EQ(outOfRange([&] { device->read("data", true); }),
            "printer-parallel 没有这个寄存器：data");
  EXPECT_EQ(outOfRange([&] { device->write("status", 0); }),
            "printer-parallel 没有这个寄存器：status");
  EXPECT_EQ(outOfRange([&] { device->get("strobeN"); }),
            "printer-parallel 没有这个寄存器：strobeN");
}

TEST_F(PrinterDevices, StatusLineFollowsItsSignal) {
  auto plain = statusLine({});
  auto inverted = statusLine({{"invert", true}});
  port.busyNLine = false;  // busy
  EXPECT_EQ(plain->readLines(0x4016), (BusValue{0, 0}));
  EXPECT_EQ(inverted->readLines(0x4016), (BusValue{0x01, 0x01}));
  port.busyNLine = true;
  EXPECT_EQ(plain->readLines(0x4016), (BusValue{0x01, 0x01}));
  EXPECT_EQ(plain->readLines(0x4017), (BusValue{0, 0}));

  auto paper = statusLine(
      {{"port", std::int64_t{2}}, {"bit", std::int64_t{4}}, {"signal", std::string("paperOut")}});
  EXPECT_EQ(paper->readLines(0x4017), (BusValue{0, 0}));
  port.paperOutLine = true;
  EXPECT_EQ(paper->readLines(0x4017), (BusValue{0x10, 0x10}));
  EXPECT_EQ(paper->readLines(0x4016), (BusValue{0, 0}));
  EXPECT_EQ(paper->padOccupancy(), (PadOccupancy{1, 0, true}));
  port.attached = false;
  EXPECT_EQ(plain->padOccupancy(), (PadOccupancy{0, 0, false}));
  EXPECT_EQ(outOfRange([&] { plain->get("busyN"); }), "printer-status-line 没有这个寄存器：busyN");
}

TEST(PrinterDevicesWithoutPort, SeeAnEmptyPort) {
  PrinterParallelDevice parallel(nullptr);
  // Nothing attached: ack, paper out and select high, busy.
  EXPECT_EQ(parallel.read("status", true), 0x0E);
  PrinterStatusLineDevice line(nullptr, 1, 0, PrinterSignal::paperOut, false);
  EXPECT_EQ(line.readLines(0x4016), (BusValue{0x01, 0x01}));
  EXPECT_FALSE(line.padOccupancy()->occupies);
}

}  // namespace
}  // namespace velbra::bootstrap::hardware
