// The SB2000 machine running a self-written BIOS (roms/bios.s): native mode, the switch to FC
// mode, the board devices as the CPU bus shows them, and the debugger view.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/sb2000/sb2000_machine.hpp"
#include "failure_text.hpp"
#include "golden_picture.hpp"
#include "machine_probes.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using testsupport::failureOf;

std::vector<std::uint8_t> testBios() {
  std::ifstream in(VELBRA_TEST_ROM_DIR "/sb2000_bios.bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<Sb2000Machine> makeMachine(std::vector<std::uint8_t> bios = testBios()) {
  return std::make_unique<Sb2000Machine>(std::move(bios), nullptr, nullptr, nullptr, nullptr);
}

// A BIOS whose reset vector points at JMP $F000, for the bus tables.
std::vector<std::uint8_t> idleBios() {
  std::vector<std::uint8_t> bios(Sb2000Machine::kBiosSize, 0);
  bios[0x7000] = 0x4C;
  bios[0x7001] = 0x00;
  bios[0x7002] = 0xF0;
  bios[0x7FFC] = 0x00;
  bios[0x7FFD] = 0xF0;
  return bios;
}

using testsupport::fieldValue;
using testsupport::peekCpu;
using testsupport::pokeCpu;

// Runs frames until the machine is in FC mode; false when it never gets there.
bool runUntilFcMode(Sb2000Machine& m, int frames = 20) {
  for (int i = 0; i < frames && !m.fcMode(); ++i) m.runFrame();
  return m.fcMode();
}

TEST(Sb2000Machine, RefusesABiosOfAnyOtherSize) {
  for (std::size_t size : {std::size_t{524287}, std::size_t{524289}}) {
    const std::string failure = failureOf([&] { makeMachine(std::vector<std::uint8_t>(size, 0)); });
    EXPECT_EQ(failure, "hardware.invalidArgument sb2000 的 BIOS 必须是 524288 字节，收到 " +
                           std::to_string(size) + " 字节");
  }
  EXPECT_EQ(failureOf([] { makeMachine(idleBios()); }), "");
}

TEST(Sb2000Machine, TimingAndFixedAnswers) {
  auto m = makeMachine();
  EXPECT_EQ(Sb2000Machine::kFrameClocks, 531960);
  EXPECT_DOUBLE_EQ(m->framesPerSecond(), 50.00697796826829);
  EXPECT_EQ(m->masterClocksPerCpuCycle(), 1);
  EXPECT_EQ(m->controllerPortCount(), 2);
  EXPECT_EQ(m->scheduler(), nullptr);
  EXPECT_EQ(m->tapeLine(), nullptr);
  EXPECT_EQ(m->floppyDriveCount(), 1);
  EXPECT_NE(m->floppyDrive(0), nullptr);
  EXPECT_EQ(m->floppyDrive(1), nullptr);
  EXPECT_EQ(m->printer(), nullptr);
  EXPECT_EQ(failureOf([&] { m->saveState(); }), "hardware.stateUnsupported 这个主机型号不支持存档");
  EXPECT_EQ(failureOf([&] { m->loadState({}); }),
            "hardware.stateUnsupported 这个主机型号不支持读档");
  EXPECT_EQ(failureOf([&] { m->setPad(2, 1); }),
            "hardware.portNotFound 手柄口只有 2 个，编号为 0 与 1");
  EXPECT_EQ(failureOf([&] { m->setPad(1, 0x81); }), "");
}

TEST(Sb2000Machine, OneFrameIsFiveHundredThirtyOneThousandNineHundredSixtyClocks) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  m->runFrame();
  const std::int64_t first = m->clock().now();
  m->runFrame();
  const std::int64_t second = m->clock().now();
  m->runFrame();
  EXPECT_NEAR(static_cast<double>(second - first), 531960.0, 15 * 8);
  EXPECT_NEAR(static_cast<double>(m->clock().now() - second), 531960.0, 15 * 8);
}

TEST(Sb2000Machine, PowerOnFetchesTheResetVectorThroughPageSeven) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  EXPECT_EQ(m->cpuRegisters().pc, 0xF000);
  m->runMasterCycles(1);
  EXPECT_EQ(m->cpuRegisters().pc, 0xF000) << "one whole instruction (JMP $F000)";
  const auto before = m->clock().now();
  m->runMasterCycles(0);
  EXPECT_EQ(m->clock().now(), before);
  m->powerOff();
  m->runFrame();
  EXPECT_EQ(m->clock().now(), before) << "nothing runs while off";
}

