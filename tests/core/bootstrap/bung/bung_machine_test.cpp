// The Bung machine: the test BIOS handing its game over, timing per BIOS kind and after the
// switch to NTSC, input, and the debugger face.

#include <gtest/gtest.h>

#include "bung_rig.hpp"
#include "failure_text.hpp"
#include "golden_picture.hpp"
#include "machine_probes.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using bungtest::makeBung;
using testsupport::failureOf;
using testsupport::peekCpu;

TEST(BungMachine, BiosHandsTheGameOverAndItDrawsTheTestScreen) {
  auto machine = makeBung();
  machine->powerOn();
  for (int i = 0; i < 8; ++i) machine->runFrame();
  BungBoard& board = machine->bungBoard();
  EXPECT_FALSE(board.loadMode());
  ASSERT_TRUE(board.gameStarted());
  EXPECT_EQ(board.mapperType(), 2);
  EXPECT_EQ(board.cpuWindow(2), std::make_pair(true, 14u));
  EXPECT_EQ(board.cpuWindow(3), std::make_pair(true, 15u));
  EXPECT_EQ(peekCpu(*machine, 0x00F0), 0x42);
  EXPECT_TRUE(machine->ntsc());
  EXPECT_EQ(machine->ppu().scanline() < 262, true);
  EXPECT_TRUE(testsupport::matchesGolden(testsupport::imageOf(machine->frame()),
                                         VELBRA_BUNG_GOLDEN_DIR, "bung_game_screen"));
  const auto fields = machine->getState("board");
  EXPECT_EQ(fields[0].value, 0u);  // loadMode
  EXPECT_EQ(fields[1].value, 1u);  // diskGame
}

TEST(BungMachine, FramesPerSecondPerBiosKindAndAfterTheGameStarts) {
  struct Case {
    std::vector<std::uint8_t> bios;
    double fps;
    std::int32_t lines;
    std::int64_t keyboardHalf;
  } cases[] = {
      {bungtest::testBios(), 26601712.0 / (312 * 1705), 312, 64 * 15},
      {bungtest::bios128k(false), 26601712.0 / (310 * 1705), 310, 64 * 15},
      {bungtest::bios128k(true), 26601712.0 / (310 * 1705), 310, 128 * 15},
  };
  for (Case& c : cases) {
    auto machine = makeBung(c.bios);
    EXPECT_DOUBLE_EQ(machine->framesPerSecond(), c.fps);
    EXPECT_NEAR(machine->framesPerSecond(), c.lines == 312 ? 50.0070 : 50.3296, 1e-4);
    EXPECT_EQ(machine->bungBoard().linesPerFrame(), c.lines);
    EXPECT_EQ(machine->keyboard().halfPeriod(), c.keyboardHalf);
  }
  auto machine = makeBung();
  machine->powerOn();
  for (int i = 0; i < 4; ++i) machine->runFrame();
  ASSERT_TRUE(machine->ntsc());
  EXPECT_NEAR(machine->framesPerSecond(), 60.0985, 1e-4);
  EXPECT_DOUBLE_EQ(machine->framesPerSecond(), 26846587.5 / (262 * 1705));
  machine->reset();  // a soft reset keeps NTSC
  EXPECT_TRUE(machine->ntsc());
  machine->powerOn();
  EXPECT_FALSE(machine->ntsc());
  EXPECT_DOUBLE_EQ(machine->framesPerSecond(), 26601712.0 / (312 * 1705));
}

TEST(BungMachine, PortsInputAndStates) {
  auto machine = makeBung();
  EXPECT_EQ(failureOf([&] { machine->setPad(1, 0); }),
            "hardware.portNotFound 邦谷只有 1 个手柄口，编号为 0");
  EXPECT_EQ(failureOf([&] { machine->saveState(); }),
            "hardware.stateUnsupported 这个主机型号不支持存档");
  EXPECT_EQ(machine->tapeDeck(), nullptr);
  EXPECT_EQ(machine->floppyDriveCount(), 1);
  machine->powerOn();
  const hw::InputEvent click = hw::MouseInput{hw::MouseInput::kDown, 10, 10, 0, 0, 1, 0};
  machine->sendInput(&click);
  EXPECT_TRUE(machine->mouse().hasChange(0));
  EXPECT_EQ(machine->mouse().takeReport().buttons, 1);
  const hw::InputEvent key = hw::KeyInput{"KeyA", true};
  machine->sendInput(&key);
  machine->sendInput(nullptr);
}

