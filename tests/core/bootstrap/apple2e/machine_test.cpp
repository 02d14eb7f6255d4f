// The Apple IIe and enhanced IIe machines: the self-written 80-column test ROM
// (roms/col80.s, assembled with ca65 at build time) on both models, the processor choice,
// the debugger's spaces and state modules, and the timing the IIe adds ($C019).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/apple2e/apple2e_machine.hpp"
#include "failure_text.hpp"
#include "golden_picture.hpp"
#include "idle_rom.hpp"
#include "shared/core_error.hpp"
#include "testdata.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;

std::vector<std::uint8_t> testRom() {
  return testsupport::readFileBytes(VELBRA_TEST_ROM_DIR "/apple2e_col80.bin");
}

std::vector<std::uint8_t> idleRom() {
  return testsupport::idleRom(0x4000);
}

std::unique_ptr<Apple2eMachine> makeMachine(bool enhanced, std::vector<std::uint8_t> rom,
                                            bool z80 = false, bool ramCard = false) {
  return std::make_unique<Apple2eMachine>(Apple2eVariant{enhanced}, std::move(rom), nullptr,
                                          nullptr, nullptr, nullptr, z80, ramCard, nullptr);
}

void expectGolden(const std::string& name, const hw::PpuFrame& frame) {
  ASSERT_EQ(frame.width, 560u);
  EXPECT_TRUE(
      testsupport::matchesGolden(testsupport::imageOf(frame), VELBRA_APPLE2E_GOLDEN_DIR, name));
}

