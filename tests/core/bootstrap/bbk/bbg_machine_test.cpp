// The BBK machine booting its test BIOS, its timing, ports, media and debugger face.

#include <gtest/gtest.h>

#include "bbk_rig.hpp"
#include "failure_text.hpp"
#include "golden_picture.hpp"
#include "machine_probes.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using bbktest::makeBbk;
using testsupport::failureOf;
using testsupport::imageOf;
using testsupport::peekCpu;

void bootToIdle(BbgMachine& machine) {
  machine.powerOn();
  for (int i = 0; i < 6; ++i) machine.runFrame();
}

TEST(BbgMachine, BothModelsBootTheirBiosAndDrawTheTestScreen) {
  for (const BbgVariant* variant : {&kBbg1, &kBbg98}) {
    auto machine = makeBbk(*variant);
    ASSERT_EQ(machine->bbgBoard().bios().size(), variant->biosSize);
    bootToIdle(*machine);
    EXPECT_EQ(peekCpu(*machine, 0x00F0), 0x42) << variant->id;
    EXPECT_TRUE(
        testsupport::matchesGolden(imageOf(machine->frame()), VELBRA_BBK_GOLDEN_DIR, "bbk_screen"))
        << variant->id;
  }
}

TEST(BbgMachine, TimingIsTheFixedPalRate) {
  auto machine = makeBbk();
  EXPECT_DOUBLE_EQ(machine->framesPerSecond(), 26601712.0 / (312 * 1705));
  // One master clock and fifteen both ask the CPU for one cycle (one whole instruction).
  auto other = makeBbk();
  machine->powerOn();
  other->powerOn();
  machine->runMasterCycles(1);
  other->runMasterCycles(15);
  EXPECT_EQ(machine->cpuRegisters().cycles, other->cpuRegisters().cycles);
  EXPECT_EQ(machine->cpuRegisters().pc, other->cpuRegisters().pc);
  const std::uint64_t before = machine->cpuRegisters().cycles;
  machine->runMasterCycles(0);
  EXPECT_EQ(machine->cpuRegisters().cycles, before);
  machine->runFrame();
  EXPECT_EQ(machine->ppu().frameCount(), 1u);
}

TEST(BbgMachine, PortsStatesAndUnpoweredCalls) {
  auto machine = makeBbk();
  EXPECT_EQ(machine->controllerPortCount(), 1);
  EXPECT_EQ(failureOf([&] { machine->setPad(1, 0); }),
            "hardware.portNotFound 步步高只有 1 个手柄口，编号为 0");
  EXPECT_EQ(failureOf([&] { machine->setPad(0, 0x81); }), "");
  EXPECT_EQ(failureOf([&] { machine->saveState(); }),
            "hardware.stateUnsupported 这个主机型号不支持存档");
  EXPECT_EQ(failureOf([&] { machine->loadState({}); }),
            "hardware.stateUnsupported 这个主机型号不支持读档");
  machine->runFrame();  // not powered: nothing
  machine->reset();
  EXPECT_EQ(machine->ppu().frameCount(), 0u);
  EXPECT_EQ(machine->floppyDriveCount(), 1);
  EXPECT_NE(machine->floppyDrive(0), nullptr);
  EXPECT_EQ(machine->floppyDrive(1), nullptr);
  EXPECT_EQ(machine->printer(), nullptr);
  EXPECT_NE(machine->tapeDeck(), nullptr);
  EXPECT_TRUE(machine->capturesKeyboard());
  EXPECT_TRUE(machine->capturesMouse());
}

