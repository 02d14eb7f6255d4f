// The SB97 machine and its board, running a self-written BIOS (roms/bios.s).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/sb97/sb97_machine.hpp"
#include "failure_text.hpp"
#include "golden_picture.hpp"
#include "machine_probes.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using testsupport::failureOf;

std::vector<std::uint8_t> testBios() {
  std::ifstream in(VELBRA_TEST_ROM_DIR "/sb97_bios.bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every byte tells its offset: page number in the high bits, so mappings can be read back.
std::vector<std::uint8_t> markedBios() {
  std::vector<std::uint8_t> bios(Sb97Board::kBiosSize);
  for (std::size_t i = 0; i < bios.size(); ++i) bios[i] = static_cast<std::uint8_t>((i >> 14) ^ i);
  bios[0x3FFC] = 0x00;  // reset vector $C000: JMP $C000
  bios[0x3FFD] = 0xC0;
  bios[0x0000] = 0x4C;
  bios[0x0001] = 0x00;
  bios[0x0002] = 0xC0;
  return bios;
}

std::unique_ptr<Sb97Machine> makeMachine(std::vector<std::uint8_t> bios = testBios()) {
  return std::make_unique<Sb97Machine>(std::move(bios), nullptr, nullptr, nullptr);
}

using testsupport::fieldValue;
using testsupport::peekCpu;
using testsupport::pokeCpu;

TEST(Sb97Machine, RefusesABiosOfAnyOtherSize) {
  EXPECT_EQ(failureOf([] { makeMachine(std::vector<std::uint8_t>(1048575, 0)); }),
            "hardware.invalidArgument sb97 的 BIOS 必须是 1048576 字节，收到 1048575 字节");
  EXPECT_EQ(failureOf([] { makeMachine(markedBios()); }), "");
}

TEST(Sb97Machine, FixedAnswersAndTheSinglePadPort) {
  auto m = makeMachine(markedBios());
  EXPECT_EQ(m->controllerPortCount(), 1);
  EXPECT_EQ(m->masterClocksPerCpuCycle(), 1);
  EXPECT_DOUBLE_EQ(m->framesPerSecond(), 50.00697796826829);
  EXPECT_TRUE(m->capturesKeyboard());
  EXPECT_FALSE(m->capturesMouse());
  EXPECT_EQ(m->printer(), nullptr);
  EXPECT_EQ(failureOf([&] { m->setPad(1, 1); }),
            "hardware.portNotFound 小霸王 97 只有 1 个手柄口，编号为 0");
  EXPECT_EQ(failureOf([&] { m->setPad(0, 1); }), "");
  EXPECT_EQ(failureOf([&] { m->saveState(); }), "hardware.stateUnsupported 这个主机型号不支持存档");
}

TEST(Sb97Machine, AfterEveryResetTheFirstSixteenKilobytesShowTwice) {
  auto m = makeMachine(markedBios());
  const auto bios = markedBios();
  m->powerOn();
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t a = 0x8000; a < 0x10000; a += 0x0FFF) {
      EXPECT_EQ(peekCpu(*m, static_cast<std::uint16_t>(a)), bios[(a - 0x8000) & 0x3FFF])
          << std::hex << a;
    }
    pokeCpu(*m, 0x5000, 0x05);
    pokeCpu(*m, 0x5200, 0x04);
    EXPECT_EQ(peekCpu(*m, 0x8000), bios[5 * 0x8000]) << "32K mode, page 5";
    m->reset();
  }
}

