// The "MAPR" section: a byte-identical round trip, the refusals of chips that cannot save,
// and loads that fail part-way leaving the chip exactly as it was.

#include <functional>

#include "chip_fixture.hpp"

namespace velbra::chiptest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three storages (32 KiB PRG ROM, 8 KiB CHR ROM, 8 KiB RAM), three windows, the state items
// "nibble" (4 bits) and "wide", custom nametable with the RAM as a source.
json stateManifest() {
  json manifest = baseManifest();
  edit(manifest, "/nametable", "\"custom\"");
  edit(manifest, "/state", R"([{"name": "nibble", "bits": 4, "description": "d"},
                               {"name": "wide", "bits": 32, "description": "d"}])");
  return manifest;
}

// Where the fields of stateManifest's section lie.
struct Layout {
  static constexpr std::size_t kId = 4;                    // "chip-test", 4 + 9 bytes
  static constexpr std::size_t kStorages = kId + 13;       // count
  static constexpr std::size_t kRam = kStorages + 4 + 12;  // RAM bytes after the three sizes
  static constexpr std::size_t kWindows = kRam + 8192;     // count
  static std::size_t window(std::size_t i) { return kWindows + 4 + 14 * i; }  // offset (u64)
  static constexpr std::size_t kStates = kWindows + 4 + 42;                   // count
  static constexpr std::size_t kMode = kStates + 4 + 8;
  static constexpr std::size_t kIrqCount = kMode + 1 + 4 * 13 + 1 + 4;
  static constexpr std::size_t kPads = kIrqCount + 4 + 1 + 1 + 4;  // blob count
  static constexpr std::size_t kKeys = kPads + 4 + 2;
  // From the timer count to the end: busyChip's "first" (pending) and "second" (not).
  static constexpr std::size_t kTimerTail = 4 + (4 + 5 + 1 + 20) + (4 + 6 + 1);
};

class StateTest : public ChipTest {
 protected:
  StateTest() { host.clock.reset(); }

  // A chip with every part of its section away from its power-on value.
  std::unique_ptr<MapperChip> busyChip() {
    auto chip = build(stateManifest(), "export default {};");  // keys are kept with a script only
    chip->reset(true);
    chip->setBank(0, 3);
    chip->select(0, 2, 0);
    chip->setAccess(0, true);
    chip->unmap(1);
    chip->setState(0, 9);
    chip->setState(1, 0xDEADBEEF);
    chip->mapNametable(1, "wram", 5);
    chip->mapNametable(2, "ciram1", 0);
    chip->setBusConflict(true);
    chip->random(100);
    chip->assertIrq();
    chip->setPadButton(1, "b", true);
    const hw::InputEvent keys[] = {hw::KeyInput{"KeyB", true}, hw::KeyInput{"KeyA", true}};
    for (const auto& key : keys) chip->input(&key);
    chip->writeStorage(2, 100, 0x64);
    chip->ppuSide().write(0x2400, 0x24);
    chip->after("first", 1000);
    chip->after("second", 50);
    chip->cancel("second");
    return chip;
  }

  static Bytes save(const MapperChip& chip) {
    Bytes out;
    chip.saveState(out);
    return out;
  }

  // The load's failure text ("loaded" when it succeeds); the chip must be unchanged on failure.
  static std::string loadOutcome(MapperChip& chip, const Bytes& bytes) {
    const Bytes before = save(chip);
    try {
      hw::StateReader in(bytes);
      chip.loadState(in);
    } catch (const shared::CoreError& error) {
      EXPECT_EQ(save(chip), before) << "a refused load changed the chip: " << error.what();
      return error.code() + " " + error.what();
    }
    return "loaded";
  }
};

