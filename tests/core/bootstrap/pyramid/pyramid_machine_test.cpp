// The Pyramid machines booting the test ROM, their timing, ports, printer-ready line and
// debugger faces.

#include <gtest/gtest.h>

#include "failure_text.hpp"
#include "golden_picture.hpp"
#include "machine_probes.hpp"
#include "pyramid_rig.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using Model = PyramidBoard::Model;
using pyramidtest::makePyramid;
using testsupport::failureOf;
using testsupport::peekCpu;

TEST(PyramidMachine, BothModelsBootTheRomAndDrawTheTestScreen) {
  for (Model model : {Model::Pec9588, Model::Pec586}) {
    auto machine = makePyramid(model);
    machine->powerOn();
    EXPECT_EQ(peekCpu(*machine, 0x8000), model == Model::Pec586 ? 0xC3 : 0x00);
    for (int i = 0; i < 6; ++i) machine->runFrame();
    EXPECT_EQ(peekCpu(*machine, 0x00F0), 0x42);
    EXPECT_TRUE(testsupport::matchesGolden(testsupport::imageOf(machine->frame()),
                                           VELBRA_PYRAMID_GOLDEN_DIR, "pyramid_screen"))
        << int(model);
  }
}

TEST(PyramidMachine, TimingAndPorts) {
  auto machine = makePyramid(Model::Pec586);
  EXPECT_DOUBLE_EQ(machine->framesPerSecond(), 21477272.0 / (4 * (262 * 341 - 0.5)));
  EXPECT_EQ(machine->controllerPortCount(), 2);
  EXPECT_EQ(failureOf([&] { machine->setPad(2, 0); }),
            "hardware.portNotFound 手柄口只有 2 个，编号为 0 与 1");
  EXPECT_EQ(failureOf([&] { machine->setPad(1, 0xFF); }), "");
  EXPECT_EQ(failureOf([&] { machine->loadState({}); }),
            "hardware.stateUnsupported 这个主机型号不支持读档");
  EXPECT_FALSE(machine->capturesMouse());
  EXPECT_NE(machine->tapeDeck(), nullptr);
  machine->powerOn();
  auto other = makePyramid(Model::Pec586);
  other->powerOn();
  machine->runMasterCycles(12);
  other->runMasterCycles(1);
  EXPECT_EQ(machine->cpuRegisters().cycles, other->cpuRegisters().cycles);
}

TEST(PyramidMachine, FloppyInterfaceOnlyOnThePec9588) {
  auto big = makePyramid(Model::Pec9588);
  auto small = makePyramid(Model::Pec586);
  EXPECT_EQ(big->floppyDriveCount(), 1);
  EXPECT_NE(big->floppyDrive(0), nullptr);
  EXPECT_EQ(small->floppyDriveCount(), 0);
  EXPECT_EQ(small->floppyDrive(0), nullptr);
  EXPECT_EQ(big->resolve("cpu", 0x5600).region, "chip.disk2");
  EXPECT_EQ(big->resolve("cpu", 0x5609).offset, 9u);
  EXPECT_EQ(small->resolve("cpu", 0x5600).region, "board.registers");
  EXPECT_EQ(small->resolve("cpu", 0x5600).offset, 0x5600u);
}

TEST(PyramidMachine, DiskControllerSwitchesAt5600) {
  auto machine = makePyramid(Model::Pec9588);
  machine->powerOn();
  auto& bus = machine->cpuBus();
  bus.read(0x5609);  // motor on
  EXPECT_TRUE(machine->disk().motorOn());
  bus.write(0x560F, 0);  // Q7 on: write mode
  const auto board = machine->getState("board");
  ASSERT_EQ(board.size(), 14u);
  EXPECT_EQ(board[10].name, "diskTrack");
  EXPECT_EQ(board[11].value, 1u);                // diskMotor
  EXPECT_EQ(board[12].value, 1u);                // diskWriteMode
  EXPECT_EQ(machine->pyramidBoard().reg(6), 0);  // $56xx also stores into reg6 (value 0)
  auto small = makePyramid(Model::Pec586);
  small->powerOn();
  small->cpuBus().read(0x5609);
  EXPECT_FALSE(small->disk().motorOn());  // built, but not connected
}