TEST(Sb2000Machine, BiosDrawsTheNativeScreen) {
  auto m = makeMachine();
  m->powerOn();
  for (int i = 0; i < 6; ++i) m->runFrame();  // setting up takes about three frames
  ASSERT_FALSE(m->fcMode());
  EXPECT_TRUE(m->capturesKeyboard());
  EXPECT_TRUE(testsupport::matchesGolden(testsupport::imageOf(m->frame()), VELBRA_SB2000_GOLDEN_DIR,
                                         "sb2000-native"));
}

TEST(Sb2000Machine, SwitchToFcModeRestartsThroughTheMmc3View) {
  auto m = makeMachine();
  m->powerOn();
  std::vector<std::uint8_t> palette(64);
  m->readMemory("chip.palette", 0, palette);
  m->runFrame();
  const std::uint64_t framesBefore = m->frameCount();
  ASSERT_TRUE(runUntilFcMode(*m));
  EXPECT_GE(m->frameCount(), framesBefore) << "the frame count does not drop";
  EXPECT_GE(m->cpuRegisters().pc, 0xF000);
  EXPECT_FALSE(m->capturesKeyboard());
  EXPECT_FALSE(m->capturesMouse());
  const std::uint64_t atSwitch = m->frameCount();
  for (int i = 0; i < 3; ++i) m->runFrame();
  EXPECT_EQ(m->frameCount(), atSwitch + 3);
  EXPECT_EQ(fieldValue(m->getState("ppu"), "frame"), atSwitch + 3);
  EXPECT_EQ(peekCpu(*m, 0x0300), 0xA5) << "the FC program ran";
  EXPECT_EQ(fieldValue(m->getState("paging"), "fcMode"), 1u);

  const auto spaces = m->listSpaces();
  EXPECT_EQ(spaces.back().id, "chip.palette");
  EXPECT_EQ(spaces.back().size, 32u);
  std::vector<std::uint8_t> fcPalette(32);
  m->readMemory("chip.palette", 0, fcPalette);
  EXPECT_EQ(fcPalette[1], 0x06);
  std::vector<std::uint8_t> tooLong(40);
  EXPECT_EQ(failureOf([&] {
              m->readMemory("chip.palette", 0, tooLong);
            }).rfind("hardware.spaceOutOfRange", 0),
            0u);
  EXPECT_TRUE(testsupport::matchesGolden(testsupport::imageOf(m->frame()), VELBRA_SB2000_GOLDEN_DIR,
                                         "sb2000-fc"));

  m->reset();
  EXPECT_TRUE(m->fcMode()) << "a soft reset stays in FC mode";
  EXPECT_GE(m->cpuRegisters().pc, 0xF000);
  m->powerOn();
  EXPECT_FALSE(m->fcMode());
  EXPECT_EQ(m->frameCount(), 0u);
  EXPECT_EQ(peekCpu(*m, 0x0300), 0x00) << "power-on zeroes the RAM";
  EXPECT_EQ(m->listSpaces().back().size, 64u);
}

TEST(Sb2000Machine, InterruptMaskTable) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  EXPECT_EQ(peekCpu(*m, 0x4032), 0xFF);
  pokeCpu(*m, 0x4032, 0x00);
  // The mouse interface raises $40 for every byte of the identification the expansion port's
  // bit 1 triggers.
  pokeCpu(*m, 0x4023, 0x01);
  pokeCpu(*m, 0x4026, 0x02);
  m->runMasterCycles(26602 * 20);
  EXPECT_EQ(peekCpu(*m, 0x4033), 0x40);
  const std::uint8_t data = peekCpu(*m, 0x4024);
  EXPECT_TRUE(std::any_of(logic::hardware::MouseSb2000::kIdentification.begin(),
                          logic::hardware::MouseSb2000::kIdentification.end(),
                          [&](std::uint8_t b) { return data == static_cast<std::uint8_t>(~b); }))
      << "an identification byte, inverted: " << int(data);
  pokeCpu(*m, 0x4032, 0x40);
  EXPECT_EQ(peekCpu(*m, 0x4033), 0x00) << "setting a mask bit clears its pending bit";
  EXPECT_EQ(peekCpu(*m, 0x4032), 0x40);
}

