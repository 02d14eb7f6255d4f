#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "contracts/hardware/state_stream.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/memory_blocks.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/kernel/standard_cartridge_slot.hpp"
#include "shared/core_error.hpp"

namespace {

namespace hw = velbra::contracts::hardware;
using velbra::logic::hardware::CpuBus16;
using velbra::logic::hardware::IrqWire;
using velbra::logic::hardware::LineIrqOutput;
using velbra::logic::hardware::MirroredRam;
using velbra::logic::hardware::NametableRam;
using velbra::logic::hardware::RamBlock;
using velbra::logic::hardware::RdyWire;
using velbra::logic::hardware::StandardCartridgeSlot;
using velbra::shared::CoreError;

template <class F>
void expectError(F&& f, const char* code, const char* message) {
  try {
    f();
    ADD_FAILURE() << "expected " << code << " " << message;
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(std::string(e.what()), message);
  }
}

TEST(WiredOrLine, ActiveWhileAnySourcePulls) {
  IrqWire line;
  const auto a = line.addSource();
  const auto b = line.addSource();
  LineIrqOutput cartridge(line, line.addSource());
  line.set(a, true);
  line.set(b, true);
  line.set(a, false);
  EXPECT_TRUE(line.asserted());
  line.set(b, false);
  EXPECT_FALSE(line.asserted());
  cartridge.set(true);
  EXPECT_TRUE(line.asserted());
  EXPECT_EQ(line.mask(), 1u << 2);
}

TEST(WiredOrLine, SourceLimitsAndUnregisteredSources) {
  RdyWire line;
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(line.addSource(), i);
  expectError([&] { line.set(5, true); }, "hardware.invalidArgument", "信号来源没有登记");
  for (std::uint32_t i = 5; i < 32; ++i) EXPECT_EQ(line.addSource(), i);
  expectError([&] { line.addSource(); }, "hardware.lineSourceLimit", "信号线的来源最多 32 个");
  line.set(31, true);  // the top bit works
  EXPECT_TRUE(line.asserted());
}

TEST(WiredOrLine, StateRoundTripChecksSourceCount) {
  IrqWire saved;
  saved.addSource();
  saved.addSource();
  saved.set(1, true);
  hw::StateBytes bytes;
  saved.saveState(bytes);

  IrqWire same;
  same.addSource();
  same.addSource();
  hw::StateReader in(bytes);
  same.loadState(in);
  EXPECT_EQ(same.mask(), 2u);
  EXPECT_EQ(in.remaining(), 0u);

  IrqWire other;
  other.addSource();
  hw::StateReader in2(bytes);
  expectError([&] { other.loadState(in2); }, "hardware.stateCorrupt", "信号线的来源数量与存档不同");
}

TEST(WiredOrLine, LoadIgnoresBitsOfUnregisteredSources) {
  // A mask bit without a source could never be released again; it must not stick.
  hw::StateBytes bytes;
  hw::appendTag(bytes, "LINE");
  hw::appendU32(bytes, 1);
  hw::appendU32(bytes, 0x80000000u);
  IrqWire line;
  line.addSource();
  hw::StateReader in(bytes);
  line.loadState(in);
  EXPECT_FALSE(line.asserted());
}

TEST(RamBlock, RangeChecks) {
  expectError([] { RamBlock zero(0); }, "hardware.invalidArgument", "RAM 的容量必须大于 0");
  RamBlock ram(2048);
  EXPECT_EQ(ram.read(2047), 0);
  expectError([&] { ram.read(2048); }, "hardware.storageOutOfRange", "访问超出 RAM 的容量");
  expectError([&] { ram.write(2048, 1); }, "hardware.storageOutOfRange", "访问超出 RAM 的容量");
  std::array<std::uint8_t, 8> out{};
  ram.write(2047, 0x5A);
  ram.readRange(2040, out);
  EXPECT_EQ(out[7], 0x5A);
  expectError([&] { ram.readRange(2041, out); }, "hardware.storageOutOfRange",
              "读取范围超出 RAM 的容量");
  ram.readRange(2048, std::span<std::uint8_t>{});  // empty range at the end is fine
  expectError([&] { ram.readRange(UINT64_MAX, out); }, "hardware.storageOutOfRange",
              "读取范围超出 RAM 的容量");
}

TEST(MirroredRam, RepeatsStorageOverRange) {
  RamBlock ram(2048);
  MirroredRam mirror(ram);
  CpuBus16 bus;
  bus.mount(0x0000, 0x1FFF, &mirror);
  bus.write(0x0801, 0x77);
  for (std::uint16_t a : {0x0001, 0x1001, 0x1801}) EXPECT_EQ(bus.read(a), 0x77) << a;
  EXPECT_EQ(bus.peek(0x1801), 0x77);
}

// A cartridge with vertical mirroring that counts PPU address notifications.
class FakeCartridge : public hw::Cartridge {
 public:
  class Side : public hw::BusDevice {
   public:
    hw::BusValue read(std::uint16_t a) override {
      last = a;
      return {0x3C, 0xFF};
    }
    void write(std::uint16_t a, std::uint8_t v) override {
      last = a;
      written = v;
    }
    hw::BusValue peek(std::uint16_t) override { return {0x3C, 0xFF}; }
    std::uint16_t last = 0;
    std::uint8_t written = 0;
  };