TEST(Sb97Board, ProgramPagingTable) {
  struct Case {
    std::uint8_t page, control;
    std::uint16_t address;
    const char* region;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {0x83, 0x04, 0x8000, "board.programRam", 0x18000},
      {0x9F, 0x04, 0x8000, "board.programRam", 0x18000},
      {0x1F, 0x04, 0xFFFF, "board.rom", 0xFFFFF},
      {0x85, 0x00, 0x8000, "board.programRam", 0x14000},
      {0x85, 0x00, 0xC000, "board.rom", 0x0000},
      {0x3F, 0x00, 0xBFFF, "board.rom", 0xFFFFF},
      {0x00, 0x00, 0x6001, "board.workRam", 1},
  };
  auto m = makeMachine(markedBios());
  m->powerOn();
  for (const Case& c : cases) {
    pokeCpu(*m, 0x5000, c.page);
    pokeCpu(*m, 0x5200, c.control);
    const auto t = m->resolve("cpu", c.address);
    EXPECT_EQ(t.region, c.region) << std::hex << int(c.page) << " " << c.address;
    EXPECT_EQ(t.offset, c.offset) << std::hex << int(c.page) << " " << c.address;
  }
  EXPECT_EQ(m->resolve("cpu", 0x5000).region, "board.registers");
  EXPECT_EQ(m->resolve("cpu", 0x5001).kind, "none");
  EXPECT_EQ(m->getState("board")[0].value, 0x00u);
}

TEST(Sb97Board, RegistersReadBackNothingAndTheLowAreaReadsZero) {
  auto m = makeMachine(markedBios());
  m->powerOn();
  auto& bus = m->cpuBus();
  bus.read(0x8001);  // leaves a known value on the bus
  const std::uint8_t last = bus.lastValue();
  EXPECT_EQ(bus.read(0x5000), last) << "$5000 leaves the bus value";
  EXPECT_EQ(bus.read(0x4020), 0x00);
}

TEST(Sb97Board, TableSwitchSetsTheCircuitMask) {
  auto m = makeMachine(markedBios());
  m->powerOn();
  const auto mask = [&] { return m->sb97Board().circuit().stateFields().at(0).value; };
  EXPECT_EQ(mask(), 0x04u);
  pokeCpu(*m, 0x5200, 0x02);
  EXPECT_EQ(mask(), 0x0Eu);
  EXPECT_EQ(fieldValue(m->getState("board"), "tableSwitch"), 1u);
  pokeCpu(*m, 0x5200, 0x03);
  EXPECT_EQ(mask(), 0x04u);
}

TEST(Sb97Board, VideoSideMirroring) {
  auto m = makeMachine(markedBios());
  m->powerOn();
  m->writeMemory("ppu", 0x0000, std::vector<std::uint8_t>{0x11});
  std::uint8_t v = 0;
  m->readMemory("board.characterRam", 0, {&v, 1});
  EXPECT_EQ(v, 0x11);
  pokeCpu(*m, 0x5200, 0x01);  // horizontal
  m->writeMemory("ppu", 0x2000, std::vector<std::uint8_t>{0x22});
  m->readMemory("ppu", 0x2400, {&v, 1});
  EXPECT_EQ(v, 0x22);
  EXPECT_EQ(m->resolve("ppu", 0x2800).offset, 0x400u);
  pokeCpu(*m, 0x5200, 0x00);  // vertical
  m->readMemory("ppu", 0x2800, {&v, 1});
  EXPECT_EQ(v, 0x22);
  m->writeMemory("ppu", 0x3F10, std::vector<std::uint8_t>{0x2C});
  std::vector<std::uint8_t> palette(32);
  m->readMemory("chip.palette", 0, palette);
  EXPECT_EQ(palette[0], 0x2C) << "$3F10 is $3F00";
  m->writeMemory("chip.palette", 0x10, std::vector<std::uint8_t>{0x15});
  m->readMemory("chip.palette", 0, palette);
  EXPECT_EQ(palette[0x10], 0x15);
  EXPECT_EQ(palette[0], 0x2C);
}

TEST(Sb97Machine, KeyboardAnswersOnFortyOneSeventeen) {
  auto m = makeMachine(markedBios());
  m->powerOn();
  auto& bus = m->cpuBus();
  EXPECT_EQ(bus.read(0x4017), 0xFF) << "$E1 with the idle keyboard's $1E, all bits driven";
  // A held key shows as a cleared line in one row half of the scan.
  const auto scan = [&] {
    std::vector<std::uint8_t> lines;
    bus.write(0x4016, 0x05);
    bus.write(0x4016, 0x04);
    for (int half = 0; half < 26; ++half) {
      bus.write(0x4016, (half & 1) != 0 ? 0x04 : 0x06);
      lines.push_back(bus.read(0x4017));
    }
    return lines;
  };
  const std::vector<std::uint8_t> idle = scan();
  const hw::InputEvent press = hw::KeyInput{"KeyA", true};
  m->sendInput(&press);
  EXPECT_NE(scan(), idle);
  m->reset();
  EXPECT_NE(scan(), idle) << "a soft reset keeps held keys";
  m->powerOn();
  EXPECT_EQ(scan(), idle) << "power-on releases them";
  m->setPad(0, 0x01);
  bus.write(0x4016, 0x01);
  bus.write(0x4016, 0x00);
  EXPECT_EQ(bus.read(0x4016) & 0x01, 0x01) << "the controller's A button on bit 0";
}