TEST(Sb2000Machine, ExpansionPortHooksFireOnRisingEdges) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  pokeCpu(*m, 0x4032, 0x00);
  pokeCpu(*m, 0x4023, 0x01);
  pokeCpu(*m, 0x4026, 0x02);
  m->runMasterCycles(26602 * 200);
  pokeCpu(*m, 0x4032, 0xFF);
  pokeCpu(*m, 0x4032, 0x00);
  pokeCpu(*m, 0x4026, 0x02);  // no edge: no identification
  m->runMasterCycles(26602 * 200);
  EXPECT_EQ(peekCpu(*m, 0x4033), 0x00);
  pokeCpu(*m, 0x4026, 0x00);
  pokeCpu(*m, 0x4026, 0x02);
  m->runMasterCycles(26602 * 20);
  EXPECT_EQ(peekCpu(*m, 0x4033), 0x40);
}

TEST(Sb2000Machine, UnlockSequenceTable) {
  struct Case {
    std::string bytes;
    std::uint8_t at5000;
    std::uint8_t at4400;
  };
  const Case cases[] = {{"exv", 0x00, 0x00}, {"ev", 0x68, 0x68}, {"e", 0x00, 0x00}};
  for (const Case& c : cases) {
    auto m = makeMachine(idleBios());
    m->powerOn();
    for (char b : c.bytes) pokeCpu(*m, 0x4031, static_cast<std::uint8_t>(b));
    EXPECT_EQ(peekCpu(*m, 0x5000), c.at5000) << c.bytes;
    EXPECT_EQ(peekCpu(*m, 0x4400), c.at4400) << c.bytes;
    pokeCpu(*m, 0x5001, 0x12);
    EXPECT_EQ(peekCpu(*m, 0x0001), c.at5000 == 0x68 ? 0x00 : 0x12) << c.bytes;
    pokeCpu(*m, 0x5006, 0x02);
    EXPECT_EQ(fieldValue(m->getState("mmc3"), "window"), 1u)
        << "the window register answers in every mode";
    if (c.at5000 == 0x68) {
      m->reset();
      EXPECT_EQ(peekCpu(*m, 0x5000), 0x68) << "a soft reset keeps the unlock";
    }
  }
}

TEST(Sb2000Machine, WorkWindowMirrorsInternalRam) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  pokeCpu(*m, 0x0006, 0x5A);
  EXPECT_EQ(peekCpu(*m, 0x5006), 0x5A);
  EXPECT_EQ(peekCpu(*m, 0x5806), 0x5A);
  pokeCpu(*m, 0x5006, 0x0A);  // bits 1 and 3: window 3
  EXPECT_EQ(fieldValue(m->getState("mmc3"), "window"), 3u);
  EXPECT_EQ(peekCpu(*m, 0x0006), 0x0A);
}

TEST(Sb2000Machine, VideoPageSelectsExtendedVram) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  m->writeMemory("board.extendedVram", 0x78000, std::vector<std::uint8_t>{0xC3});
  pokeCpu(*m, 0x4300, 0x1F);
  EXPECT_EQ(fieldValue(m->getState("paging"), "videoBank"), 0x0Fu);
  std::uint8_t v = 0;
  m->readMemory("ppu", 0x8000, {&v, 1});
  EXPECT_EQ(v, 0xC3);
  EXPECT_EQ(m->resolve("ppu", 0x8000), (hw::AddressTarget{"ram", "board.extendedVram", 0x78000,
                                                          "扩展显存的窗口，页由 $4300 选择"}));
}

TEST(Sb2000Machine, ProgramPagesReachBiosAndExtendedRam) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  pokeCpu(*m, 0x4040, 0x80);
  pokeCpu(*m, 0x8000, 0x77);
  std::uint8_t v = 0;
  m->readMemory("board.extendedRam", 0, {&v, 1});
  EXPECT_EQ(v, 0x77);
  pokeCpu(*m, 0x4040, 0x7F);
  pokeCpu(*m, 0x8000, 0x55);
  EXPECT_EQ(peekCpu(*m, 0x8000), 0x00) << "BIOS pages ignore writes";
  EXPECT_EQ(m->resolve("cpu", 0x8000).kind, "rom");
  EXPECT_EQ(m->resolve("cpu", 0x8000).offset, 0x7F000u);
}

