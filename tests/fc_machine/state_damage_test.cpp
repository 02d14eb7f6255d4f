// Damaged saved states: every truncation, and a few thousand changed bytes. A refused state
// leaves the machine exactly as it was; a change the format cannot see is loaded and the
// machine runs on without fault (the sanitizers watch every chip's table lookups).

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bootstrap/fc_machine/fc_machine.hpp"
#include "ines_image.hpp"
#include "shared/core_error.hpp"
#include "test_cartridge.hpp"
#include "testdata.hpp"

namespace velbra::bootstrap {
namespace {

// nestest's menu, a few frames in: rendering on, sprite DMA in every NMI.
struct NestestMachine {
  NestestMachine() {
    const auto path = testsupport::testdataPath("nes/nestest.nes");
    cartridge = std::make_unique<fctest::TestCartridge>(
        fctest::parseInes(testsupport::readFileBytes(path)));
    machine.cartridgeSlot().insert(cartridge.get());
    machine.powerOn();
    for (int i = 0; i < 8; ++i) machine.runFrame();
    // Part of a frame more, so the state is taken mid-line.
    machine.runMasterCycles(123'457);
  }

  std::unique_ptr<fctest::TestCartridge> cartridge;  // outlives the machine
  FcMachine machine;
};

bool refused(FcMachine& machine, const std::vector<std::uint8_t>& bytes, std::string* code) {
  try {
    machine.loadState(bytes);
  } catch (const shared::CoreError& e) {
    *code = e.code();
    return true;
  }
  return false;
}

TEST(FcStateDamage, EveryTruncationIsRefusedAndChangesNothing) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("nes/nestest.nes"));
  NestestMachine m;
  const std::vector<std::uint8_t> saved = m.machine.saveState();
  // Byte by byte through the head (header to the picture unit's registers) and the tail
  // (sprite DMA to the CPU); across the picture unit's two frame buffers in strides.
  constexpr std::size_t kHead = 8 * 1024;
  constexpr std::size_t kTail = 12 * 1024;
  ASSERT_GT(saved.size(), kHead + kTail);
  for (std::size_t length = 0; length < saved.size();
       length += (length < kHead || length + kTail >= saved.size()) ? 1 : 4093) {
    const std::vector<std::uint8_t> cut(saved.begin(), saved.begin() + length);
    std::string code;
    ASSERT_TRUE(refused(m.machine, cut, &code)) << "a state cut to " << length << " of "
                                                << saved.size() << " bytes was accepted";
    EXPECT_EQ(code, "hardware.stateCorrupt") << "cut to " << length;
    ASSERT_EQ(m.machine.saveState(), saved) << "a state cut to " << length
                                            << " bytes changed the machine";
  }
}

TEST(FcStateDamage, ChangedBytesAreRefusedUnchangedOrRunOn) {
  VELBRA_REQUIRE_DATA(testsupport::testdataPath("nes/nestest.nes"));
  NestestMachine m;
  const std::vector<std::uint8_t> saved = m.machine.saveState();
  std::mt19937 random(20261215);
  std::uniform_int_distribution<std::size_t> position(0, saved.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  int accepted = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    std::vector<std::uint8_t> damaged = saved;
    const int changes = 1 + trial % 3;
    for (int c = 0; c < changes; ++c) damaged[position(random)] = static_cast<std::uint8_t>(byte(random));
    std::string code;
    if (refused(m.machine, damaged, &code)) {
      EXPECT_EQ(code, "hardware.stateCorrupt") << "trial " << trial;
      ASSERT_EQ(m.machine.saveState(), saved) << "refused trial " << trial << " changed the machine";
      continue;
    }
    // Accepted: whatever the bytes say, the machine must run on.
    ++accepted;
    m.machine.runMasterCycles(30'000);
    m.machine.loadState(saved);
  }
  EXPECT_GT(accepted, 0) << "no change was invisible to the format: the run-on half went untested";
}

}  // namespace
}  // namespace velbra::bootstrap