  hw::BusDevice& cpuSide() override { return cpu; }
  hw::BusDevice& ppuSide() override { return ppu; }
  hw::NametableMapping nametableMapping(std::uint16_t a) override {
    if (ownNametables) return {false, 0};
    return {true, static_cast<std::uint8_t>((a >> 10) & 1)};
  }
  void reset(bool hard) override { resets += hard ? 10 : 1; }
  void input(const hw::InputEvent* e) override { inputs += e != nullptr ? 1 : 100; }
  bool wantsPpuAddresses() const override { return wants; }
  void ppuAddressObserved(std::uint16_t) override { ++observed; }
  void saveState(std::vector<std::uint8_t>&) const override {}
  void loadState(hw::StateReader&) override {}

  Side cpu, ppu;
  bool wants = false;
  bool ownNametables = false;
  int observed = 0, resets = 0, inputs = 0;
};

TEST(StandardCartridgeSlot, EmptySlotDrivesNothing) {
  StandardCartridgeSlot slot;
  CpuBus16 bus;
  bus.mount(0x4020, 0xFFFF, &slot.cpuSide());
  bus.write(0x0000, 0x99);
  EXPECT_EQ(bus.read(0x8000), 0x99) << "open bus with the slot empty";
  bus.write(0x8000, 0x12);  // dropped
  EXPECT_FALSE(slot.occupied());
  EXPECT_EQ(slot.ppuSide().peek(0x0000), hw::kUndriven);
  for (std::uint16_t a : {0x2000, 0x2400, 0x2800, 0x3EFF}) {
    EXPECT_EQ(slot.nametableMapping(a), (hw::NametableMapping{true, 0}));
  }
  slot.reset(true);
  slot.ppuAddressObserved(0x1000);
}

TEST(StandardCartridgeSlot, ForwardsToInsertedCartridge) {
  struct Case {
    bool wants;
    int expectedObservations;
  };
  for (const Case c : {Case{false, 0}, Case{true, 3}}) {
    SCOPED_TRACE(c.wants);
    FakeCartridge cart;
    cart.wants = c.wants;
    StandardCartridgeSlot slot;
    slot.insert(&cart);
    EXPECT_TRUE(slot.occupied());
    EXPECT_EQ(slot.cpuSide().read(0x8000), (hw::BusValue{0x3C, 0xFF}));
    slot.ppuSide().read(0x1000);      // notification 1
    slot.ppuSide().write(0x0FFF, 5);  // notification 2
    slot.ppuSide().peek(0x1000);      // peeks never notify
    slot.cpuSide().read(0x9000);      // CPU side never notifies
    slot.ppuAddressObserved(0x2000);  // notification 3
    EXPECT_EQ(cart.observed, c.expectedObservations);
    EXPECT_EQ(cart.ppu.written, 5);
    slot.reset(false);
    hw::InputEvent key = hw::KeyInput{"KeyA", true};
    slot.input(&key);
    EXPECT_EQ(cart.resets, 1);
    EXPECT_EQ(cart.inputs, 1);
    slot.remove();
    EXPECT_FALSE(slot.occupied());
    EXPECT_EQ(slot.cpuSide().read(0x8000), hw::kUndriven);
  }
}

TEST(NametableRam, BoardPagesAndCartridgeNametables) {
  StandardCartridgeSlot slot;
  NametableRam vram(slot);
  // Empty slot: page 0 everywhere.
  vram.write(0x2000, 0x11);
  EXPECT_EQ(vram.read(0x2400).value, 0x11);

  FakeCartridge cart;
  cart.wants = true;
  slot.insert(&cart);
  vram.write(0x2400, 0x22);  // vertical: $2400 is page 1
  EXPECT_EQ(vram.read(0x2C00).value, 0x22);
  EXPECT_EQ(vram.read(0x2000).value, 0x11);
  EXPECT_EQ(vram.bytes()[1024], 0x22);
  EXPECT_EQ(cart.observed, 3) << "board-RAM reads and writes notify a cartridge that wants it";
  EXPECT_EQ(vram.peek(0x2400).value, 0x22);
  EXPECT_EQ(cart.observed, 3) << "peek must not notify";

  cart.ownNametables = true;
  EXPECT_EQ(vram.read(0x2000).value, 0x3C);
  vram.write(0x2001, 0x44);
  EXPECT_EQ(cart.ppu.written, 0x44);
  EXPECT_EQ(cart.ppu.last, 0x2001);
  EXPECT_EQ(vram.bytes()[1], 0);
}

TEST(NametableRam, CartridgeNotWantingAddressesIsNeverTold) {
  StandardCartridgeSlot slot;
  NametableRam vram(slot);
  FakeCartridge cart;
  slot.insert(&cart);
  vram.read(0x2000);
  vram.write(0x2000, 1);
  EXPECT_EQ(cart.observed, 0);
}

// A cartridge showing two 8 KB ROM banks at $8000 and its CHR through the direct view.
class ViewCartridge : public FakeCartridge {
 public:
  ViewCartridge() {
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i >> 8);
    showBank(0);
  }
  void showBank(std::size_t bank) {
    for (std::size_t page = 0x80; page < 0xA0; ++page) {
      view_.cpu[page] = rom.data() + bank * 0x2000 + (page - 0x80) * 256;
    }
    view_.pattern[0x10] = rom.data();
    view_.nametable = {0, 1, 0, 1};
    if (listener != nullptr) listener->viewChanged();
  }
  void showPatterns(const std::array<const std::uint8_t*, 32>& pages) {
    view_.pattern = pages;
    if (listener != nullptr) listener->viewChanged();
  }
  const hw::CartridgeView* view() const override { return &view_; }
  void setViewListener(hw::CartridgeViewListener* l) override { listener = l; }