TEST(Sb2000Machine, PeeksNeverChangeTheFloppyController) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  pokeCpu(*m, 0x4101, 0x0C);  // out of reset
  m->runMasterCycles(200000);
  pokeCpu(*m, 0x4205, 0x08);  // SENSE INTERRUPT STATUS: two result bytes
  m->runMasterCycles(20000);
  const std::uint8_t status = m->fdc().mainStatus();
  ASSERT_EQ(status & 0xC0, 0xC0) << "result phase";
  std::vector<std::uint8_t> all(0x300);
  for (int i = 0; i < 3; ++i) m->readMemory("cpu", 0x4100, all);
  EXPECT_EQ(m->fdc().mainStatus(), status);
  m->cpuBus().read(0x4205);
  m->cpuBus().read(0x4205);
  EXPECT_NE(m->fdc().mainStatus(), status) << "a real read takes the result bytes";
}

TEST(Sb2000Machine, OnlyFiftyFiveAtFortyThreeZeroOneSwitches) {
  struct Case {
    std::uint16_t address;
    std::uint8_t value;
    bool switches;
  };
  const Case cases[] = {{0x4301, 0x54, false},
                        {0x4301, 0x56, false},
                        {0x4300, 0x55, false},
                        {0x4302, 0x55, false},
                        {0x4301, 0x55, true}};
  for (const Case& c : cases) {
    auto m = makeMachine(idleBios());
    m->powerOn();
    pokeCpu(*m, c.address, c.value);
    m->runMasterCycles(15);
    EXPECT_EQ(m->fcMode(), c.switches) << std::hex << c.address << " := " << int(c.value);
  }
}

TEST(Sb2000Machine, PadsKeysAndTheDebuggerStep) {
  auto m = makeMachine();
  m->powerOn();
  auto& bus = m->cpuBus();
  const auto padBit = [&](std::uint16_t port) {
    bus.write(0x4016, 0x01);
    bus.write(0x4016, 0x00);
    return bus.read(port) & 0x01;
  };
  m->setPad(1, 0x01);
  EXPECT_EQ(padBit(0x4017), 1) << "joypad 1 in native mode";
  EXPECT_EQ(padBit(0x4016), 0);
  const hw::InputEvent unknown = hw::KeyInput{"LaunchMail", true};
  EXPECT_EQ(failureOf([&] { m->sendInput(&unknown); }), "") << "an unknown key is dropped";
  ASSERT_TRUE(runUntilFcMode(*m));
  EXPECT_EQ(padBit(0x4017), 1) << "joypad 1 in FC mode";
  const auto result = m->debugger()->step(hw::StepUnit::instruction, 3, false);
  EXPECT_EQ(result.instructions, 3u);
  m->powerOff();
  EXPECT_EQ(m->debugger()->step(hw::StepUnit::instruction, 3, false), hw::StepResult{});
}

TEST(Sb2000Machine, BlockCopyReadsTheBiosIntoVideoMemory) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  // Source BIOS $7000 (r3 bit 7 arms the copy), target video $0100, three bytes.
  const std::uint8_t registers[] = {0x00, 0x00, 0xF0, 0x00, 0x01, 0x02, 0x00};
  for (std::uint16_t i = 0; i < 7; ++i)
    pokeCpu(*m, static_cast<std::uint16_t>(0x4049 + i), registers[i]);
  pokeCpu(*m, 0x4048, 0x80);
  std::vector<std::uint8_t> copied(3);
  m->readMemory("ppu", 0x0100, copied);
  EXPECT_EQ(copied, (std::vector<std::uint8_t>{0x4C, 0x00, 0xF0}));
}