TEST(PyramidMachine, PrinterReadyLineOnlyOnThePec9588) {
  for (Model model : {Model::Pec9588, Model::Pec586}) {
    auto output = std::make_shared<pyramidtest::FakePrinterOutput>();
    auto machine = makePyramid(model, output);
    machine->powerOn();
    const std::uint8_t ready = machine->cpuBus().read(0x4017) & 0x04;
    EXPECT_EQ(ready, model == Model::Pec9588 ? 0x04 : 0x00) << int(model);
    output->printerModel = 0;  // no model chosen: nothing attached
    EXPECT_EQ(machine->cpuBus().read(0x4017) & 0x04, 0) << int(model);
  }
  auto bare = makePyramid(Model::Pec9588);
  bare->powerOn();
  EXPECT_EQ(bare->cpuBus().read(0x4017) & 0x04, 0);
}

TEST(PyramidMachineDebugger, SpacesAndFieldsPerModel) {
  struct Case {
    Model model;
    std::size_t spaces;
    std::size_t boardFields;
  } cases[] = {{Model::Pec9588, 9, 14}, {Model::Pec586, 10, 10}};
  for (const Case& c : cases) {
    auto machine = makePyramid(c.model);
    EXPECT_EQ(machine->listSpaces().size(), c.spaces);
    EXPECT_EQ(machine->getState("board").size(), c.boardFields);
    EXPECT_EQ(machine->getState("ppu").size(), 13u);
    std::uint8_t b = 0;
    const std::string boot = failureOf([&] { machine->readMemory("board.bootImage", 0, {&b, 1}); });
    EXPECT_EQ(boot, c.model == Model::Pec586
                        ? ""
                        : "hardware.unknownSpace 没有这个内存空间：board.bootImage");
  }
  auto machine = makePyramid(Model::Pec586);
  EXPECT_EQ(
      failureOf([&] { machine->writeMemory("board.bootImage", 0, std::vector<std::uint8_t>{1}); }),
      "hardware.spaceReadOnly 空间 board.bootImage 是只读的");
  EXPECT_EQ(failureOf([&] { machine->writeMemory("board.rom", 0, std::vector<std::uint8_t>{1}); }),
            "hardware.spaceReadOnly 空间 board.rom 是只读的");
  using T = hw::AddressTarget;
  EXPECT_EQ(machine->resolve("cpu", 0x8001), (T{"rom", "board.bootImage", 1, "启动映像"}));
  machine->writeMemory("cpu", 0x5000, std::vector<std::uint8_t>{0x13});
  EXPECT_EQ(machine->resolve("cpu", 0x8001), (T{"rom", "board.rom", 0x18001, "程序 ROM"}));
  EXPECT_EQ(machine->resolve("cpu", 0x6001), (T{"ram", "board.workRam", 1, "工作 RAM"}));
  EXPECT_EQ(machine->resolve("cpu", 0x4018).kind, "none");
  machine->writeMemory("cpu", 0x5000, std::vector<std::uint8_t>{0x98});
  const auto board = machine->getState("board");
  EXPECT_EQ(board[0].value, 0x98u);
  EXPECT_EQ(board[8].name, "textMode");
  EXPECT_EQ(board[8].value, 1u);
  EXPECT_EQ(board[9].value, 1u);  // horizontal mirroring
  EXPECT_EQ(machine->resolve("ppu", 0x2800),
            (T{"ram", "board.nametable", 0x400, "名称表，主板的显存"}));
  const std::uint8_t ff = 0xFF;
  machine->writeMemory("ppu", 0x3F10, {&ff, 1});
  std::uint8_t entry = 0;
  machine->readMemory("chip.palette", 0, {&entry, 1});
  EXPECT_EQ(entry, 0x3F);
  EXPECT_EQ(failureOf([&] { machine->setState("ppu", {}); }),
            "hardware.invalidState ppu 的状态只读");
}

}  // namespace
}  // namespace velbra::bootstrap
