// The FC machine's debugger face: memory spaces, address resolution, state modules, steps and
// breakpoints.

#include <gtest/gtest.h>

#include <cstdio>

#include "fc_rig.hpp"

namespace velbra::fctest::rig {
namespace {

namespace hw = contracts::hardware;
using Bytes = std::vector<std::uint8_t>;

// A machine running the plain program (it never touches the picture unit).
class FcDebugger : public ::testing::Test {
 protected:
  FcDebugger() : rig_(withCartridge(plainProgram().file)) {}
  bootstrap::FcMachine& m() { return rig_.m(); }
  hw::MachineDebugger& d() { return *rig_.m().debugger(); }

  // Runs until the picture unit is in vblank.
  void runIntoVblank() {
    for (int i = 0; i < 400 && stateValue(m(), "ppu", "vblank") == 0; ++i)
      m().runMasterCycles(12 * 100);
    ASSERT_EQ(stateValue(m(), "ppu", "vblank"), 1u);
  }

 private:
  Rig rig_;
};

TEST_F(FcDebugger, ListsItsSpacesInOrder) {
  const std::vector<hw::MemorySpace> expected{
      {"cpu",
       "CPU 总线 $0000-$FFFF：读不产生副作用，寄存器类地址读出 0；写经真实的总线，与 CPU "
       "写一样有副作用",
       65536, true},
      {"ppu", "PPU 总线 $0000-$3FFF：图案表与名称表经卡槽，$3F00 起是调色板；读不产生副作用", 16384,
       true},
      {"board.ram", "主板的内部 RAM（2K）", 2048, true},
      {"board.nametable", "主板的名称表显存（2K）", 2048, true},
      {"chip.oam", "PPU 的精灵属性存储（OAM）", 256, true},
      {"chip.palette",
       "PPU 的调色板（32 字节，$3F10、$3F14、$3F18、$3F1C 是 $3F00、$3F04、$3F08、$3F0C "
       "的镜像，这里是未镜像的存储）",
       32, true},
  };
  const std::vector<hw::MemorySpace> spaces = d().listSpaces();
  ASSERT_EQ(spaces.size(), expected.size());
  for (std::size_t i = 0; i < spaces.size(); ++i) {
    EXPECT_EQ(spaces[i], expected[i]) << "space " << i << " (" << spaces[i].id << ")";
  }
  EXPECT_EQ(d().stateModules(), (std::vector<std::string>{"cpu", "ppu"}));
}

TEST_F(FcDebugger, PpuSpacePaletteIsMirroredAndSixBitsWide) {
  writeBytes(m(), "chip.palette", 0, {0x21, 0x22, 0x23, 0x24, 0x25});
  writeBytes(m(), "chip.palette", 0x11, {0x31});
  struct Row {
    std::uint32_t address;
    std::uint8_t index;
  };
  for (const Row row : {Row{0x3F10, 0}, Row{0x3F14, 4}, Row{0x3F00, 0}, Row{0x3F01, 1},
                        Row{0x3F11, 0x11}, Row{0x3F21, 1}, Row{0x3F30, 0}, Row{0x3FF4, 4}}) {
    const std::uint8_t stored = readByte(m(), "chip.palette", row.index);
    EXPECT_EQ(readByte(m(), "ppu", row.address), stored)
        << "ppu $" << std::hex << row.address << " reads palette index " << int{row.index};
  }
  const std::uint8_t index10 = readByte(m(), "chip.palette", 0x10);
  writeBytes(m(), "ppu", 0x3F10, {0xFF});
  EXPECT_EQ(readByte(m(), "chip.palette", 0), 0x3F) << "writing $FF at $3F10 stores $3F at 0";
  EXPECT_EQ(readByte(m(), "chip.palette", 0x10), index10) << "index $10 is not the target";
  writeBytes(m(), "ppu", 0x3F3D, {0xC7});
  EXPECT_EQ(readByte(m(), "chip.palette", 0x1D), 0x07);
  EXPECT_EQ(m().ppu().paletteRam()[0x1D], 0x07);
}

TEST_F(FcDebugger, CpuReadsArePeeksAndLeaveVblankSet) {
  runIntoVblank();
  const auto now = m().clock().now();
  EXPECT_EQ(readByte(m(), "cpu", 0x2002), 0);
  EXPECT_EQ(readSpace(m(), "cpu", 0x2000, 8), Bytes(8, 0)) << "register reads give 0";
  EXPECT_EQ(readByte(m(), "cpu", 0x4015), 0);
  EXPECT_EQ(readByte(m(), "cpu", 0x4016), 0);
  EXPECT_EQ(readByte(m(), "cpu", 0x4018), 0) << "open bus reads 0";
  EXPECT_EQ(stateValue(m(), "ppu", "vblank"), 1u) << "the peek must not clear vblank";
  EXPECT_EQ(m().clock().now(), now);
  // Program bytes through the bus: the plain program starts with LDA $0300.
  EXPECT_EQ(readSpace(m(), "cpu", plainProgram().reset, 3), (Bytes{0xAD, 0x00, 0x03}));
}

TEST_F(FcDebugger, CpuWritesGoThroughTheBus) {
  writeBytes(m(), "cpu", 0x0000, {0x77});
  EXPECT_EQ(readByte(m(), "cpu", 0x0800), 0x77) << "$0000 mirrored at $0800";
  EXPECT_EQ(readByte(m(), "cpu", 0x1800), 0x77);
  EXPECT_EQ(readByte(m(), "board.ram", 0), 0x77);
  writeBytes(m(), "cpu", 0x1FFF, {0x12});
  EXPECT_EQ(readByte(m(), "board.ram", 0x7FF), 0x12);

  // The picture unit's address port: two $2006 writes then $2007 data (horizontal NROM:
  // $2400 is page 0).
  writeBytes(m(), "cpu", 0x2006, {0x24});
  writeBytes(m(), "cpu", 0x2006, {0x45});
  writeBytes(m(), "cpu", 0x2007, {0xAB});
  writeBytes(m(), "cpu", 0x2007, {0xCD});
  EXPECT_EQ(readSpace(m(), "board.nametable", 0x045, 2), (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(readSpace(m(), "ppu", 0x2045, 2), (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(stateValue(m(), "ppu", "vramAddress"), 0x2447u) << "$2007 writes step v by 1";
  // Sprite memory through $2003/$2004.
  writeBytes(m(), "cpu", 0x2003, {0x40});
  writeBytes(m(), "cpu", 0x2004, {0x9A});
  writeBytes(m(), "cpu", 0x2004, {0x9B});
  EXPECT_EQ(readSpace(m(), "chip.oam", 0x40, 2), (Bytes{0x9A, 0x9B}));
  // Program ROM ignores writes.
  const std::uint8_t rom = readByte(m(), "cpu", 0xC010);
  writeBytes(m(), "cpu", 0xC010, {static_cast<std::uint8_t>(~rom)});
  EXPECT_EQ(readByte(m(), "cpu", 0xC010), rom);
}

TEST_F(FcDebugger, StorageSpacesReadAndWrite) {
  struct Row {
    const char* space;
    std::uint32_t address;
    Bytes stored;  // what comes back after writing {$12, $C5, $FF}
  };
  const Row rows[] = {
      {"board.ram", 0x7FD, {0x12, 0xC5, 0xFF}},
      {"board.nametable", 0x3FF, {0x12, 0xC5, 0xFF}},
      {"chip.oam", 0xFD, {0x12, 0xC5, 0xFF}},
      {"chip.palette", 0x1D, {0x12, 0x05, 0x3F}},  // six bits
  };
  for (const Row& row : rows) {
    m().debugger()->writeMemory(row.space, row.address, Bytes{0x12, 0xC5, 0xFF});
    EXPECT_EQ(readSpace(m(), row.space, row.address, 3), row.stored) << row.space;
  }
  EXPECT_EQ(readByte(m(), "cpu", 0x17FD), 0x12) << "board.ram is the CPU's work RAM";
  EXPECT_EQ(m().ppu().oam()[0xFF], 0xFF);
  // Horizontal NROM: page 0 is $2000 and $2400, page 1 $2800 and $2C00.
  EXPECT_EQ(readSpace(m(), "ppu", 0x27FF, 1), Bytes{0x12});
  EXPECT_EQ(readSpace(m(), "ppu", 0x2800, 1), Bytes{0xC5});
  EXPECT_EQ(readSpace(m(), "ppu", 0x3800, 1), Bytes{0xC5}) << "$3000-$3EFF mirrors $2000";
}

TEST_F(FcDebugger, RangeAndSpaceErrors) {
  const auto range = [](const std::string& id, std::uint64_t size, std::uint64_t at,
                        std::uint64_t length) {
    return "空间 " + id + " 的大小是 " + std::to_string(size) + " 字节，访问 " +
           std::to_string(at) + " 起的 " + std::to_string(length) + " 字节超出范围";
  };
  ASSERT_EQ(range("board.ram", 2048, 2047, 2),
            "空间 board.ram 的大小是 2048 字节，访问 2047 起的 2 字节超出范围");
  struct Row {
    const char* space;
    std::uint32_t address;
    std::size_t length;
    std::uint64_t size;
  };
  const Row rows[] = {
      {"board.ram", 2047, 2, 2048}, {"board.ram", 2048, 1, 2048},
      {"cpu", 0xFFFF, 2, 65536},    {"cpu", 0x10000, 1, 65536},
      {"ppu", 0x3FFF, 2, 16384},    {"board.nametable", 2000, 100, 2048},
      {"chip.oam", 0, 257, 256},    {"chip.palette", 32, 1, 32},
  };
  for (const Row& row : rows) {
    const std::string message = range(row.space, row.size, row.address, row.length);
    Bytes buffer(row.length);
    EXPECT_TRUE(failsWith([&] { d().readMemory(row.space, row.address, buffer); },
                          "hardware.spaceOutOfRange", message))
        << "read " << row.space;
    EXPECT_TRUE(failsWith([&] { d().writeMemory(row.space, row.address, buffer); },
                          "hardware.spaceOutOfRange", message))
        << "write " << row.space;
  }
  // A refused write changes nothing, not even the part that fits.
  writeBytes(m(), "board.ram", 2047, {0x5A});
  EXPECT_THROW(writeBytes(m(), "board.ram", 2047, {1, 2}), shared::CoreError);
  EXPECT_EQ(readByte(m(), "board.ram", 2047), 0x5A);

  Bytes one(1);
  for (const char* id : {"xyz", "", "CPU", "cart.prg"}) {
    const std::string message = std::string("没有这个内存空间：") + id;
    EXPECT_TRUE(failsWith([&] { d().readMemory(id, 0, one); }, "hardware.unknownSpace", message));
    EXPECT_TRUE(failsWith([&] { d().writeMemory(id, 0, one); }, "hardware.unknownSpace", message));
    EXPECT_TRUE(failsWith([&] { d().resolve(id, 0); }, "hardware.unknownSpace", message));
  }
  EXPECT_TRUE(failsWith([&] { d().resolve("cpu", 0x10000); }, "hardware.spaceOutOfRange",
                        range("cpu", 65536, 65536, 1)));
  EXPECT_TRUE(failsWith([&] { d().resolve("ppu", 0x4000); }, "hardware.spaceOutOfRange",
                        range("ppu", 16384, 16384, 1)));
  EXPECT_TRUE(failsWith([&] { d().resolve("board.ram", 0); }, "hardware.unknownSpace",
                        "没有这个内存空间：board.ram"));
}

// ---- Address resolution ------------------------------------------------------------------

enum class Slot { horizontal, vertical, empty };

struct ResolveCase {
  Slot slot;
  const char* space;
  std::uint32_t address;
  hw::AddressTarget target;
};

const char* const kRam = "内部 RAM，$0000-$1FFF 每 2K 镜像一次";
const char* const kPpuRegs = "PPU 寄存器，$2000-$3FFF 每 8 字节镜像一次";
const char* const kApu = "APU 寄存器";
const char* const kPad = "手柄口（写 $4017 同时属于 APU 的帧计数器）";
const char* const kNone = "没有设备，读到总线上最近的值";
const char* const kCart = "由卡槽里的卡带响应";
const char* const kPattern = "图案表，由卡槽里的卡带响应";
const char* const kBoardNt = "名称表，由主板的显存响应（连法由卡带决定）";
const char* const kPalette = "调色板（每 32 字节镜像一次）";

std::vector<ResolveCase> resolveCases() {
  const Slot h = Slot::horizontal, v = Slot::vertical, e = Slot::empty;
  return {
      {h, "cpu", 0x0000, {"ram", "board.ram", 0, kRam}},
      {h, "cpu", 0x0801, {"ram", "board.ram", 1, kRam}},
      {h, "cpu", 0x1FFF, {"ram", "board.ram", 0x7FF, kRam}},
      {h, "cpu", 0x2000, {"register", "chip.ppu", 0, kPpuRegs}},
      {h, "cpu", 0x2009, {"register", "chip.ppu", 1, kPpuRegs}},
      {h, "cpu", 0x3FFF, {"register", "chip.ppu", 7, kPpuRegs}},
      {h, "cpu", 0x4000, {"register", "chip.apu", 0, kApu}},
      {h, "cpu", 0x4013, {"register", "chip.apu", 0x13, kApu}},
      {h, "cpu", 0x4014, {"register", "chip.dma", 0, "精灵 DMA"}},
      {h, "cpu", 0x4015, {"register", "chip.apu", 0x15, kApu}},
      {h, "cpu", 0x4016, {"register", "chip.pad", 0, kPad}},
      {h, "cpu", 0x4017, {"register", "chip.pad", 1, kPad}},
      {h, "cpu", 0x4018, {"none", "", 0, kNone}},
      {h, "cpu", 0x401F, {"none", "", 0, kNone}},
      {h, "cpu", 0x4020, {"cartridge", "", 0x4020, kCart}},
      {h, "cpu", 0x8000, {"cartridge", "", 0x8000, kCart}},
      {h, "cpu", 0xFFFF, {"cartridge", "", 0xFFFF, kCart}},
      {h, "ppu", 0x0000, {"cartridge", "", 0, kPattern}},
      {h, "ppu", 0x1FFF, {"cartridge", "", 0x1FFF, kPattern}},
      {h, "ppu", 0x2000, {"ram", "board.nametable", 0, kBoardNt}},
      {h, "ppu", 0x2405, {"ram", "board.nametable", 5, kBoardNt}},
      {h, "ppu", 0x2800, {"ram", "board.nametable", 1024, kBoardNt}},
      {h, "ppu", 0x2FFF, {"ram", "board.nametable", 2047, kBoardNt}},
      {h, "ppu", 0x3EFF, {"ram", "board.nametable", 1024 + 0x2FF, kBoardNt}},
      {v, "ppu", 0x2005, {"ram", "board.nametable", 5, kBoardNt}},
      {v, "ppu", 0x2405, {"ram", "board.nametable", 1024 + 5, kBoardNt}},
      {v, "ppu", 0x2800, {"ram", "board.nametable", 0, kBoardNt}},
      {v, "ppu", 0x2C10, {"ram", "board.nametable", 1024 + 0x10, kBoardNt}},
      {v, "ppu", 0x3400, {"ram", "board.nametable", 1024, kBoardNt}},
      {e, "ppu", 0x2C10, {"ram", "board.nametable", 0x10, kBoardNt}},
      {e, "ppu", 0x2400, {"ram", "board.nametable", 0, kBoardNt}},
      {h, "ppu", 0x3F00, {"ram", "chip.palette", 0, kPalette}},
      {h, "ppu", 0x3F10, {"ram", "chip.palette", 0, kPalette}},
      {h, "ppu", 0x3F14, {"ram", "chip.palette", 4, kPalette}},
      {h, "ppu", 0x3F11, {"ram", "chip.palette", 0x11, kPalette}},
      {h, "ppu", 0x3F3F, {"ram", "chip.palette", 0x1F, kPalette}},
      {h, "ppu", 0x3FFC, {"ram", "chip.palette", 0x0C, kPalette}},
      {e, "cpu", 0x8000, {"cartridge", "", 0x8000, kCart}},
  };
}

class FcResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(FcResolve, NamesWhatAnswersTheAddress) {
  const ResolveCase& c = GetParam();
  MachineConfig config;
  if (c.slot != Slot::empty)
    config.cartridge = plainProgram(verticalNrom(c.slot == Slot::vertical)).file;
  Rig rig(config);
  EXPECT_EQ(rig.m().debugger()->resolve(c.space, c.address), c.target);
}

std::string resolveCaseName(const ::testing::TestParamInfo<ResolveCase>& info) {
  const ResolveCase& c = info.param;
  static const char* const slots[] = {"H", "V", "Empty"};
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", c.address);
  return std::string(c.space) + hex + slots[static_cast<int>(c.slot)];
}

INSTANTIATE_TEST_SUITE_P(Table, FcResolve, ::testing::ValuesIn(resolveCases()), resolveCaseName);

// A write through "ppu" lands where resolve says, for both wirings.
TEST(FcResolveWiring, ResolvedNametableOffsetIsWhereTheByteLands) {
  for (const bool vertical : {false, true}) {
    Rig rig(withCartridge(plainProgram(verticalNrom(vertical)).file));
    bootstrap::FcMachine& m = rig.m();
    for (std::uint32_t address : {0x2013u, 0x2413u, 0x2813u, 0x2C13u, 0x3C13u}) {
      const hw::AddressTarget t = m.debugger()->resolve("ppu", address);
      const auto value = static_cast<std::uint8_t>(address >> 4);
      writeBytes(m, "ppu", address, {value});
      EXPECT_EQ(readByte(m, "board.nametable", static_cast<std::uint32_t>(t.offset)), value)
          << (vertical ? "vertical" : "horizontal") << " $" << std::hex << address;
    }
  }
}

// ---- State modules -------------------------------------------------------------------------

TEST_F(FcDebugger, PpuStateFieldsInOrderWithValues) {
  writeBytes(m(), "cpu", 0x2000, {0x01});
  writeBytes(m(), "cpu", 0x2001, {0x1E});
  writeBytes(m(), "cpu", 0x2005, {0x7D});  // X: coarse 15, fine 5
  writeBytes(m(), "cpu", 0x2005, {0x5E});  // Y: coarse 11, fine 6
  writeBytes(m(), "cpu", 0x2006, {0x3D});  // high byte only: the toggle stays set
  const std::vector<hw::StateField> fields = d().getState("ppu");
  const bootstrap::FcMachine& fc = m();
  const std::uint64_t status = (fc.ppu().vblankFlag() ? 128 : 0) +
                               (fc.ppu().sprite0Hit() ? 64 : 0) +
                               (fc.ppu().spriteOverflow() ? 32 : 0);
  const std::vector<hw::StateField> expected{
      {"scanline", static_cast<std::uint64_t>(fc.ppu().scanline()),
       "当前扫描线（0 到 261，261 是预渲染行）"},
      {"dot", static_cast<std::uint64_t>(fc.ppu().dot()), "当前点（0 到 340）"},
      {"frame", fc.ppu().frameCount(), "已完成的帧数"},
      {"vramAddress", fc.ppu().vramAddress(), "当前的显存地址 v（15 位）"},
      {"tempAddress", 0x3D6F, "临时显存地址 t（15 位）"},
      {"fineX", 5, "精细 X 滚动（0 到 7）"},
      {"writeToggle", 1, "写锁存 w"},
      {"vblank", fc.ppu().vblankFlag() ? 1u : 0u, "vblank 标志"},
      {"spriteZeroHit", fc.ppu().sprite0Hit() ? 1u : 0u, "精灵 0 命中标志"},
      {"spriteOverflow", fc.ppu().spriteOverflow() ? 1u : 0u, "精灵溢出标志"},
      {"control", 0x01, "$2000 的值"},
      {"mask", 0x1E, "$2001 的值"},
      {"status", status, "$2002 的当前取值（位 7 垂直消隐、位 6 精灵 0 命中、位 5 精灵溢出）"},
  };
  ASSERT_EQ(fields.size(), expected.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i], expected[i])
        << "field " << i << " (" << fields[i].name << " = $" << std::hex << fields[i].value << ")";
  }
  // The second $2006 write copies t into v and clears the toggle: at once in forced blank
  // (while rendering a few dots later, see PpuRegisters.AddressWriteReachesVAFewDotsOn...).
  writeBytes(m(), "cpu", 0x2001, {0x00});
  writeBytes(m(), "cpu", 0x2006, {0x21});
  EXPECT_EQ(stateValue(m(), "ppu", "vramAddress"), 0x3D21u);
  EXPECT_EQ(stateValue(m(), "ppu", "writeToggle"), 0u);
}

// The scanline's range is the frame the picture unit runs: NTSC's 262 lines or Dendy's 312/313.
TEST(FcDebuggerTiming, ScanlineRangeFollowsTheFrameLines) {
  struct Case {
    const char* name;
    MachineConfig config;
    const char* description;
  };
  const Case cases[] = {
      {"ntsc", withCartridge(plainProgram().file), "当前扫描线（0 到 261，261 是预渲染行）"},
      {"dendy", withCartridge(plainProgram().file).dendyTiming(),
       "当前扫描线（0 到 311，311 是预渲染行）"},
      {"dendy313", withCartridge(plainProgram().file).dendyTiming(313),
       "当前扫描线（0 到 312，312 是预渲染行）"},
  };
  for (const Case& c : cases) {
    Rig rig(c.config);
    const auto fields = rig.m().debugger()->getState("ppu");
    ASSERT_FALSE(fields.empty()) << c.name;
    EXPECT_EQ(fields[0].name, "scanline") << c.name;
    EXPECT_EQ(fields[0].description, c.description) << c.name;
  }
}

TEST_F(FcDebugger, PpuStatusFieldFollowsTheFlags) {
  runIntoVblank();
  EXPECT_EQ(stateValue(m(), "ppu", "status") & 0x80, 0x80u);
  EXPECT_EQ(stateValue(m(), "ppu", "scanline"), static_cast<std::uint64_t>(m().ppu().scanline()));
  EXPECT_GE(m().ppu().scanline(), 241);
}

TEST_F(FcDebugger, StateModuleErrors) {
  EXPECT_TRUE(
      failsWith([&] { d().setState("ppu", {}); }, "hardware.invalidState", "ppu 的状态只读"));
  EXPECT_TRUE(failsWith(
      [&] {
        d().setState("ppu", {{"control", 0, ""}});
      },
      "hardware.invalidState", "ppu 的状态只读"));
  EXPECT_EQ(stateValue(m(), "ppu", "control"), 0u);
  for (const char* name : {"foo", "board", "PPU", ""}) {
    const std::string message = std::string("没有这个状态模块：") + name;
    EXPECT_TRUE(failsWith([&] { d().getState(name); }, "hardware.invalidState", message));
    EXPECT_TRUE(failsWith([&] { d().setState(name, {}); }, "hardware.invalidState", message));
  }
}

TEST_F(FcDebugger, CpuStateRoundTrip) {
  m().runMasterCycles(12 * 50);
  std::vector<hw::StateField> fields = d().getState("cpu");
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields[0].name, "pc");
  EXPECT_EQ(fields[0].value, m().cpuRegisters().pc);
  d().setState("cpu", {{"a", 0x42, ""}, {"x", 0x17, ""}, {"pc", 0xC123, ""}});
  const hw::CpuRegisters r = m().cpuRegisters();
  EXPECT_EQ(r.a, 0x42);
  EXPECT_EQ(r.x, 0x17);
  EXPECT_EQ(r.pc, 0xC123);
  EXPECT_EQ(stateValue(m(), "cpu", "a"), 0x42u);
  EXPECT_EQ(stateValue(m(), "cpu", "x"), 0x17u);
  EXPECT_EQ(stateValue(m(), "cpu", "pc"), 0xC123u);
}

TEST_F(FcDebugger, PaletteIsSixtyFourOpaqueColours) {
  const Bytes colours = d().palette();
  ASSERT_EQ(colours.size(), 256u);
  const auto table = m().ppu().palette();
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(colours[i * 4 + 3], 0xFF) << "alpha of colour " << i;
    const std::uint32_t rgba = colours[i * 4] | colours[i * 4 + 1] << 8 | colours[i * 4 + 2] << 16 |
                               std::uint32_t{colours[i * 4 + 3]} << 24;
    EXPECT_EQ(rgba, table[i]) << "colour " << i;
  }
}

// ---- Steps and breakpoints ------------------------------------------------------------------

TEST_F(FcDebugger, StepsCountInstructionsScanlinesAndFrames) {
  hw::MachineDebugger* debugger = m().debugger();
  const std::uint64_t cycles = m().cpuRegisters().cycles;
  // LDA abs, STA abs, INC abs: 14 cycles.
  hw::StepResult r = debugger->step(hw::StepUnit::instruction, 3, false);
  EXPECT_EQ(r, (hw::StepResult{3, 14, 0}));
  EXPECT_EQ(m().cpuRegisters().cycles - cycles, 14u);

  r = debugger->step(hw::StepUnit::cycle, 5, false);  // NOP, JMP: at least 5
  EXPECT_EQ(r, (hw::StepResult{2, 5, 0}));

  const std::int32_t line = m().ppu().scanline();
  r = debugger->step(hw::StepUnit::scanline, 2, false);
  EXPECT_EQ(m().ppu().scanline(), (line + 2) % 262);
  // A line is 113.67 CPU cycles; the step ends on the instruction that crosses the second.
  EXPECT_GE(r.cycles, 114u);
  EXPECT_LE(r.cycles, 2 * 114u + 6);

  const std::uint64_t frames = m().ppu().frameCount();
  r = debugger->step(hw::StepUnit::frame, 2, false);
  EXPECT_EQ(r.frames, 2u);
  EXPECT_EQ(m().ppu().frameCount(), frames + 2);
  EXPECT_GT(r.instructions, 2000u);

  EXPECT_EQ(debugger->step(hw::StepUnit::instruction, 0, false), hw::StepResult{});
}

TEST_F(FcDebugger, ExecuteBreakpointStopsRunFrameEarly) {
  const std::uint16_t inc = static_cast<std::uint16_t>(plainProgram().reset + 6);
  m().runFrame();
  const std::uint64_t frames = m().ppu().frameCount();
  const hw::Breakpoint bp =
      m().debugger()->addBreakpoint(hw::BreakpointKind::execute, inc, inc, "");
  m().runFrame();
  EXPECT_EQ(m().ppu().frameCount(), frames) << "the frame was cut short";
  EXPECT_EQ(m().cpuRegisters().pc, inc);
  EXPECT_EQ(m().debugger()->listBreakpoints().size(), 1u);
  const hw::BreakpointHit hit = m().debugger()->takeHit();
  EXPECT_TRUE(hit.present);
  EXPECT_EQ(hit.id, bp.id);
  EXPECT_EQ(hit.address, inc);
  EXPECT_FALSE(m().debugger()->takeHit().present) << "a hit is taken once";
  // Resuming runs the instruction the hit stopped at, then stops there again next time round.
  m().runFrame();
  EXPECT_EQ(m().ppu().frameCount(), frames);
  EXPECT_EQ(m().cpuRegisters().pc, inc);
  EXPECT_TRUE(m().debugger()->takeHit().present);
  EXPECT_TRUE(m().debugger()->removeBreakpoint(bp.id));
  m().runFrame();
  EXPECT_EQ(m().ppu().frameCount(), frames + 1) << "without the breakpoint the frame completes";
}

TEST_F(FcDebugger, BreakpointAtTheResetTargetHitsBeforeTheFirstInstruction) {
  const std::uint16_t entry = plainProgram().reset;
  m().runMasterCycles(12 * 100);
  m().debugger()->addBreakpoint(hw::BreakpointKind::execute, entry, entry, "");
  m().reset();
  const std::uint64_t cycles = m().cpuRegisters().cycles;
  m().runFrame();
  EXPECT_EQ(m().cpuRegisters().pc, entry);
  EXPECT_EQ(m().cpuRegisters().cycles, cycles) << "nothing ran";
  EXPECT_TRUE(m().debugger()->takeHit().present);
}

TEST_F(FcDebugger, WriteBreakpointStopsAfterTheInstruction) {
  m().runFrame();
  const std::uint64_t frames = m().ppu().frameCount();
  m().debugger()->addBreakpoint(hw::BreakpointKind::write, 0x0301, 0x0301, "");
  m().runFrame();
  EXPECT_EQ(m().ppu().frameCount(), frames);
  EXPECT_EQ(m().cpuRegisters().pc, plainProgram().reset + 6) << "stopped after STA $0301";
  const hw::BreakpointHit hit = m().debugger()->takeHit();
  EXPECT_TRUE(hit.present);
  EXPECT_EQ(hit.kind, hw::BreakpointKind::write);
  EXPECT_EQ(hit.address, 0x0301);
  // Debugger writes run with breakpoints muted.
  writeBytes(m(), "cpu", 0x0301, {0x01});
}

}  // namespace
}  // namespace velbra::fctest::rig
