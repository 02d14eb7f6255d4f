#include <gtest/gtest.h>

#include <stdexcept>

#include "bootstrap/hardware/keyboard_bung_device.hpp"
#include "bootstrap/hardware/keyboard_fc_state.hpp"
#include "bootstrap/hardware/keyboard_lines.hpp"
#include "bootstrap/hardware/keyboard_xt_device.hpp"
#include "bootstrap/hardware/scanned_keyboard_device.hpp"
#include "bootstrap/hardware/standard_hardware_catalog.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"

namespace velbra::bootstrap::hardware {
namespace {

using contracts::hardware::BusValue;
using contracts::hardware::DeviceDeclaration;
using contracts::hardware::DeviceEnvironment;
using logic::hardware::KeyboardFc;
using logic::hardware::KeyboardPyramid;
using logic::hardware::KeyboardSubor;

std::string outOfRangeMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::out_of_range& error) {
    return error.what();
  }
  return "(no out-of-range error)";
}

TEST(KeyboardLines, DriveOnlyTheirDataLines) {
  KeyboardFc fc;
  KeyboardLines<KeyboardFc> fcLines(fc);
  fcLines.writeLines(0x4017, 0x05);
  EXPECT_FALSE(fc.state().enabled) << "$4017 writes are not the keyboard's";
  fcLines.writeLines(0x4016, 0x05);
  EXPECT_EQ(fcLines.readLines(0x4017), (BusValue{0x1E, 0x1E}));
  EXPECT_EQ(fcLines.readLines(0x4016), (BusValue{0, 0}));
  EXPECT_FALSE(fcLines.padOccupancy().has_value());

  KeyboardPyramid kingwon(KeyboardPyramid::kKingwon);
  KeyboardLines<KeyboardPyramid> pyramidLines(kingwon);
  EXPECT_EQ(pyramidLines.readLines(0x4017), (BusValue{0x02, 0x02}));

  KeyboardSubor subor;
  KeyboardLines<KeyboardSubor> suborLines(subor);
  EXPECT_EQ(suborLines.readLines(0x4017), (BusValue{0x1E, 0x1E}));
}

TEST(ScannedKeyboardDevice, KeyMapPassesUnmappedNamesThrough) {
  FamilyKeyboardDevice device(KeyboardFc(), {{"KeyQ", "KeyW"}});
  EXPECT_TRUE(device.keyInput("KeyQ", true));
  const std::uint8_t keyW = device.keyboard().state().rows[6];
  EXPECT_EQ(keyW, 0x02) << "KeyW: row 6, column 0, data bit 2";
  device.keyInput("KeyQ", false);
  EXPECT_TRUE(device.keyInput("KeyW", true));
  EXPECT_EQ(device.keyboard().state().rows[6], 0x02);
  EXPECT_FALSE(device.keyInput("Numpad5", true));
  device.releaseKeys();
  EXPECT_EQ(device.keyboard().state().rows, (std::array<std::uint8_t, 9>{}));
}

TEST(ScannedKeyboardDevice, RegistersAndStates) {
  FamilyKeyboardDevice fc(KeyboardFc(), {});
  fc.write("scan", 0x05);
  fc.write("scan", 0x06);
  fc.write("scan", 0x04);
  EXPECT_EQ(fc.get("row"), 1u);
  EXPECT_EQ(fc.read("data", false), 0x1E);
  EXPECT_EQ(fc.readLines(0x4017), (BusValue{0x1E, 0x1E}));
  fc.reset(true);
  EXPECT_EQ(fc.get("row"), 0u);
  EXPECT_EQ(outOfRangeMessage([&] { fc.read("row", true); }), "keyboard-fc 没有这个寄存器：row");
  EXPECT_EQ(outOfRangeMessage([&] { fc.write("data", 0); }), "keyboard-fc 没有这个寄存器：data");
  EXPECT_EQ(outOfRangeMessage([&] { fc.get("column"); }), "keyboard-fc 没有这个寄存器：column");

  SuborKeyboardDevice subor(KeyboardSubor(), {});
  EXPECT_EQ(outOfRangeMessage([&] { subor.get("row"); }), "keyboard-subor 没有这个寄存器：row");
  PyramidKeyboardDevice pyramid(KeyboardPyramid(), {});
  EXPECT_EQ(outOfRangeMessage([&] { pyramid.read("Data", false); }),
            "keyboard-pyramid 没有这个寄存器：Data");
}

TEST(ScannedKeyboardDevice, PyramidPeekDoesNotAdvance) {
  PyramidKeyboardDevice device(KeyboardPyramid(), {});
  device.keyInput("Tab", true);  // byte 0, bit 1
  device.write("scan", 0);
  device.write("scan", 2);
  EXPECT_EQ(device.read("data", false), 0);
  EXPECT_EQ(device.read("data", false), 0);
  EXPECT_EQ(device.read("data", true), 0);
  EXPECT_EQ(device.read("data", false), 2);
  EXPECT_EQ(device.readLines(0x4017), (BusValue{0x02, 0x02}));
  EXPECT_EQ(device.readLines(0x4017), (BusValue{0x00, 0x02}));
  device.reset(false);
  EXPECT_EQ(device.keyboard().bit(), 0u);
  device.releaseKeys();
  EXPECT_EQ(device.keyboard().keys()[0], 0);
}

