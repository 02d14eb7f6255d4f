// Building the chip from a manifest: storages, the initial binding of windows, the RAM sizes a
// header gives, resets, the debugger's operations and the construction failures.

#include "chip_fixture.hpp"

namespace velbra::chiptest {
namespace {

struct InitialCase {
  const char* initial;
  std::uint32_t windowSize;
  std::size_t storageSize;
  std::uint64_t offset;  // of the window's first byte in its storage
};

class InitialBinding : public ChipTest, public ::testing::WithParamInterface<InitialCase> {};

TEST_P(InitialBinding, SelectsTheBankTheManifestNames) {
  const InitialCase& c = GetParam();
  json manifest = baseManifest();
  edit(manifest, "/windows/0/initial", c.initial);
  if (c.windowSize != 8192) {
    edit(manifest, "/windows/0/range", "\"$8000-$FFFF\"");
    edit(manifest, "/windows/0/size", std::to_string(c.windowSize));
  }
  auto chip = build(manifest, {}, image(c.storageSize));
  const hw::CartridgeAddress at = chip->describeAddress(false, 0x8000);
  EXPECT_EQ(at.kind, hw::CartridgeAddress::kStorage);
  EXPECT_EQ(at.storageId, "prg");
  EXPECT_EQ(at.offset, c.offset);
  // A power-on reset gives the same binding back after a switch.
  chip->setBank(0, 2);
  chip->reset(true);
  EXPECT_EQ(chip->describeAddress(false, 0x8000).offset, c.offset);
}

INSTANTIATE_TEST_SUITE_P(Windows, InitialBinding,
                         ::testing::Values(InitialCase{"-1", 8192, 32768, 24576},
                                           InitialCase{"-2", 8192, 32768, 16384},
                                           InitialCase{"5", 8192, 32768, 8192},
                                           InitialCase{"\"first\"", 8192, 32768, 0},
                                           InitialCase{"\"last\"", 8192, 32768, 24576},
                                           InitialCase{"\"last\"", 32768, 16384, 0}));

TEST_F(ChipTest, SixteenKibibytesInAThirtyTwoKibibyteWindowShowTwice) {
  json manifest = baseManifest();
  edit(manifest, "/windows/0/range", "\"$8000-$FFFF\"");
  edit(manifest, "/windows/0/size", "32768");
  auto chip = build(manifest, {}, image(16384));
  for (std::uint16_t a : {0x8000, 0x8123, 0x9FFF, 0xA000, 0xBFFF}) {
    EXPECT_EQ(cpu(*chip, a), cpu(*chip, static_cast<std::uint16_t>(a + 0x4000))) << std::hex << a;
  }
  EXPECT_EQ(chip->describeAddress(false, 0xC001).offset, 1u);
}

TEST_F(ChipTest, ChrFromAFileWithoutChrIsItsFallbackRamOrAnEmptyRom) {
  auto withFallback = build(baseManifest(), {}, image(32768, 0));
  const auto storages = withFallback->storages();
  ASSERT_EQ(storages.size(), 3u);
  EXPECT_EQ(storages[1].kind, 1);
  EXPECT_EQ(storages[1].size, 8192u);
  withFallback->ppuSide().write(0x0123, 0x42);
  EXPECT_EQ(withFallback->ppuSide().read(0x0123), hw::driven(0x42));

  json manifest = baseManifest();
  edit(manifest, "/storage/1/fallback", "-");
  edit(manifest, "/windows/2/access", "\"r\"");
  auto without = build(manifest, {}, image(32768, 0));
  EXPECT_EQ(without->storages()[1].kind, 0);
  EXPECT_EQ(without->storages()[1].size, 0u);
  EXPECT_EQ(without->ppuSide().read(0x0123), hw::kUndriven);
  EXPECT_FALSE(without->describeAddress(true, 0x0123).mapped);
}

struct RamCase {
  const char* name;
  bool battery;
  bool nes20;
  std::uint8_t nvramShift;  // NES 2.0 PRG-NVRAM
  std::uint64_t size;
  bool hasBattery;
};

class HeaderRam : public ChipTest, public ::testing::WithParamInterface<RamCase> {};

TEST_P(HeaderRam, PrgAnyTakesItsSizeAndBatteryFromTheHeader) {
  const RamCase& c = GetParam();
  json manifest = baseManifest();
  edit(manifest, "/storage/2/size", R"({"header": "prgAny", "default": 8192})");
  mp::CartridgeImage cart = image();
  cart.battery = c.battery;
  if (c.nes20) {
    cart.nes20 = true;
    cart.prgRamSize = 0;
    cart.prgNvramSize = mp::nes20RamSize(c.nvramShift);
  }
  auto chip = build(manifest, {}, cart);
  EXPECT_EQ(chip->storages()[2].size, c.size);
  EXPECT_EQ(chip->storages()[2].battery, c.hasBattery);
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderRam,
                         ::testing::Values(RamCase{"inesBattery", true, false, 0, 8192, true},
                                           RamCase{"inesPlain", false, false, 0, 8192, false},
                                           RamCase{"nes20Nvram", false, true, 7, 8192, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipTest, ResetsKeepWhatTheyShouldAndRestoreTheRest) {
  json manifest = baseManifest();
  edit(
      manifest, "/state",
      R"([{"name": "plain", "bits": 8, "description": "d"}, {"name": "mode", "bits": 4, "description": "d", "initial": 3}])");
  edit(manifest, "/storage/-", R"({"id": "save", "kind": "ram", "size": 1024, "battery": true})");
  edit(manifest, "/busConflict", "true");
  auto chip = build(manifest);
  chip->reset(true);
  EXPECT_EQ(chip->stateValue("mode"), 3u);
  chip->setBank(0, 3);
  chip->setState(0, 9);
  chip->setState(1, 1);
  chip->setMirroring("single1");
  chip->setBusConflict(false);
  chip->cpuSide().write(0x6000, 0x77);
  chip->storage("save")->write(5, 0x55);

  chip->reset(false);
  EXPECT_EQ(chip->describeAddress(false, 0x8000).offset, 3u * 8192);
  EXPECT_EQ(chip->stateValue("plain"), 9u);
  EXPECT_EQ(chip->stateValue("mode"), 3u) << "initial states are set on a soft reset too";
  EXPECT_EQ(chip->nametableMode(), MapperChip::kSingle1);
  EXPECT_EQ(cpu(*chip, 0x6000), 0x77);

  chip->reset(true);
  EXPECT_EQ(chip->describeAddress(false, 0x8000).offset, 0u);
  EXPECT_EQ(chip->stateValue("plain"), 0u);
  EXPECT_EQ(chip->nametableMode(), MapperChip::kHorizontal);
  EXPECT_EQ(cpu(*chip, 0x6000), 0x00) << "RAM without battery is zeroed at power-on";
  EXPECT_EQ(chip->storage("save")->read(5), 0x55) << "battery RAM survives";
}

TEST_F(ChipTest, PokeStorageWritesRamOnly) {
  auto chip = build(baseManifest());
  EXPECT_FALSE(chip->pokeStorage("prg", 0, 0x99));
  EXPECT_EQ(chip->storage("prg")->read(0), 0x00);
  EXPECT_TRUE(chip->pokeStorage("wram", 8191, 0x99));
  EXPECT_EQ(cpu(*chip, 0x7FFF), 0x99);
  EXPECT_FALSE(chip->pokeStorage("wram", 8192, 0x99));
  EXPECT_FALSE(chip->pokeStorage("nothing", 0, 0x99));
  EXPECT_EQ(chip->storage("nothing"), nullptr);
  EXPECT_THROW(chip->storage("wram")->read(8192), shared::CoreError);
}

TEST_F(ChipTest, StateItemsAndValuesByName) {
  json manifest = baseManifest();
  edit(
      manifest, "/state",
      R"([{"name": "bank", "bits": 4, "description": "d"}, {"name": "wide", "bits": 32, "description": "d"}])");
  auto chip = build(manifest);
  EXPECT_EQ(chip->stateItems(), (std::vector<std::string>{"bank", "wide"}));
  chip->setState(0, 0x1F);
  chip->setState(1, 0xFFFFFFFF);
  EXPECT_EQ(chip->stateValue("bank"), 0xFu);
  EXPECT_EQ(chip->stateValue("wide"), 0xFFFFFFFFu);
  EXPECT_EQ(chip->stateValue("missing"), std::nullopt);
}

struct FailureCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> edits;
  const char* script;
  bool declareDevice;
  const char* expected;
};

class ConstructionFailure : public ChipTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConstructionFailure, NamesThePluginAndTheFault) {
  const FailureCase& c = GetParam();
  json manifest = baseManifest();
  for (const auto& [pointer, value] : c.edits) edit(manifest, pointer, value);
  hw::CartridgeHardware hardware;
  if (c.declareDevice) {
    hw::DeviceDeclaration declaration;
    declaration.id = "kbd";
    declaration.device = "keyboard-subor";
    hardware.ports.push_back(declaration);
  }
  EXPECT_EQ(buildFailure(manifest, c.script, image(), &hardware), c.expected);
}

const char* const kScriptRegister =
    R"({"bus": "cpu", "range": "$5000", "read": true, "write": true})";
const char* const kTable =
    R"([{"id": "lut", "index": [{"from": "data", "shift": 0, "bits": 2}], "bits": 8}])";
const char* const kTableRegister =
    R"({"bus": "cpu", "range": "$5001", "write": {"update": {"table": "lut", "into": "v"}}})";

INSTANTIATE_TEST_SUITE_P(
    Manifests, ConstructionFailure,
    ::testing::Values(
        FailureCase{"missingDevice",
                    {},
                    "",
                    true,
                    "mappers.invalidPackage 插件 chip-test 声明的设备 kbd 在主机上不存在"},
        FailureCase{"unknownCircuit",
                    {{"/circuits", R"([{"id": "c", "type": "mmc99"}])"}},
                    "",
                    false,
                    "mappers.invalidPackage 插件 chip-test 引用了主机里没有的电路：mmc99"},
        FailureCase{
            "noReadExport",
            {{"/registers", std::string("[") + kScriptRegister + "]"}},
            "export default { write() {} };",
            false,
            "mappers.invalidPackage 插件 chip-test 声明了读寄存器，但 main.js 没有导出 read"},
        FailureCase{
            "noWriteExport",
            {{"/registers", std::string("[") + kScriptRegister + "]"}},
            "export default { read() {} };",
            false,
            "mappers.invalidPackage 插件 chip-test 声明了写寄存器，但 main.js 没有导出 write"},
        FailureCase{
            "noTableExport",
            {{"/state", R"([{"name": "v", "bits": 8, "description": "d"}])"},
             {"/tables", kTable},
             {"/registers", std::string("[") + kTableRegister + "]"}},
            "export default { tables: {} };",
            false,
            "mappers.invalidPackage 插件 chip-test 声明了查表 lut，但 main.js 没有导出 tables.lut"},
        FailureCase{"noScript",
                    {{"/registers", std::string("[") + kScriptRegister + "]"}},
                    "",
                    false,
                    "mappers.invalidPackage 插件 chip-test "
                    "声明了要回调脚本的寄存器或查表，但包里没有 main.js"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipTest, AScriptThatDoesNotLoadFailsWithTheContextsError) {
  const std::string failure = buildFailure(baseManifest(), "export default {");
  EXPECT_TRUE(failure.starts_with("mappers.invalidPackage 插件 chip-test 的 main.js 无法编译"))
      << failure;
}

}  // namespace
}  // namespace velbra::chiptest