TEST_F(StateTest, ARoundTripIsByteIdentical) {
  auto source = busyChip();
  const Bytes saved = save(*source);
  ASSERT_EQ(saved.size() > Layout::kKeys, true);

  auto target = build(stateManifest());
  // The source's timer is in the shared scheduler; the target re-inserts it under its id.
  source->cancel("first");
  EXPECT_EQ(loadOutcome(*target, saved), "loaded");
  EXPECT_EQ(save(*target), saved);
  EXPECT_EQ(target->stateValue("wide"), 0xDEADBEEFu);
  EXPECT_TRUE(target->isDown("KeyA"));
  EXPECT_EQ(target->nametableMapping(0x2400), (hw::NametableMapping{false, 0}));
  EXPECT_EQ(host.clock.queuedCount(), 1u);
  target->cancel("first");
  EXPECT_EQ(host.clock.queuedCount(), 0u) << "cancelling by name finds the restored event";
}

TEST_F(StateTest, ALoadClearsAFailureAndKeepsTheTimersNames) {
  auto chip = build(stateManifest(), "export default { reset() { throw new Error('x'); } };");
  chip->reset(true);
  ASSERT_TRUE(chip->scriptError().has_value());
  auto other = build(stateManifest());
  EXPECT_EQ(loadOutcome(*chip, save(*other)), "loaded");
  EXPECT_FALSE(chip->scriptError().has_value());
}

TEST_F(StateTest, AChipWithACircuitOrATapeHookRefusesAndWritesNothing) {
  json manifest = stateManifest();
  edit(manifest, "/circuits", R"([{"id": "mmc3", "type": "mmc3"}])");
  auto chip = build(manifest);
  Bytes out{1, 2, 3};
  try {
    chip->saveState(out);
    ADD_FAILURE() << "saved";
  } catch (const shared::CoreError& error) {
    EXPECT_EQ(error.code(), "hardware.stateUnsupported");
    EXPECT_STREQ(error.what(), "插件 chip-test 用到了电路、设备或磁带，暂不支持存档");
  }
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
  auto plain = build(stateManifest());
  hw::StateReader in(save(*plain));
  try {
    chip->loadState(in);
    ADD_FAILURE() << "loaded";
  } catch (const shared::CoreError& error) {
    EXPECT_EQ(error.code(), "hardware.stateUnsupported");
    EXPECT_STREQ(error.what(), "插件 chip-test 用到了电路、设备或磁带，暂不支持读档");
  }
}

struct DamageCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  const char* message;
};

