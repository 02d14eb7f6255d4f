// Native circuits driving the plug-in's windows, mirroring and RAM window, and declared
// devices reached through their address routes and raising events for the script.

#include "chip_fixture.hpp"

namespace velbra::chiptest {
namespace {

class Mmc3Wiring : public ChipTest {
 protected:
  std::unique_ptr<MapperChip> mmc3(std::uint8_t mirroring = 1, std::string script = {}) {
    json manifest = json::parse(fctest::mmc3Manifest());
    if (!script.empty())
      edit(manifest, "/state", R"([{"name": "v", "bits": 8, "description": "d"}])");
    mp::CartridgeImage cart = image(65536, 8192);
    cart.mirroring = mirroring;
    return build(manifest, std::move(script), cart);
  }

  static std::uint64_t prgOffset(MapperChip& chip, std::uint16_t address) {
    return chip.describeAddress(false, address).offset;
  }
};

TEST_F(Mmc3Wiring, BankRegistersMoveTheWindows) {
  auto chip = mmc3();
  EXPECT_EQ(prgOffset(*chip, 0xC000), 6u * 8192) << "the fixed bank 62 of 8";
  EXPECT_EQ(prgOffset(*chip, 0xE000), 7u * 8192);
  chip->cpuSide().write(0x8000, 6);
  chip->cpuSide().write(0x8001, 3);
  EXPECT_EQ(prgOffset(*chip, 0x8000), 3u * 8192);
  EXPECT_EQ(cpu(*chip, 0x8001), 0x31);
  chip->cpuSide().write(0x8000, 0x46);  // program banks swapped
  EXPECT_EQ(prgOffset(*chip, 0x8000), 6u * 8192);
  EXPECT_EQ(prgOffset(*chip, 0xC000), 3u * 8192);
  chip->cpuSide().write(0x8000, 2);
  chip->cpuSide().write(0x8001, 5);
  EXPECT_EQ(chip->describeAddress(true, 0x1000).offset, 5u * 1024);
}

TEST_F(Mmc3Wiring, TheCircuitsMirroringReplacesTheHeadersButNotFourScreens) {
  auto chip = mmc3(1);
  EXPECT_EQ(chip->nametableMode(), MapperChip::kVertical);
  chip->cpuSide().write(0xA000, 1);
  EXPECT_EQ(chip->nametableMode(), MapperChip::kHorizontal);
  chip->cpuSide().write(0xA000, 0);
  EXPECT_EQ(chip->nametableMode(), MapperChip::kVertical);

  auto four = mmc3(2);
  four->cpuSide().write(0xA000, 1);
  EXPECT_EQ(four->nametableMode(), MapperChip::kFour);
}

TEST_F(Mmc3Wiring, RamProtectSwitchesTheRamWindow) {
  auto chip = mmc3();
  chip->cpuSide().write(0x6000, 0x11);
  EXPECT_EQ(cpu(*chip, 0x6000), 0x11);
  chip->cpuSide().write(0xA001, 0x00);  // disabled
  EXPECT_EQ(chip->cpuSide().read(0x6000), hw::kUndriven);
  chip->cpuSide().write(0x6000, 0x22);
  chip->cpuSide().write(0xA001, 0xC0);  // enabled, write-protected
  EXPECT_EQ(cpu(*chip, 0x6000), 0x11);
  chip->cpuSide().write(0x6000, 0x33);
  EXPECT_EQ(cpu(*chip, 0x6000), 0x11);
  chip->cpuSide().write(0xA001, 0x80);
  chip->cpuSide().write(0x6000, 0x44);
  EXPECT_EQ(cpu(*chip, 0x6000), 0x44);
}

TEST_F(Mmc3Wiring, OnCircuitFollowsRegisterWritesButNotTheScriptsOwn) {
  auto chip = mmc3(1, R"(export default {
    onCircuit(ctx, id) {
      ctx.state.v = ctx.state.v + 1;
      if (ctx.state.v === 1) ctx.circuit(id).write(0x8001, 4);
    },
  };)");
  chip->cpuSide().write(0x8000, 7);
  EXPECT_EQ(chip->stateValue("v"), 1u) << "the script's circuit write raises no onCircuit";
  EXPECT_EQ(prgOffset(*chip, 0xA000), 4u * 8192) << "and its wiring is applied";
  EXPECT_EQ(chip->circuitGet(0, "ramProtect"), 0x80);
}

TEST_F(Mmc3Wiring, TheCircuitsIrqGoesThroughTheMixer) {
  auto chip = mmc3();
  chip->cpuSide().write(0xC000, 0);  // latch 0: every clock reaches 0
  chip->cpuSide().write(0xC001, 0);
  chip->cpuSide().write(0xE001, 0);
  for (int i = 0; i < 8; ++i) chip->ppuAddressObserved(0x0000);
  chip->ppuAddressObserved(0x1000);
  EXPECT_TRUE(irq.level);
  chip->assertIrq();
  chip->cpuSide().write(0xE000, 0);
  EXPECT_TRUE(irq.level) << "the script's source still holds the line";
  chip->releaseIrq();
  EXPECT_FALSE(irq.level);
}

// A picture unit running behind the CPU catches up before a write only when the chip says
// the write may reach it: the circuit's word for its registers, nothing for RAM the PPU
// cannot show, the picture whenever a script or a PPU-side register could see anything.
TEST_F(Mmc3Wiring, WriteReachFollowsWhatTheWriteReaches) {
  using hw::WriteReach;
  struct Write {
    std::uint16_t address;
    std::uint8_t value;
    WriteReach reach;
  };
  const Write writes[] = {
      {0x6000, 0x11, WriteReach::kNothing}, {0xC000, 0x10, WriteReach::kCounter},
      {0xE001, 0x00, WriteReach::kCounter}, {0x8000, 0x06, WriteReach::kNothing},
      {0x8001, 0x03, WriteReach::kProgram}, {0x8001, 0x03, WriteReach::kNothing},
      {0x8000, 0x02, WriteReach::kNothing}, {0x8001, 0x05, WriteReach::kPicture},
      {0x8000, 0x82, WriteReach::kPicture}, {0xA000, 0x01, WriteReach::kPicture},
      {0xA001, 0x00, WriteReach::kProgram},
  };
  auto chip = mmc3(0);
  for (const Write& w : writes) {
    SCOPED_TRACE(testing::Message() << "$" << std::hex << w.address << " = $" << int{w.value});
    EXPECT_EQ(chip->cpuWriteReach(w.address, w.value), w.reach);
    chip->cpuSide().write(w.address, w.value);
  }

  auto withHook = mmc3(1, "export default { onCircuit(ctx, id) {} };");
  EXPECT_EQ(withHook->cpuWriteReach(0xE001, 0), WriteReach::kPicture) << "the script hears it";
  EXPECT_EQ(withHook->cpuWriteReach(0x6000, 0), WriteReach::kNothing);

  json shown = json::parse(fctest::mmc3Manifest());
  edit(shown, "/windows/4/storage", R"(["chr", "wram"])");
  auto ramOnPpu = build(shown, {}, image(65536, 8192));
  EXPECT_EQ(ramOnPpu->cpuWriteReach(0x6000, 0), WriteReach::kPicture) << "a PPU window may show it";
  EXPECT_EQ(ramOnPpu->cpuWriteReach(0xE001, 0), WriteReach::kCounter);

  json answering = json::parse(fctest::mmc3Manifest());
  answering["registers"].push_back(
      json::parse(R"({"bus": "ppu", "range": "$1FFF", "read": {"value": 1}})"));
  auto ppuRegister = build(answering, {}, image(65536, 8192));
  EXPECT_EQ(ppuRegister->cpuWriteReach(0x6000, 0), WriteReach::kPicture);
  EXPECT_EQ(ppuRegister->cpuWriteReach(0xE001, 0), WriteReach::kPicture);
}

class Devices : public ChipTest {
 protected:
  Devices() {
    host.devices["spk"] = &device;
    hw::DeviceDeclaration declaration;
    declaration.id = "spk";
    declaration.device = "speech-lpc";
    declaration.routes = {{"status", "data", 0x4800, 0xFFF0}};
    declaration.rangeStart = 0x4800;
    declaration.rangeEnd = 0x480F;
    hardware.bus.push_back(declaration);
  }