TEST(BungMachineDebugger, SpacesResolveAndBoardFields) {
  auto machine = makeBung();
  const auto spaces = machine->listSpaces();
  ASSERT_EQ(spaces.size(), 14u);
  EXPECT_EQ(spaces[3].size, 32768u);
  EXPECT_FALSE(spaces[3].writable);
  EXPECT_EQ(spaces[11].id, "board.tileBanks");
  const auto fields = machine->getState("board");
  ASSERT_EQ(fields.size(), 71u);
  EXPECT_EQ(fields[7].name, "r4180");
  EXPECT_EQ(fields.back().name, "r41BF");
  EXPECT_EQ(fields[7 + 3].value, 0xFFu);  // r3 after reset
  using T = hw::AddressTarget;
  EXPECT_EQ(machine->resolve("cpu", 0x4183),
            (T{"register", "board.registers", 3, "整机寄存器（$4180-$41BF）"}));
  EXPECT_EQ(machine->resolve("cpu", 0x5001), (T{"ram", "board.boardRam", 0x1001, "主板 RAM"}));
  EXPECT_EQ(machine->resolve("cpu", 0xF000), (T{"rom", "board.rom", 0x7000, "BIOS ROM"}));
  EXPECT_EQ(machine->resolve("cpu", 0x8000).region, "board.programRam");
  EXPECT_EQ(machine->resolve("cpu", 0x4100).region, "board.boardRam");
  EXPECT_EQ(machine->resolve("cpu", 0x4050).kind, "none");
  EXPECT_EQ(machine->resolve("cpu", 0x4016).description,
            "手柄 1（写 $4017 同时属于 APU 的帧计数器）");
  EXPECT_EQ(machine->resolve("ppu", 0x0401),
            (T{"ram", "board.characterRam", 0x401, "图案区，字符 RAM"}));
  EXPECT_EQ(machine->resolve("ppu", 0x2401),
            (T{"ram", "board.nametable", 0x401, "名称表，名称表显存"}));
  EXPECT_EQ(failureOf([&] { machine->writeMemory("board.rom", 0, std::vector<std::uint8_t>{1}); }),
            "hardware.spaceReadOnly 空间 board.rom 是只读的");
  EXPECT_EQ(failureOf([&] { machine->setState("board", {}); }),
            "hardware.invalidState board 的状态只读");
  machine->writeMemory("board.tileBanks", 4095, std::vector<std::uint8_t>{7});
  std::uint8_t b = 0;
  machine->readMemory("board.tileBanks", 4095, {&b, 1});
  EXPECT_EQ(b, 7);
}

}  // namespace
}  // namespace velbra::bootstrap

namespace velbra::bootstrap {
namespace {

class PrinterSink final : public contracts::hardware::PrinterOutput {
 public:
  void printPage(const contracts::hardware::PrinterPage&) override {}
  std::uint8_t model() const override { return 1; }
  std::uint8_t paper() const override { return 0; }
};

TEST(BungMachine, PrinterTakesTheLatchOnTheStrobeAndFeedsOnCarriageReturn) {
  auto machine = std::make_unique<BungMachine>(bungtest::testBios(), nullptr, nullptr,
                                               std::make_shared<PrinterSink>());
  machine->powerOn();
  auto* printer = dynamic_cast<logic::hardware::PrinterEscp*>(machine->printer());
  ASSERT_NE(printer, nullptr);
  auto& bus = machine->cpuBus();
  const auto send = [&](std::uint8_t byte) {
    bus.write(0x4184, byte);
    bus.write(0x4186, 0x00);
    bus.write(0x4186, 0x01);  // the rising strobe hands the latch over
  };
  send('A');
  ASSERT_TRUE(printer->pageStarted());
  const std::int32_t y = printer->y();
  EXPECT_GT(printer->x(), 0);
  send(13);
  EXPECT_EQ(printer->x(), 0);
  EXPECT_EQ(printer->y(), y + printer->lineSpacing());
  bus.write(0x4186, 0x01);  // no edge: nothing sent
  EXPECT_EQ(printer->y(), y + printer->lineSpacing());
}

}  // namespace
}  // namespace velbra::bootstrap