class XtDevice : public ::testing::Test {
 protected:
  static constexpr contracts::hardware::MasterTime kFrame = 357366;
  logic::hardware::MasterScheduler scheduler;
  KeyboardXtDevice device{scheduler, kFrame};
};

TEST_F(XtDevice, RefreshesOncePerFrame) {
  device.keyInput("KeyA", true);
  device.writeLines(0x4016, 5);  // first access refreshes
  EXPECT_EQ(device.keyboard().code(), 0x1E);
  device.keyInput("KeyA", false);
  scheduler.advance(kFrame - 1);
  device.readLines(0x4017);
  EXPECT_EQ(device.keyboard().code(), 0x1E) << "same frame";
  scheduler.advance(1);
  device.readLines(0x4017);
  EXPECT_EQ(device.keyboard().code(), 0x9E);
  device.reset(false);
  EXPECT_EQ(device.keyboard().code(), 0);
  device.readLines(0x4017);
  EXPECT_FALSE(device.keyboard().valid()) << "reset forces a refresh; nothing held";
}

TEST_F(XtDevice, DrivesOnlyItsOneBits) {
  device.keyInput("KeyA", true);
  device.writeLines(0x4016, 5);
  const BusValue high = device.readLines(0x4017);
  EXPECT_EQ(high, (BusValue{0x1D, 0x1D}));
  EXPECT_EQ(device.readLines(0x4016), (BusValue{0, 0}));
  device.writeLines(0x4016, 7);
  EXPECT_EQ(device.readLines(0x4016), (BusValue{2, 2}));
  device.writeLines(0x4016, 6);
  EXPECT_EQ(device.readLines(0x4017), (BusValue{0, 0}));
  EXPECT_EQ(device.readLines(0x4018), (BusValue{0, 0}));
  EXPECT_FALSE(device.keyInput("Pause", true));
  EXPECT_EQ(outOfRangeMessage([&] { device.read("data", true); }),
            "keyboard-xt 没有这个寄存器：data");
  EXPECT_EQ(outOfRangeMessage([&] { device.write("scan", 1); }),
            "keyboard-xt 没有这个寄存器：scan");
  EXPECT_EQ(outOfRangeMessage([&] { device.get("code"); }), "keyboard-xt 没有这个寄存器：code");
}

class BungDevice : public ::testing::Test {
 protected:
  static constexpr contracts::hardware::MasterTime kFrame = 357366;
  BungDevice() {
    device.setEventHandler([this](std::string_view name) { events.emplace_back(name); });
  }
  logic::hardware::MasterScheduler scheduler;
  KeyboardBungDevice device{scheduler, 12, kFrame};
  std::vector<std::string> events;
};

TEST_F(BungDevice, ScansOnlyAfterItsFirstReset) {
  EXPECT_TRUE(device.keyInput("KeyA", true));
  EXPECT_FALSE(device.keyInput("IntlYen", true));
  scheduler.advance(3 * kFrame);
  EXPECT_EQ(device.get("queued"), 0u);
  device.reset(true);
  EXPECT_TRUE(device.keyInput("KeyA", true));
  device.write("control", 0x01);  // hold the link so the byte stays queued
  scheduler.advance(kFrame - 1);
  EXPECT_EQ(device.get("queued"), 0u);
  scheduler.advance(1);
  EXPECT_EQ(device.get("queued"), 1u);
  EXPECT_EQ(device.get("requesting"), 1u);
  EXPECT_EQ(events, std::vector<std::string>{"irq"});
}

TEST_F(BungDevice, ClearAndStatusHonourSideEffects) {
  device.reset(true);
  device.write("control", 0x01);
  device.keyInput("KeyA", true);
  scheduler.advance(kFrame);
  ASSERT_EQ(device.get("requesting"), 1u);
  EXPECT_EQ(device.read("clear", false), 0);
  EXPECT_EQ(device.read("status", false), 0xC1);
  EXPECT_EQ(device.get("requesting"), 1u) << "peeks leave the request pending";
  EXPECT_EQ(device.read("clear", true), 0);
  EXPECT_EQ(device.get("requesting"), 0u);
  EXPECT_EQ(events, (std::vector<std::string>{"irq", "irqRelease"}));
  device.releaseKeys();
  scheduler.advance(kFrame);
  EXPECT_EQ(device.get("queued"), 3u) << "make, then the break of the released key";
  EXPECT_EQ(device.read("status", true), 0xC1);
  EXPECT_EQ(events.back(), "irqRelease");
  EXPECT_EQ(outOfRangeMessage([&] { device.read("control", true); }),
            "keyboard-bung 没有这个寄存器：control");
  EXPECT_EQ(outOfRangeMessage([&] { device.write("status", 0); }),
            "keyboard-bung 没有这个寄存器：status");
  EXPECT_EQ(outOfRangeMessage([&] { device.get("irq"); }), "keyboard-bung 没有这个寄存器：irq");
}