void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putU64(Bytes& bytes, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class DamagedState : public StateTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedState, IsRefusedWithItsMessageAndChangesNothing) {
  auto chip = busyChip();
  Bytes bytes = save(*chip);
  GetParam().damage(bytes);
  // A different chip state to load over: the refusal must keep this one.
  chip->setState(0, 1);
  chip->writeStorage(2, 100, 0x01);
  EXPECT_EQ(loadOutcome(*chip, bytes), std::string("hardware.stateCorrupt ") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedState,
    ::testing::Values(
        DamageCase{"cutAfterTheId",
                   [](Bytes& b) { b.erase(b.begin() + Layout::kStorages, b.end()); },
                   "状态的字节不够，存档不完整"},
        DamageCase{"cutInTheFourScreenRam", [](Bytes& b) { b.erase(b.end() - 4200, b.end()); },
                   "状态的字节不够，存档不完整"},
        DamageCase{"cutInTheLastTimer", [](Bytes& b) { b.erase(b.end() - 3, b.end()); },
                   "状态的字节不够，存档不完整"},
        DamageCase{"wrongTag", [](Bytes& b) { b[0] = 'X'; },
                   "状态的段标记不符，存档与当前程序的部件对不上"},
        DamageCase{"otherPlugin", [](Bytes& b) { b[Layout::kId + 4] = 'C'; },
                   "存档不是这个插件的卡带"},
        DamageCase{"storageCount", [](Bytes& b) { putU32(b, Layout::kStorages, 4); },
                   "卡带的存储区数量与存档不同"},
        DamageCase{"storageSize", [](Bytes& b) { putU32(b, Layout::kStorages + 4, 16384); },
                   "卡带的存储区容量与存档不同"},
        DamageCase{"windowCount", [](Bytes& b) { putU32(b, Layout::kWindows, 2); },
                   "卡带的窗口数量与存档不同"},
        DamageCase{"windowStorage", [](Bytes& b) { putU32(b, Layout::window(1) + 10, 3); },
                   "存储区的编号超出范围"},
        DamageCase{"windowWithoutStorage",
                   [](Bytes& b) { putU32(b, Layout::window(1) + 10, 0xFFFFFFFF); },
                   "窗口的位置超出存储区"},
        DamageCase{"windowPastItsStorage", [](Bytes& b) { putU64(b, Layout::window(1), 8193); },
                   "窗口的位置超出存储区"},
        DamageCase{"stateCount", [](Bytes& b) { putU32(b, Layout::kStates, 3); },
                   "卡带的状态项数量与存档不同"},
        DamageCase{"quarterStorage", [](Bytes& b) { putU32(b, Layout::kMode + 1, 7); },
                   "存储区的编号超出范围"},
        DamageCase{"irqSources", [](Bytes& b) { putU32(b, Layout::kIrqCount, 2); },
                   "卡带的 IRQ 来源数量与存档不同"},
        DamageCase{"padCount", [](Bytes& b) { putU32(b, Layout::kPads, 1); },
                   "手柄口数量与存档不同"},
        DamageCase{"keyCount", [](Bytes& b) { putU32(b, Layout::kKeys, 257); },
                   "状态里的数量超出合理范围"},
        DamageCase{"hugeKey", [](Bytes& b) { putU32(b, Layout::kKeys + 4, 0xFFFFFFF0); },
                   "状态的字节不够，存档不完整"},
        // The last fields: everything before them was read fine and must not have been taken.
        DamageCase{"timerId", [](Bytes& b) { putU64(b, b.size() - Layout::kTimerTail + 14, 0); },
                   "状态里的事件编号超出合理范围"},
        DamageCase{"timerIdNotYetGiven",
                   [](Bytes& b) { putU64(b, b.size() - Layout::kTimerTail + 14, 999); },
                   "状态里的事件编号超出合理范围"},
        DamageCase{"timerTag", [](Bytes& b) { putU32(b, b.size() - Layout::kTimerTail + 30, 1); },
                   "状态里的事件编号超出合理范围"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, AWindowOffsetEqualToItsStorageSizeLoads) {
  auto chip = busyChip();
  Bytes bytes = save(*chip);
  putU64(bytes, Layout::window(1), 8192);
  EXPECT_EQ(loadOutcome(*chip, bytes), "loaded");
}

TEST_F(StateTest, StateValuesAreCutToTheirWidthOnLoad) {
  auto chip = busyChip();
  Bytes bytes = save(*chip);
  putU32(bytes, Layout::kStates + 4, 0x1F);
  EXPECT_EQ(loadOutcome(*chip, bytes), "loaded");
  EXPECT_EQ(chip->stateValue("nibble"), 0xFu);
}

TEST_F(StateTest, ATimerCountAboveThirtyTwoIsRefusedAfterEverythingElseWasRead) {
  auto chip = busyChip();
  const Bytes saved = save(*chip);
  // Rewrite the tail: no timers, then a count of 33.
  Bytes bytes(saved.begin(), saved.end() - Layout::kTimerTail);
  for (int i = 0; i < 4; ++i) bytes.push_back(i == 0 ? 33 : 0);
  chip->writeStorage(2, 100, 0x01);
  EXPECT_EQ(loadOutcome(*chip, bytes), "hardware.stateCorrupt 状态里的数量超出合理范围");
  EXPECT_EQ(chip->readStorage(2, 100), 0x01) << "the RAM read before the fault was not taken";
}

}  // namespace
}  // namespace velbra::chiptest