  FakeDevice device;
  hw::CartridgeHardware hardware;
};

TEST_F(Devices, RoutedAddressesReachTheDeviceRegisters) {
  auto chip = build(baseManifest(), {}, image(), &hardware);
  EXPECT_EQ(chip->cpuSide().read(0x4803), hw::driven(0x5A));
  EXPECT_EQ(chip->cpuSide().peek(0x480F), hw::driven(0x5A));
  chip->cpuSide().write(0x4805, 7);
  EXPECT_EQ(device.calls, (std::vector<std::string>{"read status", "peek status", "write data 7"}));
  EXPECT_EQ(chip->describeAddress(false, 0x4800).kind, hw::CartridgeAddress::kRegister);
  std::vector<std::uint8_t> out;
  EXPECT_THROW(chip->saveState(out), shared::CoreError);
  EXPECT_TRUE(out.empty());
}

TEST_F(Devices, DeviceEventsReachOnDeviceAndTheHandlerLeavesWithTheChip) {
  json manifest = baseManifest();
  edit(manifest, "/state", R"([{"name": "v", "bits": 8, "description": "d"}])");
  auto chip = build(manifest, R"(export default {
    onDevice(ctx, id, event) { if (id === "spk" && event === "ready") ctx.state.v = ctx.state.v + 1; },
  };)",
                    image(), &hardware);
  ASSERT_TRUE(device.handler);
  device.handler("ready");
  EXPECT_EQ(chip->stateValue("v"), 1u);
  EXPECT_EQ(chip->deviceGet(0, "count"), 7u);
  chip.reset();
  EXPECT_FALSE(device.handler);
}

}  // namespace
}  // namespace velbra::chiptest