TEST(BbgMachine, InputReachesKeyboardAndMouse) {
  static_assert(BbgMachine::mouseButtons(1) == 4);  // left in bit 2
  static_assert(BbgMachine::mouseButtons(2) == 1);  // right in bit 0
  static_assert(BbgMachine::mouseButtons(4) == 2);  // middle in bit 1
  auto machine = makeBbk();
  machine->powerOn();
  const auto matrix = [&] {
    std::vector<std::uint8_t> m;
    for (std::size_t row = 0; row < 13; ++row) {
      for (std::size_t half = 0; half < 2; ++half)
        m.push_back(machine->keyboard().matrix(row, half));
    }
    return m;
  };
  const auto idle = matrix();
  const hw::InputEvent key = hw::KeyInput{"KeyA", true};
  machine->sendInput(&key);
  EXPECT_NE(matrix(), idle);
  // The release waits for the keyboard's next scan (or, scanned by nobody, for a while).
  const hw::InputEvent up = hw::KeyInput{"KeyA", false};
  machine->sendInput(&up);
  machine->sendInput(nullptr);
  EXPECT_NE(matrix(), idle);
  for (int frame = 0; frame < 40 && matrix() != idle; ++frame) machine->runFrame();
  EXPECT_EQ(matrix(), idle);
}

TEST(BbgMachine, SoftResetKeepsMemoryAndRestartsTheBios) {
  auto machine = makeBbk();
  bootToIdle(*machine);
  machine->bbgBoard().dram()[100] = 0x5C;
  machine->writeMemory("cpu", 0x00F0, std::vector<std::uint8_t>{0});
  machine->reset();
  for (int i = 0; i < 6; ++i) machine->runFrame();
  EXPECT_EQ(peekCpu(*machine, 0x00F0), 0x42);
  EXPECT_EQ(machine->bbgBoard().dram()[100], 0x5C);
  machine->powerOn();
  EXPECT_EQ(machine->bbgBoard().dram()[100], 0);
}

TEST(BbgMachine, SharedDriveGoesToTheNewestMachine) {
  auto drive = std::make_shared<logic::hardware::StandardFloppyDrive>();
  auto first = std::make_unique<BbgMachine>(kBbg1, bbktest::biosFor(kBbg1), nullptr, nullptr, drive,
                                            nullptr);
  EXPECT_EQ(drive->owner(), first.get());
  auto second = std::make_unique<BbgMachine>(kBbg1, bbktest::biosFor(kBbg1), nullptr, nullptr,
                                             drive, nullptr);
  EXPECT_EQ(drive->owner(), second.get());
  first.reset();
  EXPECT_EQ(drive->owner(), second.get());
  second.reset();
  EXPECT_EQ(drive->owner(), nullptr);
}

TEST(BbgMachineDebugger, SpacesAndTheirErrors) {
  auto machine = makeBbk(kBbg98);
  const auto spaces = machine->listSpaces();
  ASSERT_EQ(spaces.size(), 9u);
  EXPECT_EQ(spaces[3].id, "board.rom");
  EXPECT_EQ(spaces[3].size, 2097152u);
  EXPECT_FALSE(spaces[3].writable);
  EXPECT_EQ(spaces[4].size, 2097152u);
  EXPECT_EQ(spaces[5].size, 262144u);
  std::uint8_t b[2] = {};
  EXPECT_EQ(failureOf([&] { machine->readMemory("board.nametable", 2047, b); }),
            "hardware.spaceOutOfRange 空间 board.nametable 的大小是 2048 字节，访问 2047 起的 2 "
            "字节超出范围");
  EXPECT_EQ(failureOf([&] {
              machine->writeMemory("board.rom", 0, {b, 1});
            }),
            "hardware.spaceReadOnly 空间 board.rom 是只读的");
  EXPECT_EQ(failureOf([&] { machine->readMemory("board.vram", 0, b); }),
            "hardware.unknownSpace 没有这个内存空间：board.vram");
  const std::uint8_t ff = 0xFF;
  machine->writeMemory("chip.palette", 1, {&ff, 1});
  machine->writeMemory("ppu", 0x3F10, {&ff, 1});
  machine->readMemory("chip.palette", 0, {b, 2});
  EXPECT_EQ(b[0], 0x3F);  // $3F10 is entry 0
  EXPECT_EQ(b[1], 0x3F);
  machine->writeMemory("board.characterRam", 0x10, std::vector<std::uint8_t>{0xAB});
  machine->readMemory("ppu", 0x0010, {b, 1});  // page 0 at slot 0
  EXPECT_EQ(b[0], 0xAB);
  machine->readMemory("board.rom", 0x1FF08 + 2097152 - 131072, {b, 2});
  EXPECT_EQ(b[0], 0xA5);
}

