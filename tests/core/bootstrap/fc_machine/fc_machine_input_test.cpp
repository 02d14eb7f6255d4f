// Input routing of the FC machine: the Family BASIC keyboard, declared devices, the
// cartridge's own input, and the tape port on $4016.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "fc_rig.hpp"

namespace velbra::fctest::rig {
namespace {

namespace hw = contracts::hardware;

// A test board that also keeps every input event the machine hands it.
class RecordingCartridge final : public hw::Cartridge {
 public:
  explicit RecordingCartridge(const std::vector<std::uint8_t>& file) : inner_(parseInes(file)) {}
  hw::BusDevice& cpuSide() override { return inner_.cpuSide(); }
  hw::BusDevice& ppuSide() override { return inner_.ppuSide(); }
  hw::NametableMapping nametableMapping(std::uint16_t a) override {
    return inner_.nametableMapping(a);
  }
  void reset(bool hard) override { inner_.reset(hard); }
  void input(const hw::InputEvent* event) override {
    events.push_back(event != nullptr ? std::optional<hw::InputEvent>(*event) : std::nullopt);
  }
  bool wantsPpuAddresses() const override { return false; }
  void ppuAddressObserved(std::uint16_t) override {}
  void saveState(std::vector<std::uint8_t>& out) const override { inner_.saveState(out); }
  void loadState(hw::StateReader& in) override { inner_.loadState(in); }

  std::vector<std::optional<hw::InputEvent>> events;