  std::array<std::uint8_t, 0x4000> rom{};
  hw::CartridgeViewListener* listener = nullptr;

 private:
  hw::CartridgeView view_;
};

class CountingProbe : public hw::AccessProbe {
 public:
  void onAccess(std::int32_t, std::uint16_t, std::uint8_t) override { ++count; }
  int count = 0;
};

TEST(StandardCartridgeSlot, DirectViewFollowsTheCartridge) {
  ViewCartridge cart;
  StandardCartridgeSlot slot;
  std::array<std::uint8_t, 2048> nametables{};
  nametables[1024 + 5] = 0x77;
  slot.setBoardNametables(nametables.data());
  CpuBus16 bus;
  bus.mount(0x4020, 0xFFFF, &slot.cpuSide());
  bus.mountDirect(&slot.cpuSide(), slot.cpuPages().data(), nullptr);

  EXPECT_EQ(slot.cpuPages()[0x81], nullptr) << "an empty slot shows nothing";
  slot.insert(&cart);
  EXPECT_EQ(bus.read(0x8100), 0x01);
  EXPECT_EQ(bus.lastValue(), 0x01);
  EXPECT_EQ(bus.read(0xA000), 0x3C) << "pages the cartridge leaves null go to its side";
  EXPECT_EQ(slot.ppuPages()[0x10], cart.rom.data());
  // $2400 and its mirror $3400 are board page 1.
  EXPECT_EQ(slot.ppuPages()[0x24][5], 0x77);
  EXPECT_EQ(slot.ppuPages()[0x34][5], 0x77);
  EXPECT_EQ(slot.ppuPages()[0x3F], nullptr) << "the palette is not a nametable";

  cart.cpu.last = 0;
  cart.showBank(1);
  EXPECT_EQ(bus.read(0x8100), 0x21) << "a bank switch moves the page";
  EXPECT_EQ(cart.cpu.last, 0) << "no call to the side for a shown page";

  CountingProbe probe;
  bus.setProbe(&probe);
  EXPECT_EQ(bus.read(0x8100), 0x3C) << "with a probe on, every access takes the checked path";
  EXPECT_EQ(cart.cpu.last, 0x8100);
  EXPECT_EQ(probe.count, 1);
  bus.setProbe(nullptr);

  slot.remove();
  EXPECT_EQ(cart.listener, nullptr);
  EXPECT_EQ(slot.cpuPages()[0x81], nullptr);
  EXPECT_EQ(slot.ppuPages()[0x24], nullptr);
}

