// The chip on the buses: windows and registers sharing addresses, bus conflicts, declarative
// register actions, look-up tables, nametable wiring and the debugger's address description.

#include "chip_fixture.hpp"

namespace velbra::chiptest {
namespace {

// $8000-$9FFF: a ROM window with a write-only bank register over it; $5000 reads a value and
// releases the IRQ; $5001 reads a state; $5002 is open.
json registerManifest() {
  json manifest = baseManifest();
  edit(manifest, "/state", R"([{"name": "latch", "bits": 4, "description": "d"}])");
  edit(manifest, "/registers", R"([
    {"bus": "cpu", "range": "$8000-$9FFF", "write": {"bank": [{"window": "prg", "shift": 0, "mask": 3}]}},
    {"bus": "cpu", "range": "$5000", "read": {"value": 171, "releaseIrq": true}},
    {"bus": "cpu", "range": "$5001", "read": {"state": "latch"}, "write": {"state": "latch"}},
    {"bus": "cpu", "range": "$5002", "read": {"open": true}}
  ])");
  return manifest;
}

TEST_F(ChipTest, AWriteOnlyRegisterOverAWindowReadsTheWindowAndTakesTheWrite) {
  auto chip = build(registerManifest());
  EXPECT_EQ(cpu(*chip, 0x8001), 0x01);
  chip->cpuSide().write(0x8000, 2);
  EXPECT_EQ(cpu(*chip, 0x8001), 0x21) << "bank 2 of the tagged PRG";
  EXPECT_EQ(chip->describeAddress(false, 0x8001).kind, hw::CartridgeAddress::kStorage);
}

TEST_F(ChipTest, DeclaredReadsGiveTheirValueStateOrNothing) {
  auto chip = build(registerManifest());
  chip->cpuSide().write(0x5001, 0x1F);
  EXPECT_EQ(chip->stateValue("latch"), 0xFu);
  EXPECT_EQ(cpu(*chip, 0x5001), 0x0F);
  EXPECT_EQ(cpu(*chip, 0x5000), 171);
  EXPECT_EQ(chip->cpuSide().read(0x5002), hw::kUndriven);
  EXPECT_EQ(chip->cpuSide().read(0x4020), hw::kUndriven) << "nothing declared there";
}

TEST_F(ChipTest, AReleasingReadReleasesTheScriptsIrqButAPeekDoesNot) {
  auto chip = build(registerManifest());
  chip->assertIrq();
  EXPECT_TRUE(irq.level);
  EXPECT_EQ(chip->cpuSide().peek(0x5000), hw::driven(171));
  EXPECT_TRUE(irq.level);
  chip->cpuSide().read(0x5000);
  EXPECT_FALSE(irq.level);
}

struct ConflictCase {
  const char* name;
  bool busConflict;
  bool ppuSide;
  std::uint8_t written;
  std::uint8_t stored;
};

class BusConflict : public ChipTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(BusConflict, AndsTheValueWithTheRomByteOnTheCpuSideOnly) {
  const ConflictCase& c = GetParam();
  json manifest = baseManifest();
  edit(manifest, "/busConflict", c.busConflict ? "true" : "false");
  edit(manifest, "/state", R"([{"name": "v", "bits": 8, "description": "d"}])");
  // The ROM byte at $8003 and at PPU $0003 is 0x03.
  edit(manifest, "/registers", R"([
    {"bus": "cpu", "range": "$8000-$9FFF", "write": {"state": "v"}},
    {"bus": "ppu", "range": "$0000-$1FFF", "write": {"state": "v"}}])");
  auto chip = build(manifest);
  if (c.ppuSide) {
    chip->ppuSide().write(0x0003, c.written);
  } else {
    chip->cpuSide().write(0x8003, c.written);
  }
  EXPECT_EQ(chip->stateValue("v"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Sides, BusConflict,
                         ::testing::Values(ConflictCase{"cpuConflict", true, false, 0xFE, 0x02},
                                           ConflictCase{"cpuNoConflict", false, false, 0xFE, 0xFE},
                                           ConflictCase{"ppuNeverConflicts", true, true, 0xFE,
                                                        0xFE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipTest, WritesThroughReadOnlyOrRomWindowsChangeNothing) {
  json manifest = baseManifest();
  edit(manifest, "/windows/1/access", "\"r\"");
  auto chip = build(manifest);
  chip->cpuSide().write(0x6000, 0x44);
  EXPECT_EQ(cpu(*chip, 0x6000), 0x00);
  chip->cpuSide().write(0x8005, 0x44);
  EXPECT_EQ(cpu(*chip, 0x8005), 0x05);
  chip->setAccess(1, true);
  chip->cpuSide().write(0x6000, 0x44);
  EXPECT_EQ(cpu(*chip, 0x6000), 0x44);
  // The PRG window may select the RAM; then it takes writes when made writable.
  chip->select(0, 2, 0);
  chip->setAccess(0, true);
  chip->cpuSide().write(0x8001, 0x66);
  EXPECT_EQ(chip->storage("wram")->read(1), 0x66);
}

TEST_F(ChipTest, AnUnmappedWindowIsUndrivenAndDescribedAsNotMapped) {
  auto chip = build(baseManifest());
  chip->unmap(0);
  EXPECT_EQ(chip->cpuSide().read(0x8000), hw::kUndriven);
  const hw::CartridgeAddress at = chip->describeAddress(false, 0x8000);
  EXPECT_EQ(at.kind, hw::CartridgeAddress::kNone);
  EXPECT_FALSE(at.mapped);
  chip->setBank(0, 1);
  EXPECT_EQ(cpu(*chip, 0x8000), 0x10);
}

TEST_F(ChipTest, DescribeAddressKinds) {
  json manifest = registerManifest();
  edit(manifest, "/nametable", "\"four\"");
  auto chip = build(manifest);
  struct Case {
    bool ppu;
    std::uint16_t address;
    std::uint32_t kind;
    const char* storage;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {false, 0x8004, hw::CartridgeAddress::kStorage, "prg", 4},
      {false, 0x6010, hw::CartridgeAddress::kStorage, "wram", 0x10},
      {true, 0x1234, hw::CartridgeAddress::kStorage, "chr", 0x1234},
      {false, 0x5000, hw::CartridgeAddress::kRegister, "", 0},
      {true, 0x2C05, hw::CartridgeAddress::kFourScreen, "", 0xC05},
      {false, 0x4100, hw::CartridgeAddress::kNone, "", 0},
  };
  for (const Case& c : cases) {
    const hw::CartridgeAddress at = chip->describeAddress(c.ppu, c.address);
    EXPECT_EQ(at.kind, c.kind) << std::hex << c.address;
    EXPECT_EQ(at.storageId, c.storage) << std::hex << c.address;
    EXPECT_EQ(at.offset, c.offset) << std::hex << c.address;
    EXPECT_TRUE(at.mapped);
  }
  chip->setMirroring("vertical");
  EXPECT_EQ(chip->describeAddress(true, 0x2C05).kind, hw::CartridgeAddress::kNone);
}

class CountingListener : public hw::CartridgeViewListener {
 public:
  void viewChanged() override { ++changes; }
  int changes = 0;
};

// Every page the direct view shows reads exactly what the side would give.
void expectViewMatchesSides(MapperChip& chip) {
  const hw::CartridgeView& view = *chip.view();
  for (std::size_t page = 0; page < view.cpu.size(); ++page) {
    if (view.cpu[page] == nullptr) continue;
    for (std::size_t k = 0; k < 256; ++k) {
      const auto address = static_cast<std::uint16_t>(page << 8 | k);
      ASSERT_EQ(hw::driven(view.cpu[page][k]), chip.cpuSide().peek(address)) << std::hex << address;
    }
  }
  for (std::size_t page = 0; page < view.pattern.size(); ++page) {
    if (view.pattern[page] == nullptr) continue;
    for (std::size_t k = 0; k < 256; ++k) {
      const auto address = static_cast<std::uint16_t>(page << 8 | k);
      ASSERT_EQ(hw::driven(view.pattern[page][k]), chip.ppuSide().peek(address))
          << std::hex << address;
    }
  }
  for (int quarter = 0; quarter < 4; ++quarter) {
    const hw::NametableMapping mapping =
        chip.nametableMapping(static_cast<std::uint16_t>(0x2000 + quarter * 0x400));
    EXPECT_EQ(view.nametable[quarter], mapping.useBoardRam ? mapping.page : -1) << quarter;
  }
}

TEST_F(ChipTest, TheDirectViewFollowsBanksAndWiring) {
  auto chip = build(registerManifest());
  CountingListener listener;
  chip->setViewListener(&listener);
  const hw::CartridgeView& view = *chip->view();
  EXPECT_NE(view.cpu[0x80], nullptr) << "a write-only register leaves the window's reads plain";
  EXPECT_NE(view.cpu[0x60], nullptr);
  EXPECT_EQ(view.cpu[0x50], nullptr) << "declared reads stay with the side";
  EXPECT_EQ(view.cpu[0xA0], nullptr) << "no window there";
  EXPECT_NE(view.pattern[0x1F], nullptr);
  expectViewMatchesSides(*chip);

  chip->cpuSide().write(0x8000, 2);
  EXPECT_GT(listener.changes, 0);
  EXPECT_EQ(view.cpu[0x80][1], 0x21);
  expectViewMatchesSides(*chip);
  for (const char* mode : {"vertical", "single1", "four", "horizontal"}) {
    chip->setMirroring(mode);
    expectViewMatchesSides(*chip);
  }
  // Offsets off the page grid, and one whose first page straddles the storage's end and whose
  // next ones wrap to its start: each page shown is the bytes the side reads there.
  for (const std::int64_t offset : {0x1234, 0x7F80}) {
    chip->setOffset(0, offset);
    expectViewMatchesSides(*chip);
  }
  EXPECT_EQ(view.cpu[0x80], nullptr) << "a page across the storage's end is not one run";
  EXPECT_NE(view.cpu[0x81], nullptr);
  chip->unmap(0);
  EXPECT_EQ(view.cpu[0x80], nullptr) << "an unmapped window shows nothing";
  chip->reset(true);
  expectViewMatchesSides(*chip);
  chip->setViewListener(nullptr);
}

// A picture unit running behind the CPU leaves a script's write to the chip, which has it
// caught up (viewMayChange) once, before the first change the PPU can see, and never for a
// write that changes only state, CPU banks or banks to what they are.
class OrderListener : public hw::CartridgeViewListener {
 public:
  void viewChanged() override { heard += 'C'; }
  void viewMayChange() override { heard += 'M'; }
  std::string heard;
};

TEST_F(ChipTest, AScriptWriteCatchesThePictureUpOnlyBeforeWhatItSees) {
  json manifest = baseManifest();
  edit(manifest, "/state", R"([{"name": "v", "bits": 8, "description": "d"}])");
  edit(manifest, "/registers", R"([{"bus": "cpu", "range": "$8000-$FFFF", "write": true}])");
  const std::string script = R"(export default {
    write(ctx, bus, address, value) {
      switch (address >> 12) {
        case 8: ctx.state.v = value; break;
        case 9: ctx.window("prg").setBank(value); break;
        case 10: ctx.window("chr").setBank(value); break;
        case 11: ctx.nametable.set(value ? "single1" : "single0"); break;
        default: ctx.window("chr").setBank(value); ctx.nametable.set("single0"); break;
      }
    },
  };)";
  auto chip = build(manifest, script, image(32768, 16384));
  EXPECT_EQ(chip->cpuWriteReach(0xA000, 1), hw::WriteReach::kPicture) << "no one to tell yet";
  OrderListener listener;
  chip->setViewListener(&listener);
  const struct {
    std::uint16_t address;
    std::uint8_t value;
    const char* heard;
  } writes[] = {
      {0x8000, 5, ""},     // state only
      {0x9000, 1, "C"},    // a CPU bank
      {0x9000, 1, ""},     // the same bank
      {0xA000, 1, "MC"},   // a pattern bank
      {0xA000, 1, ""},     // the same pattern bank
      {0xB000, 1, "MC"},   // the nametables rewired
      {0xB000, 1, ""},     // as they are
      {0xC000, 0, "MCC"},  // two changes, one catch-up
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(testing::Message() << "$" << std::hex << w.address << " = " << int{w.value});
    EXPECT_EQ(chip->cpuWriteReach(w.address, w.value), hw::WriteReach::kProgram);
    listener.heard.clear();
    chip->cpuSide().write(w.address, w.value);
    EXPECT_EQ(listener.heard, w.heard);
  }
  EXPECT_EQ(chip->stateValue("v"), 5u);
  expectViewMatchesSides(*chip);
  chip->setViewListener(nullptr);

  // A script that hears the PPU's addresses may change what it sees from state: the picture
  // is caught up before each of its writes, as before.
  auto hearing =
      build(manifest, "export default { write() {}, onA12(ctx) {} };", image(32768, 16384));
  hearing->setViewListener(&listener);
  EXPECT_EQ(hearing->cpuWriteReach(0x8000, 0), hw::WriteReach::kPicture);
  listener.heard.clear();
  hearing->cpuSide().write(0x8000, 0);
  EXPECT_EQ(listener.heard, "");
  hearing->setViewListener(nullptr);
}

TEST_F(ChipTest, NametableMappingPerMode) {
  json manifest = baseManifest();
  edit(manifest, "/nametable", "\"custom\"");
  edit(manifest, "/storage/-", R"({"id": "ntram", "kind": "ram", "size": 2048})");
  auto chip = build(manifest);
  struct Case {
    const char* mode;
    std::uint16_t address;
    hw::NametableMapping mapping;
  };
  const Case cases[] = {
      {"horizontal", 0x2000, {true, 0}}, {"horizontal", 0x2400, {true, 0}},
      {"horizontal", 0x2800, {true, 1}}, {"horizontal", 0x2C00, {true, 1}},
      {"vertical", 0x2400, {true, 1}},   {"vertical", 0x2800, {true, 0}},
      {"vertical", 0x2C00, {true, 1}},   {"single0", 0x2C00, {true, 0}},
      {"single1", 0x2000, {true, 1}},    {"four", 0x2400, {false, 0}},
  };
  for (const Case& c : cases) {
    chip->setMirroring(c.mode);
    EXPECT_EQ(chip->nametableMapping(c.address), c.mapping)
        << c.mode << " " << std::hex << c.address;
  }
  // Custom: a quarter never mapped is board page 0; ciram pages and a storage per quarter.
  chip->mapNametable(1, "ciram1", 0);
  chip->mapNametable(2, "ntram", 1);
  EXPECT_EQ(chip->nametableMode(), MapperChip::kCustom);
  EXPECT_EQ(chip->nametableMapping(0x2000), (hw::NametableMapping{true, 0}));
  EXPECT_EQ(chip->nametableMapping(0x2400), (hw::NametableMapping{true, 1}));
  EXPECT_EQ(chip->nametableMapping(0x2800), (hw::NametableMapping{false, 0}));
  chip->ppuSide().write(0x2805, 0x31);
  EXPECT_EQ(chip->storage("ntram")->read(0x405), 0x31);
  EXPECT_EQ(chip->ppuSide().read(0x2805), hw::driven(0x31));
  EXPECT_EQ(chip->ppuSide().read(0x2405), hw::kUndriven) << "board RAM answers there";
  const hw::CartridgeAddress at = chip->describeAddress(true, 0x2805);
  EXPECT_EQ(at.storageId, "ntram");
  EXPECT_EQ(at.offset, 0x405u);
}

TEST_F(ChipTest, FourScreenRamIsTheCartridgesAndSurvivesAPowerOn) {
  mp::CartridgeImage cart = image();
  cart.mirroring = 2;
  auto chip = build(baseManifest(), {}, cart);
  EXPECT_EQ(chip->nametableMode(), MapperChip::kFour);
  chip->ppuSide().write(0x2C10, 0x5E);
  EXPECT_EQ(chip->ppuSide().read(0x3C10), hw::driven(0x5E)) << "$3000-$3EFF mirrors $2000";
  chip->reset(true);
  EXPECT_EQ(chip->ppuSide().read(0x2C10), hw::driven(0x5E));
}

}  // namespace
}  // namespace velbra::chiptest

namespace velbra::chiptest {
namespace {

TEST_F(ChipTest, AnyResetRestoresTheManifestsBusConflictSetting) {
  json manifest = baseManifest();
  edit(manifest, "/busConflict", "true");
  edit(manifest, "/state", R"([{"name": "v", "bits": 8, "description": "d"}])");
  edit(manifest, "/registers",
       R"([{"bus": "cpu", "range": "$8000-$9FFF", "write": {"state": "v"}}])");
  auto chip = build(manifest);
  chip->setBusConflict(false);
  chip->cpuSide().write(0x8003, 0xFE);
  EXPECT_EQ(chip->stateValue("v"), 0xFEu);
  chip->reset(false);
  chip->cpuSide().write(0x8003, 0xFE);
  EXPECT_EQ(chip->stateValue("v"), 0x02u);
}

}  // namespace
}  // namespace velbra::chiptest