 private:
  TestCartridge inner_;
};

// Scans the keyboard once the way Family BASIC does: $4016 = 5 selects row 0, column 0;
// 6 selects column 1; 4 returns to column 0 of the next row. Stores the 18 reads of $4017 at
// $0300.
std::vector<std::uint8_t> keyboardScanProgram() {
  Asm a(0xC000);
  a.poke(0x4016, 0x05).imm(LDX_IMM, 0);
  const std::uint16_t row = a.here();
  a.abs(LDA_ABS, 0x4017).abs(STA_ABSX, 0x0300).op(INX);
  a.poke(0x4016, 0x06).abs(LDA_ABS, 0x4017).abs(STA_ABSX, 0x0300).op(INX);
  a.poke(0x4016, 0x04).imm(CPX_IMM, 18).branch(BNE, row);
  return runOnce(a);
}

// What the scan above reads from a keyboard with these keys down, bits 1-4.
std::vector<std::uint8_t> expectedScan(std::initializer_list<const char*> keys) {
  logic::hardware::KeyboardFc keyboard;
  for (const char* key : keys) EXPECT_TRUE(keyboard.setKey(key, true)) << key;
  std::vector<std::uint8_t> out;
  keyboard.write(0x05);
  for (int row = 0; row < 9; ++row) {
    out.push_back(keyboard.readLines() & 0x1E);
    keyboard.write(0x06);
    out.push_back(keyboard.readLines() & 0x1E);
    keyboard.write(0x04);
  }
  return out;
}

std::vector<std::uint8_t> scanned(bootstrap::FcMachine& m) {
  std::vector<std::uint8_t> out = readSpace(m, "board.ram", 0x300, 18);
  for (auto& b : out) b &= 0x1E;
  return out;
}

hw::CartridgeHardware declaring(const char* type, const char* id = "kb") {
  hw::CartridgeHardware declaration;
  declaration.ports.push_back(portDevice(id, type));
  EXPECT_EQ(bootstrap::hardware::StandardHardwareCatalog().validate(false, declaration.ports[0]),
            "")
      << type;
  return declaration;
}

// The runtime's order: machine, declared devices, cartridge, power.
struct InputRig {
  explicit InputRig(const std::vector<std::uint8_t>& file, bool catalog = true,
                    const hw::CartridgeHardware* declaration = nullptr)
      : cart(file) {
    std::shared_ptr<const hw::HardwareCatalog> c;
    if (catalog) c = std::make_shared<bootstrap::hardware::StandardHardwareCatalog>();
    machine = std::make_unique<bootstrap::FcMachine>(nullptr, c, nullptr, nullptr, nullptr);
    if (declaration != nullptr) machine->createCartridgeDevices(*declaration);
    machine->cartridgeSlot().insert(&cart);
    machine->powerOn();
  }
  RecordingCartridge cart;
  std::unique_ptr<bootstrap::FcMachine> machine;
};

bool allZero(const logic::hardware::KeyboardFc::State& s) {
  return std::all_of(s.rows.begin(), s.rows.end(), [](std::uint8_t r) { return r == 0; });
}

TEST(FcInput, FamilyKeyboardTakesKeysAndTheCartridgeTheRest) {
  InputRig rig(plainProgram().file);
  bootstrap::FcMachine& m = *rig.machine;
  EXPECT_FALSE(m.capturesKeyboard());

  // No keyboard: keys, pads, mice and nothing at all go to the cartridge.
  const hw::InputEvent key = hw::KeyInput{"KeyA", true};
  const hw::InputEvent pad = hw::GamepadInput{1, true, {true, false, true}, {}, "Pad"};
  const hw::InputEvent mouse = hw::MouseInput{hw::MouseInput::kDown, 10, 20, 0, 0, 1, 0};
  for (const hw::InputEvent* e :
       {&key, &pad, &mouse, static_cast<const hw::InputEvent*>(nullptr)}) {
    m.sendInput(e);
  }
  ASSERT_EQ(rig.cart.events.size(), 4u);
  EXPECT_EQ(std::get<hw::KeyInput>(*rig.cart.events[0]).code, "KeyA");
  EXPECT_EQ(std::get<hw::GamepadInput>(*rig.cart.events[1]).buttons,
            (std::vector<bool>{true, false, true}));
  EXPECT_EQ(std::get<hw::GamepadInput>(*rig.cart.events[1]).id, "Pad");
  EXPECT_EQ(std::get<hw::MouseInput>(*rig.cart.events[2]).x, 10);
  EXPECT_FALSE(rig.cart.events[3].has_value());
  EXPECT_TRUE(allZero(m.familyKeyboard().state()));

  // With the keyboard: keys set its matrix and stop there; everything else still reaches the
  // cartridge.
  m.setFamilyKeyboard(true);
  EXPECT_TRUE(m.capturesKeyboard());
  EXPECT_FALSE(m.capturesMouse());
  rig.cart.events.clear();
  m.sendInput(&key);
  EXPECT_FALSE(allZero(m.familyKeyboard().state())) << "KeyA down is in the matrix";
  m.sendInput(&pad);
  m.sendInput(&mouse);
  ASSERT_EQ(rig.cart.events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<hw::GamepadInput>(*rig.cart.events[0]));
  EXPECT_TRUE(std::holds_alternative<hw::MouseInput>(*rig.cart.events[1]));
  // The release waits for the keyboard's next scan; this cartridge scans nothing, so it comes
  // after a while.
  const hw::InputEvent up = hw::KeyInput{"KeyA", false};
  m.sendInput(&up);
  for (int frame = 0; frame < 40 && !allZero(m.familyKeyboard().state()); ++frame) m.runFrame();
  EXPECT_TRUE(allZero(m.familyKeyboard().state()));

  // Attaching clears the state; detaching gives the keys back to the cartridge.
  m.sendInput(&key);
  m.setFamilyKeyboard(true);
  EXPECT_TRUE(allZero(m.familyKeyboard().state()));
  m.setFamilyKeyboard(false);
  EXPECT_FALSE(m.capturesKeyboard());
  rig.cart.events.clear();
  m.sendInput(&key);
  EXPECT_EQ(rig.cart.events.size(), 1u);
  EXPECT_TRUE(allZero(m.familyKeyboard().state()));
}

TEST(FcInput, FamilyKeyboardIsScannedThroughTheInputPort) {
  InputRig rig(keyboardScanProgram());
  bootstrap::FcMachine& m = *rig.machine;
  // Detached: nothing drives $4017 bits 1-4 (open bus holds $40 from the address).
  m.runMasterCycles(12 * 3000);
  EXPECT_EQ(scanned(m), std::vector<std::uint8_t>(18, 0));

  m.setFamilyKeyboard(true);
  m.powerOn();
  const hw::InputEvent keyA = hw::KeyInput{"KeyA", true};
  const hw::InputEvent enter = hw::KeyInput{"Enter", true};
  m.sendInput(&keyA);
  m.sendInput(&enter);
  // One change a scan: the program's one scan sees KeyA; Enter waits for the scan after it.
  m.runMasterCycles(12 * 3000);
  const std::vector<std::uint8_t> expected = expectedScan({"KeyA"});
  EXPECT_EQ(scanned(m), expected);
  m.runFrame();
  logic::hardware::KeyboardFc both;
  both.setKey("KeyA", true);
  both.setKey("Enter", true);
  EXPECT_EQ(m.familyKeyboard().state().rows, both.state().rows) << "Enter follows";
  EXPECT_NE(expected, std::vector<std::uint8_t>(18, 0x1E)) << "the keys must show in the scan";

  // Power-on forgets held keys.
  m.powerOn();
  m.runMasterCycles(12 * 3000);
  EXPECT_EQ(scanned(m), std::vector<std::uint8_t>(18, 0x1E));
}

TEST(FcInput, DeclaredKeyboardOwnsEveryKey) {
  const hw::CartridgeHardware declaration = declaring("keyboard-fc");
  InputRig rig(keyboardScanProgram(), true, &declaration);
  bootstrap::FcMachine& m = *rig.machine;
  m.setFamilyKeyboard(true);  // even with the Family BASIC keyboard attached
  EXPECT_TRUE(m.capturesKeyboard());
  EXPECT_FALSE(m.capturesMouse());
  ASSERT_NE(m.findDevice("kb"), nullptr);
  EXPECT_EQ(m.findDevice("k"), nullptr);
  EXPECT_EQ(m.findDevice("kb "), nullptr);
  EXPECT_EQ(m.findDevice(""), nullptr);

  for (const char* code : {"KeyA", "NoSuchKey", "F24"}) {
    const hw::InputEvent key = hw::KeyInput{code, true};
    m.sendInput(&key);
  }
  EXPECT_TRUE(rig.cart.events.empty()) << "no key reaches the cartridge, taken or not";
  EXPECT_TRUE(allZero(m.familyKeyboard().state()));

  // A mouse event no device takes goes on to the cartridge.
  const hw::InputEvent mouse = hw::MouseInput{hw::MouseInput::kMove, 1, 2, 3, 4, 0, 0};
  m.sendInput(&mouse);
  ASSERT_EQ(rig.cart.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<hw::MouseInput>(*rig.cart.events[0]));
}

TEST(FcInput, DeclaredKeyboardIsOnTheInputPort) {
  const hw::CartridgeHardware declaration = declaring("keyboard-fc");
  InputRig rig(keyboardScanProgram(), true, &declaration);
  bootstrap::FcMachine& m = *rig.machine;
  const hw::InputEvent key = hw::KeyInput{"KeyA", true};
  m.sendInput(&key);
  m.runMasterCycles(12 * 3000);
  EXPECT_EQ(scanned(m), expectedScan({"KeyA"})) << "the declared keyboard answers the scan";
  EXPECT_TRUE(allZero(m.familyKeyboard().state()));
}

TEST(FcInput, DeclaredSuborKeyboardCapturesKeys) {
  const hw::CartridgeHardware declaration = declaring("keyboard-subor", "subor");
  InputRig rig(plainProgram().file, true, &declaration);
  bootstrap::FcMachine& m = *rig.machine;
  EXPECT_TRUE(m.capturesKeyboard());
  EXPECT_NE(m.findDevice("subor"), nullptr);
  const hw::InputEvent key = hw::KeyInput{"KeyQ", true};
  m.sendInput(&key);
  EXPECT_TRUE(rig.cart.events.empty());
}

TEST(FcInput, DevicesWithoutACatalogAreRefused) {
  const hw::CartridgeHardware declaration = declaring("keyboard-fc");
  bootstrap::FcMachine m;
  EXPECT_TRUE(failsWith([&] { m.createCartridgeDevices(declaration); }, "hardware.deviceUnknown",
                        "这台主机没有设备目录，不能创建卡带声明的设备"));
  EXPECT_EQ(m.findDevice("kb"), nullptr);
  EXPECT_FALSE(m.capturesKeyboard());
  // Without devices no catalog is needed.
  m.createCartridgeDevices(hw::CartridgeHardware{});
  EXPECT_NEAR(m.framesPerSecond(), 60.098812, 1e-6);
}

// ---- Tape port ------------------------------------------------------------------------------

// Reads $4016 with the gate shut, open, and shut again into $0310-$0312.
std::vector<std::uint8_t> tapeProgram() {
  Asm a(0xC000);
  a.abs(LDA_ABS, 0x4016).abs(STA_ABS, 0x0310);
  a.poke(0x4016, 0x04).abs(LDA_ABS, 0x4016).abs(STA_ABS, 0x0311);
  a.poke(0x4016, 0x00).abs(LDA_ABS, 0x4016).abs(STA_ABS, 0x0312);
  return runOnce(a);
}

TEST(FcTapePort, Bit2GatesTheTapeLineOntoBit1) {
  struct Row {
    const char* name;
    std::optional<hw::ComparatorSettings> comparator;  // forced level while stopped
    std::uint8_t shut, open;
  };
  const Row rows[] = {
      {"default deck", std::nullopt, 0, 0},
      {"line high", hw::ComparatorSettings{-10, 0, 0, 0}, 0, 2},
      {"line high, inverted", hw::ComparatorSettings{-10, 0, 1, 0}, 0, 0},
      {"line low, inverted", hw::ComparatorSettings{0, 10, 1, 0}, 0, 2},
  };
  for (const Row& row : rows) {
    auto deck = std::make_shared<logic::hardware::TapeDeck>();
    Rig rig(withCartridge(tapeProgram()).tape(deck));
    bootstrap::FcMachine& m = rig.m();
    EXPECT_EQ(m.tapeLine(), static_cast<hw::TapeLine*>(deck.get()));
    EXPECT_EQ(m.tapeDeck(), static_cast<hw::TapeControl*>(deck.get()));
    EXPECT_TRUE(deck->isConnected()) << "power-on attaches the deck";
    if (row.comparator) deck->setComparator(*row.comparator);
    m.runMasterCycles(12 * 200);
    EXPECT_EQ(readByte(m, "board.ram", 0x310) & 2, 0) << row.name << ": gate shut at power-on";
    EXPECT_EQ(readByte(m, "board.ram", 0x311) & 2, row.open) << row.name << ": gate open";
    EXPECT_EQ(readByte(m, "board.ram", 0x312) & 2, row.shut) << row.name << ": gate shut again";
    m.powerOff();
    EXPECT_FALSE(deck->isConnected()) << "power-off detaches the deck";
  }
}

TEST(FcTapePort, GateLatchIsSaved) {
  Asm a(0xC000);
  a.poke(0x4016, 0x04);
  Rig rig(withCartridge(runOnce(a)));
  rig.m().runMasterCycles(12 * 50);
  const std::vector<std::uint8_t> state = rig.m().saveState();
  const std::size_t tape = findTag(state, "TAPE");
  ASSERT_NE(tape, std::string::npos);
  EXPECT_EQ(state[tape + 4], 1);
}

}  // namespace
}  // namespace velbra::fctest::rig