TEST(Sb2000Debugger, SpacesModulesAndResolution) {
  auto m = makeMachine(idleBios());
  m->powerOn();
  const auto spaces = m->listSpaces();
  ASSERT_EQ(spaces.size(), 10u);
  EXPECT_EQ(spaces[0].id, "cpu");
  EXPECT_EQ(spaces[4].id, "board.bios");
  EXPECT_FALSE(spaces[4].writable);
  EXPECT_EQ(spaces[9].size, 64u);
  EXPECT_EQ(m->stateModules(), (std::vector<std::string>{"cpu", "ppu", "paging", "mmc3"}));
  EXPECT_EQ(failureOf([&] { m->writeMemory("board.bios", 0, std::vector<std::uint8_t>{1}); }),
            "hardware.spaceReadOnly 空间 board.bios 是只读的");
  EXPECT_EQ(failureOf([&] { m->setState("paging", {}); }),
            "hardware.invalidState paging 的状态只读");
  EXPECT_EQ(failureOf([&] { m->getState("apu"); }), "hardware.invalidState 没有这个状态模块：apu");
  EXPECT_EQ(failureOf([&] { m->resolve("board.ram", 0); }).rfind("hardware.unknownSpace", 0), 0u);

  const auto paging = m->getState("paging");
  for (std::uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(fieldValue(paging, "window" + std::to_string(i)), i);
  EXPECT_EQ(fieldValue(paging, "fcMode"), 0u);

  struct Row {
    std::uint16_t address;
    std::string kind, region;
    std::uint64_t offset;
  };
  const Row rows[] = {{0x0801, "ram", "board.ram", 1},
                      {0x2041, "register", "chip.ppu", 0x41},
                      {0x2080, "none", "", 0},
                      {0x4000, "register", "chip.psg", 0},
                      {0x4014, "register", "chip.dma", 0},
                      {0x4048, "register", "chip.dma", 1},
                      {0x404F, "register", "chip.dma", 8},
                      {0x4033, "register", "chip.irq", 1},
                      {0x4300, "register", "board.superIo", 0x200},
                      {0x5006, "none", "", 0},
                      {0x6001, "ram", "board.externalRam", 1},
                      {0x8000, "rom", "board.bios", 0},
                      {0xF123, "rom", "board.bios", 0x7123},
                      {0x4050, "none", "", 0}};
  for (const Row& r : rows) {
    const auto t = m->resolve("cpu", r.address);
    EXPECT_EQ(t.kind, r.kind) << std::hex << r.address;
    EXPECT_EQ(t.region, r.region) << std::hex << r.address;
    EXPECT_EQ(t.offset, r.offset) << std::hex << r.address;
  }
  EXPECT_EQ(m->resolve("cpu", 0x5006).description, "6576 模式下不是 RAM，读出 $68，写入无效");
}

TEST(Sb2000Debugger, FcModeViews) {
  auto m = makeMachine();
  m->powerOn();
  ASSERT_TRUE(runUntilFcMode(*m));
  m->runFrame();
  EXPECT_EQ(m->resolve("cpu", 0x4000).region, "chip.apu");
  EXPECT_EQ(m->resolve("cpu", 0x5001).region, "board.ram");
  EXPECT_EQ(m->resolve("cpu", 0x2001).region, "chip.ppu");
  EXPECT_EQ(m->resolve("cpu", 0x3000).kind, "none");
  const auto prg = m->resolve("cpu", 0xF000);
  EXPECT_EQ(prg.region, "board.extendedRam");
  EXPECT_EQ(prg.offset, 0x1F000u);
  const auto nt = m->resolve("ppu", 0x2400);
  EXPECT_EQ(nt.region, "board.characterRam");
  EXPECT_EQ(nt.offset, 0x2400u) << "vertical mirroring after reset";
  std::vector<std::uint8_t> pal(0x100);
  m->readMemory("ppu", 0x3F00, pal);
  EXPECT_EQ(pal[1], 0) << "the 2C02's palette is not on its bus";
  // A $A000 write (the MMC3 mirroring register) moves $2400 to the first nametable.
  pokeCpu(*m, 0xA000, 0x01);
  EXPECT_EQ(m->resolve("ppu", 0x2400).offset, 0x2000u);
  m->writeMemory("ppu", 0x0000, std::vector<std::uint8_t>{0xEE});
  std::uint8_t v = 0;
  m->readMemory("board.extendedVram", 0, {&v, 1});
  EXPECT_EQ(v, 0x00) << "pattern writes are ignored in FC mode";
  const auto mmc3 = m->getState("mmc3");
  EXPECT_EQ(mmc3.front().name, "window");
  EXPECT_GT(mmc3.size(), 1u);
}

}  // namespace
}  // namespace velbra::bootstrap
