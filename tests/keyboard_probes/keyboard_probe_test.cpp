// Keys pressed through "input.key" reach programs on whole machines: each probe program
// (roms/*.s) reads its machine's keyboard the way the machine's firmware does and keeps what it
// received, which the test compares with what the keyboard must have given.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/apple2/apple2_machine.hpp"
#include "bootstrap/apple2e/apple2e_machine.hpp"
#include "bootstrap/cec/cec_machine.hpp"
#include "key_probe.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using testsupport::KeyProbe;
using testsupport::probeRom;

struct Stroke {
  std::vector<std::string> modifiers;
  std::string code;
};

// A machine running its probe, the keys tapped in turn, and where the probe keeps the bytes it
// received (a count, then the bytes).
struct ProbeCase {
  const char* name;
  std::function<std::unique_ptr<hw::Machine>()> make;
  std::vector<Stroke> strokes;
  std::uint16_t count, received;
  std::vector<std::uint8_t> expected;
};

std::unique_ptr<hw::Machine> apple2() {
  return std::make_unique<Apple2Machine>(Apple2Variant{true}, probeRom("probe_apple2"), nullptr,
                                         nullptr, nullptr, nullptr, false, false, nullptr);
}
std::unique_ptr<hw::Machine> apple2e() {
  return std::make_unique<Apple2eMachine>(Apple2eVariant{true}, probeRom("probe_apple2e"),
                                          nullptr, nullptr, nullptr, nullptr, false, false,
                                          nullptr);
}
std::unique_ptr<hw::Machine> cec() {
  return std::make_unique<CecMachine>(probeRom("probe_cec"), nullptr, nullptr, nullptr, nullptr,
                                      false, false, nullptr, CecModel::CecE);
}

// The Apple keys: letters, a digit, Return, a shifted digit, a control letter, then Caps Lock,
// which the Apple II has not (its letters stay upper case) and the IIe and CEC toggle; the
// CEC's function keys give codes of their own. Every code reaches the program once, with the
// strobe in bit 7.
const std::vector<Stroke> kAppleStrokes = {
    {{}, "KeyH"}, {{}, "KeyI"}, {{}, "Digit1"}, {{}, "Enter"}, {{"ShiftLeft"}, "Digit1"},
    {{"ControlLeft"}, "KeyC"}, {{}, "CapsLock"}, {{}, "KeyA"}};
std::vector<Stroke> withCecKeys() {
  auto strokes = kAppleStrokes;
  strokes.push_back({{}, "F2"});
  strokes.push_back({{"ShiftLeft"}, "F4"});
  return strokes;
}

class KeyboardProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(KeyboardProbe, ProgramReceivesTheKeys) {
  const ProbeCase& c = GetParam();
  KeyProbe probe(c.make());
  probe.machine().powerOn();
  probe.run(2);
  for (const Stroke& s : c.strokes) probe.tap(s.modifiers, s.code, 2);
  const std::uint8_t count = probe.cpu(c.count, 1)[0];
  EXPECT_EQ(probe.cpu(c.received, count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Families, KeyboardProbe,
    ::testing::Values(
        ProbeCase{"apple2", apple2, kAppleStrokes, 0x06, 0x0300,
                  {0xC8, 0xC9, 0xB1, 0x8D, 0xA1, 0x83, 0xC1}},
        ProbeCase{"apple2e", apple2e, kAppleStrokes, 0x06, 0x0300,
                  {0xC8, 0xC9, 0xB1, 0x8D, 0xA1, 0x83, 0xE1}},
        ProbeCase{"cec", cec, withCecKeys(), 0x06, 0x0300,
                  {0xC8, 0xC9, 0xB1, 0x8D, 0xA1, 0x83, 0xE1, 0x8C, 0x94}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velbra::bootstrap