namespace velbra::chiptest {
namespace {

// CHR bytes that name their 256-byte page, so a remapped fetch is seen by its value.
mp::CartridgeImage pagedChr() {
  mp::CartridgeImage cart = image();
  for (std::size_t i = 0; i < cart.chr.size(); ++i) cart.chr[i] = static_cast<std::uint8_t>(i >> 8);
  return cart;
}

// The PPU's fetches for one background tile: nametable entry, attribute, the pattern byte.
void tileFetch(MapperChip& chip, std::uint16_t nametable) {
  chip.ppuAddressObserved(nametable);
  chip.ppuAddressObserved(static_cast<std::uint16_t>((nametable & 0x2C00) | 0x3C0));
  chip.ppuAddressObserved(0x0010);
}

TEST_F(ChipTest, ARemappingCircuitMovesBackgroundPatternFetches) {
  json manifest = baseManifest();
  edit(manifest, "/circuits", R"([{"id": "np", "type": "nametable-pattern"}])");
  edit(manifest, "/registers", R"([{"bus": "cpu", "range": "$5000", "write": {"circuit": "np"}}])");
  auto chip = build(manifest, {}, pagedChr());
  chip->cpuSide().write(0x5000, 0x02);  // nametable 1 draws from pattern table 1
  tileFetch(*chip, 0x2000);
  EXPECT_EQ(chip->ppuSide().read(0x0010), hw::driven(0x00));
  tileFetch(*chip, 0x2400);
  EXPECT_EQ(chip->ppuSide().read(0x0010), hw::driven(0x10)) << "fetched from $1010";
  EXPECT_EQ(chip->ppuSide().peek(0x0010), hw::driven(0x10));
}

TEST_F(ChipTest, ASupplyingCircuitReadsItsPatternRamThroughTheChip) {
  json manifest = baseManifest();
  edit(manifest, "/storage/-", R"({"id": "bits", "kind": "ram", "size": 32768})");
  edit(manifest, "/circuits",
       R"([{"id": "nq", "type": "nametable-quarter", "wire": {"patternRam": "bits"}}])");
  edit(manifest, "/registers", R"([{"bus": "cpu", "range": "$5000", "write": {"circuit": "nq"}}])");
  auto chip = build(manifest, {}, pagedChr());
  chip->writeStorage(3, 0x1010, 0xB7);
  tileFetch(*chip, 0x2100);  // band 1
  EXPECT_EQ(chip->ppuSide().read(0x0010), hw::driven(0x00)) << "bitmap mode still off";
  chip->cpuSide().write(0x5000, 1);
  tileFetch(*chip, 0x2100);
  EXPECT_EQ(chip->ppuSide().read(0x0010), hw::driven(0xB7));
}

}  // namespace
}  // namespace velbra::chiptest