// One 80-column text row as ASCII: even columns from auxiliary memory, odd from main.
std::string textRow80(Apple2eMachine& m, int row) {
  const auto address = static_cast<std::uint32_t>(0x400 + (row & 7) * 128 + (row >> 3) * 40);
  std::vector<std::uint8_t> aux(40), main(40);
  m.readMemory("board.aux", address, aux);
  m.readMemory("board.ram", address, main);
  std::string out;
  for (int c = 0; c < 40; ++c) {
    for (std::uint8_t b : {aux[c], main[c]}) out.push_back(static_cast<char>(b & 0x7F));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(Apple2eMachineTest, TestRomShows80ColumnsOnBothModels) {
  const std::vector<std::uint8_t> rom = testRom();
  ASSERT_EQ(rom.size(), 0x4000u) << "the ca65 build of the test ROM";
  for (const bool enhanced : {false, true}) {
    SCOPED_TRACE(enhanced ? "apple2ee" : "apple2e");
    auto machine = makeMachine(enhanced, rom);
    EXPECT_EQ(machine->cpu().cmos(), enhanced);
    machine->powerOn();
    // The ROM is done within four frames; the picture shows it from the frame after.
    for (int i = 0; i < 6; ++i) machine->runFrame();
    EXPECT_EQ(textRow80(*machine, 0).substr(22), "VELBRA APPLE IIE 80-COLUMN TEST ROM");
    EXPECT_EQ(textRow80(*machine, 2).size(), 80u);
    EXPECT_EQ(textRow80(*machine, 8), enhanced ? "CPU: 65C02" : "CPU: 6502");
    EXPECT_EQ(textRow80(*machine, 9), "SWITCH READ-BACK OK");
    EXPECT_EQ(textRow80(*machine, 10), "AUXILIARY MEMORY OK");
    EXPECT_EQ(textRow80(*machine, 11), "EXPANSION ROM OK");
    const Apple2eBoard::MemorySwitches& m = machine->board().memory();
    EXPECT_TRUE(m.column80 && m.store80 && m.altCharset);
    // The plain IIe shows inverse capitals where the enhanced one has MouseText.
    expectGolden(enhanced ? "apple2ee_col80" : "apple2e_col80", machine->frame());
  }
}

TEST(Apple2eMachineTest, DoubleHiresColourBandsFromBothMemories) {
  auto machine = makeMachine(false, idleRom());
  machine->powerOn();
  // Sixteen bands of twelve lines, band v in double-resolution colour v: seven 4-bit groups
  // across aux, main, aux, main bytes of each column pair.
  std::vector<std::uint8_t> aux(0x2000, 0), main(0x2000, 0);
  for (int line = 0; line < 192; ++line) {
    const std::uint32_t v = static_cast<std::uint32_t>(line / 12);
    std::uint32_t w = 0;
    for (int k = 0; k < 7; ++k) w |= v << (4 * k);
    const int offset = (line & 7) * 0x400 + ((line >> 3) & 7) * 0x80 + (line >> 6) * 40;
    for (int c = 0; c < 40; c += 2) {
      aux[offset + c] = static_cast<std::uint8_t>(w & 0x7F);
      main[offset + c] = static_cast<std::uint8_t>((w >> 7) & 0x7F);
      aux[offset + c + 1] = static_cast<std::uint8_t>((w >> 14) & 0x7F);
      main[offset + c + 1] = static_cast<std::uint8_t>((w >> 21) & 0x7F);
    }
  }
  machine->writeMemory("board.aux", 0x2000, aux);
  machine->writeMemory("board.ram", 0x2000, main);
  // Graphics, high resolution, 80 columns, double resolution (annunciator 3 off).
  for (const std::uint16_t a : {0xC050, 0xC057, 0xC00D, 0xC05E}) {
    machine->writeMemory("cpu", a, std::vector<std::uint8_t>{0});
  }
  ASSERT_TRUE(machine->board().memory().doubleHires);
  machine->runFrame();
  machine->runFrame();
  const hw::PpuFrame frame = machine->frame();
  const auto palette = logic::hardware::VideoApple2::palette();
  for (std::uint32_t v = 0; v < 16; ++v) {
    const std::uint32_t want = palette[((v & 7) << 1) | (v >> 3)];
    EXPECT_EQ(frame.pixels[(v * 24 + 12) * 560 + 280], want) << "band " << v;
  }
  expectGolden("apple2e_double_hires", frame);
}

TEST(Apple2eMachineTest, ModelsDifferOnlyInProcessorAndCharacterRom) {
  auto plain = makeApple2eMachine("apple2e", idleRom(), nullptr, nullptr, nullptr, nullptr, false,
                                  false, nullptr);
  auto enhanced = makeApple2eMachine("apple2ee", idleRom(), nullptr, nullptr, nullptr, nullptr,
                                     false, false, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(enhanced, nullptr);
  EXPECT_FALSE(static_cast<Apple2eMachine&>(*plain).cpu().cmos());
  EXPECT_TRUE(static_cast<Apple2eMachine&>(*enhanced).cpu().cmos());
  EXPECT_FALSE(static_cast<Apple2eMachine&>(*plain).board().enhanced());
  EXPECT_TRUE(static_cast<Apple2eMachine&>(*enhanced).board().enhanced());
  EXPECT_EQ(makeApple2eMachine("apple2", idleRom(), nullptr, nullptr, nullptr, nullptr, false,
                               false, nullptr),
            nullptr);
  EXPECT_EQ(plain->debugger()->listSpaces().size(), enhanced->debugger()->listSpaces().size());
  EXPECT_DOUBLE_EQ(plain->framesPerSecond(), 14'318'180.0 / 238'944.0);
  // The alternate sets differ only in $40-$5F (MouseText), the primary sets not at all.
  const auto a = apple2eCharacterRom(false);
  const auto b = apple2eCharacterRom(true);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t glyph = i / 8;
    if (glyph >= 256 + 0x40 && glyph < 256 + 0x60) continue;
    ASSERT_EQ(a[i], b[i]) << "glyph " << glyph;
  }
  EXPECT_NE(a[(256 + 0x40) * 8 + 2], b[(256 + 0x40) * 8 + 2]);
  // 'A' normal at $C1, inverse at $01.
  EXPECT_EQ(a[0xC1 * 8 + 0], 0x08);
  EXPECT_EQ(a[0x01 * 8 + 0], 0x77);
}

TEST(Apple2eMachineTest, RomSizeAndPortErrors) {
  const std::string wrong =
      testsupport::failureOf([] { makeMachine(false, std::vector<std::uint8_t>(0x3000)); });
  EXPECT_EQ(wrong, "hardware.invalidArgument 苹果 IIe 的 ROM 必须是 16384 字节，收到 12288 字节");
  auto machine = makeMachine(false, idleRom());
  EXPECT_EQ(machine->controllerPortCount(), 1);
  EXPECT_EQ(testsupport::failureOf([&] { machine->setPad(1, 0); }),
            "hardware.portNotFound 苹果 IIe 只有 1 个手柄口，编号为 0");
  EXPECT_EQ(testsupport::failureOf([&] { machine->saveState(); }),
            "hardware.stateUnsupported 这个主机型号不支持存档");
  EXPECT_EQ(testsupport::failureOf([&] { machine->loadState({}); }),
            "hardware.stateUnsupported 这个主机型号不支持读档");
}

TEST(Apple2eMachineTest, SpacesWithAndWithoutTheMemoryCard) {
  const std::vector<std::string> ids{
      "cpu",       "board.ram", "board.aux", "board.languageCard", "board.auxLanguageCard",
      "board.rom", "board.prom"};
  auto plain = makeMachine(false, idleRom());
  std::vector<hw::MemorySpace> spaces = plain->listSpaces();
  ASSERT_EQ(spaces.size(), 7u);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(spaces[i].id, ids[i]);
  EXPECT_EQ(spaces[5].size, 16384u);
  EXPECT_FALSE(spaces[5].writable);
  auto carded = makeMachine(false, idleRom(), false, true);
  spaces = carded->listSpaces();
  ASSERT_EQ(spaces.size(), 8u);
  EXPECT_EQ(spaces[7].id, "board.ramCard");

  std::vector<std::uint8_t> one(1);
  EXPECT_EQ(testsupport::failureOf([&] { plain->readMemory("board.ramCard", 0, one); }),
            "hardware.unknownSpace 没有这个内存空间：board.ramCard");
  EXPECT_EQ(testsupport::failureOf([&] { plain->writeMemory("board.rom", 0, one); }),
            "hardware.spaceReadOnly 空间 board.rom 是只读的");
  EXPECT_EQ(testsupport::failureOf([&] { plain->writeMemory("board.prom", 0, one); }),
            "hardware.spaceReadOnly 空间 board.prom 是只读的");
  EXPECT_EQ(
      testsupport::failureOf([&] { plain->readMemory("board.aux", 0xC000, one); }).substr(0, 24),
      "hardware.spaceOutOfRange");
  // Storage spaces are the board's memory: a debugger write lands in aux, the CPU sees it
  // through RAMRD.
  plain->powerOn();
  plain->writeMemory("board.aux", 0x0300, std::vector<std::uint8_t>{0x9C});
  plain->writeMemory("cpu", 0xC003, std::vector<std::uint8_t>{0});  // a real bus write
  EXPECT_TRUE(plain->board().memory().ramRead);
  plain->readMemory("cpu", 0x0300, one);
  EXPECT_EQ(one[0], 0x9C);
  plain->readMemory("cpu", 0xC002, one);  // a peek flips nothing
  EXPECT_TRUE(plain->board().memory().ramRead);
}

TEST(Apple2eMachineTest, ResolveNamesTheRegionBehindEachAddress) {
  auto machine = makeMachine(true, idleRom(), false, true);
  machine->powerOn();
  struct Case {
    std::uint16_t address;
    const char* kind;
    const char* region;
    std::uint32_t offset;
  };
  const auto check = [&](const Case& c) {
    const hw::AddressTarget t = machine->resolve("cpu", c.address);
    EXPECT_EQ(t.kind, c.kind) << c.address;
    EXPECT_EQ(t.region, c.region) << c.address;
    EXPECT_EQ(t.offset, c.offset) << c.address;
  };
  for (const Case& c :
       {Case{0x0200, "ram", "board.ram", 0x200}, Case{0xC030, "register", "board.registers", 0x30},
        Case{0xC100, "none", "", 0}, Case{0xC300, "rom", "board.rom", 0x300},
        Case{0xC600, "rom", "board.prom", 0}, Case{0xC800, "none", "", 0},
        Case{0xE000, "rom", "board.rom", 0x2000}}) {
    check(c);
  }
  machine->writeMemory("cpu", 0xC009, std::vector<std::uint8_t>{0});  // ALTZP
  check({0x0000, "ram", "board.aux", 0});
  machine->cpuBus().read(0xC083);
  check({0xD000, "ram", "board.auxLanguageCard", 0x1000});
  machine->writeMemory("cpu", 0xC0C3, std::vector<std::uint8_t>{0});  // memory card read and write
  EXPECT_EQ(machine->resolve("cpu", 0xD000).region, "board.ramCard");
  EXPECT_EQ(machine->resolve("cpu", 0xC100).description, "打印机接口卡的驱动程序（槽 1）");
  EXPECT_EQ(testsupport::failureOf([&] { machine->resolve("cpu", 0x10000); }).substr(0, 24),
            "hardware.spaceOutOfRange");
  EXPECT_EQ(testsupport::failureOf([&] { machine->resolve("board.ram", 0); }),
            "hardware.unknownSpace 没有这个内存空间：board.ram");
}

TEST(Apple2eMachineTest, StateModules) {
  auto machine = makeMachine(false, idleRom());
  machine->powerOn();
  EXPECT_EQ(machine->stateModules(), (std::vector<std::string>{"cpu", "board", "disk"}));
  const std::vector<hw::StateField> board = machine->getState("board");
  ASSERT_EQ(board.size(), 17u);
  EXPECT_EQ(board[0].name, "text");
  EXPECT_EQ(board[0].value, 1u);
  EXPECT_EQ(board[13].name, "intC8Rom");
  EXPECT_EQ(board[16].name, "languageCardBank2");
  EXPECT_EQ(testsupport::failureOf([&] { machine->getState("z80"); }),
            "hardware.invalidState 没有这个状态模块：z80");
  EXPECT_EQ(testsupport::failureOf([&] { machine->setState("board", {}); }),
            "hardware.invalidState board 的状态只读");

  auto z80 = makeMachine(false, idleRom(), true);
  EXPECT_EQ(z80->stateModules(), (std::vector<std::string>{"cpu", "z80", "board", "disk"}));
  EXPECT_EQ(z80->getState("z80").size(), 9u);
}

TEST(Apple2eMachineTest, VerticalBlankBitAndTheZ80SwitchBehindIntCxRom) {
  auto machine = makeMachine(false, idleRom(), true);
  machine->powerOn();
  auto& bus = machine->cpuBus();
  const hw::MasterTime frameStart = machine->clock().now();
  const auto runToLine = [&](std::int64_t line) {
    machine->runMasterCycles(frameStart + line * 912 + 100 - machine->clock().now());
  };
  runToLine(10);
  EXPECT_NE(bus.read(0xC019) & 0x80, 0);
  runToLine(191);
  EXPECT_NE(bus.read(0xC019) & 0x80, 0);
  runToLine(192);
  EXPECT_EQ(bus.read(0xC019) & 0x80, 0);
  runToLine(261);
  EXPECT_EQ(bus.read(0xC019) & 0x80, 0);

  bus.write(0xC007, 0);  // INTCXROM: $C400 is the internal ROM, the Z80 card is cut off
  bus.write(0xC400, 0);
  EXPECT_FALSE(machine->z80Card()->active());
  bus.write(0xC006, 0);
  bus.write(0xC400, 0);
  EXPECT_TRUE(machine->z80Card()->active());
}

TEST(Apple2eMachineTest, FramesRunOnlyWhenPoweredAndHeldKeysRepeatOnTheFrameClock) {
  auto machine = makeMachine(false, idleRom());
  machine->runFrame();  // not powered: nothing happens
  EXPECT_EQ(machine->clock().now(), 0);
  machine->powerOn();
  machine->runFrame();
  EXPECT_EQ(machine->video().completedFrames(), 1u);
  machine->runFrame();
  EXPECT_EQ(machine->video().completedFrames(), 2u);

  const hw::InputEvent down = hw::KeyInput{"KeyA", true};
  machine->sendInput(&down);
  auto& bus = machine->cpuBus();
  EXPECT_EQ(bus.read(0xC010) & 0x7F, 'A');  // lower case is off: caps lock starts on
  int repeats = 0;
  for (int frame = 0; frame < 64; ++frame) {
    machine->runFrame();
    if ((bus.read(0xC000) & 0x80) != 0) {
      ++repeats;
      bus.read(0xC010);
    }
  }
  // The first repeat comes after about 48 frames, then one every four.
  EXPECT_GE(repeats, 3);
  EXPECT_LE(repeats, 6);
  const hw::InputEvent up = hw::KeyInput{"KeyA", false};
  machine->sendInput(&up);
  for (int frame = 0; frame < 8; ++frame) machine->runFrame();
  EXPECT_EQ(bus.read(0xC000) & 0x80, 0);
}

}  // namespace
}  // namespace velbra::bootstrap