TEST(Sb97Machine, FrameCounterIsInFiveStepModeWithItsInterruptInhibited) {
  auto m = makeMachine(markedBios());
  m->powerOn();
  for (int i = 0; i < 3; ++i) m->runFrame();
  EXPECT_FALSE(m->apu().frameIrq());
  m->cpuBus().write(0x4017, 0x00);  // four-step, interrupt allowed: now it comes
  for (int i = 0; i < 2; ++i) m->runFrame();
  EXPECT_TRUE(m->apu().frameIrq());
  m->reset();
  for (int i = 0; i < 3; ++i) m->runFrame();
  EXPECT_FALSE(m->apu().frameIrq()) << "a soft reset inhibits it again";
}

TEST(Sb97Machine, FloppyPortsReachTheController) {
  auto m = makeMachine(markedBios());
  m->powerOn();
  std::uint8_t status = 0;
  m->readMemory("cpu", 0x5604, {&status, 1});
  EXPECT_EQ(m->cpuBus().read(0x5604), status) << "peek and read agree on the main status";
  EXPECT_EQ(m->resolve("cpu", 0x5604).kind, "register");
  pokeCpu(*m, 0x5501, 0x0C);
  EXPECT_EQ(m->fdc().digitalOutput(), 0x0C) << "$5501 is the digital output register";
  pokeCpu(*m, 0x5500, 0x02);
  EXPECT_EQ(m->fdc().dataRateKbps(), 250u) << "$5500 is the data-rate register";
}

TEST(Sb97Machine, BiosDrawsItsScreen) {
  auto m = makeMachine();
  m->powerOn();
  for (int i = 0; i < 6; ++i) m->runFrame();
  EXPECT_EQ(fieldValue(m->getState("board"), "tableSwitch"), 1u);
  EXPECT_TRUE(testsupport::matchesGolden(testsupport::imageOf(m->frame()), VELBRA_SB97_GOLDEN_DIR,
                                         "sb97-screen"));
}

TEST(Sb97Debugger, SpacesAndModules) {
  auto m = makeMachine(markedBios());
  m->powerOn();
  const auto spaces = m->listSpaces();
  ASSERT_EQ(spaces.size(), 10u);
  EXPECT_EQ(spaces[3].id, "board.rom");
  EXPECT_EQ(spaces[3].size, 1048576u);
  EXPECT_FALSE(spaces[3].writable);
  EXPECT_EQ(m->stateModules(), (std::vector<std::string>{"cpu", "ppu", "board"}));
  EXPECT_EQ(failureOf([&] { m->writeMemory("board.rom", 0, std::vector<std::uint8_t>{1}); }),
            "hardware.spaceReadOnly 空间 board.rom 是只读的");
  EXPECT_EQ(failureOf([&] { m->setState("board", {}); }), "hardware.invalidState board 的状态只读");
  EXPECT_EQ(failureOf([&] { m->getState("mmc3"); }),
            "hardware.invalidState 没有这个状态模块：mmc3");
  EXPECT_EQ(m->resolve("cpu", 0x4016).region, "chip.input");
  EXPECT_EQ(m->resolve("cpu", 0x4018).kind, "none");
  EXPECT_EQ(failureOf([&] { m->resolve("ppu", 0x4000); }).rfind("hardware.spaceOutOfRange", 0), 0u);
  EXPECT_EQ(m->getState("ppu").size(), 13u);
}

}  // namespace
}  // namespace velbra::bootstrap