TEST(BungDeviceLifetime, DestructionCancelsTheFrameEvent) {
  logic::hardware::MasterScheduler scheduler;
  {
    KeyboardBungDevice device(scheduler, 12, 1000);
    device.reset(true);
  }
  EXPECT_EQ(scheduler.queuedCount(), 0u);
  scheduler.advance(5000);
}

TEST(KeyboardFcState, RoundTrip) {
  KeyboardFc keyboard;
  keyboard.setKey("KeyA", true);
  keyboard.setKey("Space", true);
  keyboard.write(0x05);
  keyboard.write(0x06);
  keyboard.write(0x04);
  keyboard.write(0x06);
  contracts::hardware::StateBytes bytes;
  saveKeyboardFcState(keyboard, bytes);
  ASSERT_EQ(bytes.size(), 19u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KBFC");
  EXPECT_EQ(bytes[4 + 6], 0x08) << "KeyA in row 6";
  EXPECT_EQ(bytes[4 + 8], 0x20) << "Space in row 8, column 1";
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 13, bytes.end())),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 1}));

  KeyboardFc loaded;
  contracts::hardware::StateReader reader(bytes);
  loadKeyboardFcState(loaded, reader);
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_EQ(loaded.state(), keyboard.state());
  EXPECT_EQ(loaded.readLines(), keyboard.readLines());
}

TEST(KeyboardFcState, UnusedKeyboardAndLenientFlags) {
  contracts::hardware::StateBytes bytes;
  saveKeyboardFcState(KeyboardFc(), bytes);
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end())),
            std::vector<std::uint8_t>(15, 0));
  bytes[17] = 0x80;
  bytes[18] = 0x02;
  bytes[13] = 9;
  KeyboardFc loaded;
  contracts::hardware::StateReader reader(bytes);
  loadKeyboardFcState(loaded, reader);
  EXPECT_TRUE(loaded.state().column);
  EXPECT_TRUE(loaded.state().enabled);
  EXPECT_EQ(loaded.state().row, 9u);
  EXPECT_EQ(loaded.readLines(), 0x1E);
}

TEST(KeyboardFcState, ShortOrMistaggedSectionFails) {
  contracts::hardware::StateBytes bytes;
  KeyboardFc keyboard;
  keyboard.setKey("KeyA", true);
  saveKeyboardFcState(keyboard, bytes);
  for (std::size_t size : {std::size_t{3}, std::size_t{12}, std::size_t{18}}) {
    KeyboardFc target;
    target.setKey("Space", true);
    const auto before = target.state();
    contracts::hardware::StateReader reader(bytes.data(), size);
    try {
      loadKeyboardFcState(target, reader);
      FAIL() << "size " << size;
    } catch (const shared::CoreError& error) {
      EXPECT_EQ(error.code(), "hardware.stateCorrupt") << "size " << size;
    }
    EXPECT_EQ(target.state(), before) << "size " << size;
  }
  bytes[0] = 'J';
  KeyboardFc target;
  contracts::hardware::StateReader reader(bytes);
  EXPECT_THROW(loadKeyboardFcState(target, reader), shared::CoreError);
}

TEST(CatalogKeyboards, ThroughTheCatalog) {
  logic::hardware::MasterScheduler scheduler;
  const DeviceEnvironment environment{scheduler, 21477272.0, 60.0988, 12};
  StandardHardwareCatalog catalog;
  DeviceDeclaration declaration;
  declaration.device = "keyboard-pyramid";
  declaration.options = {{"protocol", std::string("kingwon")}};
  auto kingwon = catalog.createPortDevice(declaration, environment);
  EXPECT_EQ(kingwon->readLines(0x4017), (BusValue{0x02, 0x02})) << "kingwon idles high";
  EXPECT_EQ(outOfRangeMessage([&] { kingwon->get("bit"); }),
            "keyboard-pyramid 没有这个寄存器：bit");

  declaration.device = "keyboard-fc";
  declaration.options.clear();
  declaration.keymap = {{"KeyQ", "KeyW"}};
  auto fc = catalog.createPortDevice(declaration, environment);
  EXPECT_TRUE(fc->keyInput("KeyQ", true));
  fc->write("scan", 0x05);
  for (int row = 0; row < 6; ++row) {
    fc->write("scan", 0x06);
    fc->write("scan", 0x04);
  }
  EXPECT_EQ(fc->read("data", true), 0x1E & ~0x04) << "KeyW's place, row 6 bit 2";
}

}  // namespace
}  // namespace velbra::bootstrap::hardware