TEST(StandardCartridgeSlot, PatternTablesAsRunsOfMemory) {
  ViewCartridge cart;
  StandardCartridgeSlot slot;
  slot.insert(&cart);
  std::array<std::uint8_t, 0x2000> chr{};
  using Pages = std::array<const std::uint8_t*, 32>;
  auto pages = [&](auto pageOf) {
    Pages p{};
    for (std::size_t i = 0; i < 32; ++i) p[i] = pageOf(i);
    return p;
  };
  struct Case {
    const char* name;
    Pages pages;
    std::array<bool, 2> run;
    std::array<bool, 2> shown;
  };
  const Case cases[] = {
      {"8 KB in one bank",
       pages([&](std::size_t i) { return chr.data() + 256 * i; }),
       {true, true},
       {true, true}},
      // The same memory in 1 KB banks in reverse order: every page shown, no run.
      {"1 KB banks reversed",
       pages([&](std::size_t i) { return chr.data() + 1024 * (7 - i / 4) + 256 * (i % 4); }),
       {false, false},
       {true, true}},
      {"4 KB banks swapped",
       pages([&](std::size_t i) { return chr.data() + 256 * (i ^ 16); }),
       {true, true},
       {true, true}},
      {"one page of $1000 not shown",
       pages([&](std::size_t i) { return i == 0x13 ? nullptr : chr.data() + 256 * i; }),
       {true, false},
       {true, false}},
      {"first page of $0000 not shown",
       pages([&](std::size_t i) { return i == 0 ? nullptr : chr.data() + 256 * i; }),
       {false, true},
       {false, true}},
  };
  // One slot through all of them: each bank switch brings its own answer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cart.showPatterns(c.pages);
    for (std::uint16_t table = 0; table < 2; ++table) {
      const auto base = static_cast<std::uint16_t>(table << 12);
      EXPECT_EQ(slot.patternRun(base), c.run[table] ? c.pages[table * 16] : nullptr) << table;
      EXPECT_EQ(slot.patternTableShown(base), c.shown[table]) << table;
    }
  }
  slot.remove();
  EXPECT_EQ(slot.patternRun(0x0000), nullptr);
  EXPECT_FALSE(slot.patternTableShown(0x1000));
}

TEST(MappedBus, DirectPagesReadAndWriteTheMemory) {
  RamBlock ram(2048);
  MirroredRam mirror(ram);
  CpuBus16 bus;
  bus.mount(0x0000, 0x1FFF, &mirror);
  std::array<std::uint8_t*, 256> cells{};
  for (std::size_t page = 0; page < 0x20; ++page)
    cells[page] = ram.bytes().data() + (page & 7) * 256;
  bus.mountDirect(&mirror, cells.data(), cells.data());
  bus.write(0x1801, 0x5A);
  EXPECT_EQ(ram.bytes()[1], 0x5A);
  EXPECT_EQ(bus.read(0x0001), 0x5A);
  EXPECT_EQ(bus.read(0x0801), 0x5A);
  // A device that does not own a page whole gets no direct cells there.
  CpuBus16 split;
  split.mount(0x0000, 0x007F, &mirror);
  split.mountDirect(&mirror, cells.data(), cells.data());
  std::array<std::uint8_t, 256> decoy{};
  decoy.fill(0xEE);
  cells[0] = decoy.data();
  EXPECT_EQ(split.read(0x0001), 0x5A);
  EXPECT_EQ(bus.read(0x0001), 0xEE) << "the whole-page bus reads whatever its cell shows";
  // The plain read and page reach the same memory and leave the open-bus latch alone.
  cells[0] = ram.bytes().data();
  bus.setLastValue(0x33);
  bus.write(0x0802, 0x77);
  bus.setLastValue(0x33);
  std::uint8_t value = 0;
  ASSERT_TRUE(bus.readPlain(0x1002, value));
  EXPECT_EQ(value, 0x77);
  EXPECT_EQ(bus.plainPage(0x1802), ram.bytes().data());
  EXPECT_EQ(bus.lastValue(), 0x33);
  EXPECT_FALSE(bus.readPlain(0x2000, value)) << "no memory there: the device path's";
  EXPECT_EQ(bus.plainPage(0x2000), nullptr);
}

}  // namespace