TEST(BbgMachineDebugger, ResolveFollowsTheBoardDecode) {
  auto machine = makeBbk();
  using T = hw::AddressTarget;
  EXPECT_EQ(machine->resolve("cpu", 0x0801),
            (T{"ram", "board.ram", 1, "内部 RAM，$0000-$1FFF 每 2K 镜像一次"}));
  EXPECT_EQ(machine->resolve("cpu", 0x4017).region, "chip.input");
  EXPECT_EQ(machine->resolve("cpu", 0x4018).kind, "none");
  EXPECT_EQ(machine->resolve("cpu", 0xFF08),
            (T{"register", "board.registers", 8, "整机寄存器（$FF00-$FFFF，写入总是进寄存器）"}));
  EXPECT_EQ(machine->resolve("cpu", 0xC001), (T{"rom", "board.rom", 14 * 8192 + 1, "BIOS ROM"}));
  machine->writeMemory("cpu", 0xFF11, std::vector<std::uint8_t>{0x80});
  EXPECT_EQ(machine->resolve("cpu", 0xFF08).region, "board.dram");
  EXPECT_EQ(machine->resolve("ppu", 0x3F11),
            (T{"ram", "chip.palette", 17, "调色板（每 32 字节镜像一次）"}));
  EXPECT_EQ(machine->resolve("ppu", 0x2400),
            (T{"ram", "board.nametable", 0x400, "名称表，主板的显存"}));
  machine->writeMemory("cpu", 0xFF01, std::vector<std::uint8_t>{0x01});
  EXPECT_EQ(machine->resolve("ppu", 0x2400).offset, 0u);
  EXPECT_EQ(machine->resolve("ppu", 0x0400).region, "board.characterRam");
  EXPECT_EQ(failureOf([&] { machine->resolve("board.dram", 0); }),
            "hardware.unknownSpace 没有这个内存空间：board.dram");
}

TEST(BbgMachineDebugger, StateModules) {
  auto machine = makeBbk();
  bootToIdle(*machine);
  machine->writeMemory("cpu", 0xFF04, std::vector<std::uint8_t>{0x83});
  const auto board = machine->getState("board");
  ASSERT_EQ(board.size(), 11u);
  EXPECT_EQ(board[1].name, "prgBank0");
  EXPECT_EQ(board[1].value, 6u);
  EXPECT_EQ(board[3].value, 1u);
  EXPECT_EQ(board[10].name, "line");
  EXPECT_EQ(machine->getState("ppu").size(), 13u);
  EXPECT_EQ(machine->getState("ppu")[0].description, "当前扫描线（0 到 311，311 是预渲染行）");
  EXPECT_FALSE(machine->getState("cpu").empty());
  EXPECT_EQ(failureOf([&] { machine->setState("board", {}); }),
            "hardware.invalidState board 的状态只读");
  EXPECT_EQ(failureOf([&] { machine->setState("ppu", {}); }),
            "hardware.invalidState ppu 的状态只读");
  EXPECT_EQ(failureOf([&] { machine->getState("disk"); }),
            "hardware.invalidState 没有这个状态模块：disk");
  const auto result = machine->step(hw::StepUnit::instruction, 3, false);
  EXPECT_EQ(result.instructions, 3u);
  EXPECT_EQ(machine->palette().size(), 256u);
}

}  // namespace
}  // namespace velbra::bootstrap
