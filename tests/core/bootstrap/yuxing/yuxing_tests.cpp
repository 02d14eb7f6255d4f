// The Yuxing keyboard matrix, board and machine, with a self-written ROM (roms/rom.s) and ROMs
// forged to a known dump's CRC-32 for the memory-model choice.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/yuxing/yuxing_machine.hpp"
#include "failure_text.hpp"
#include "fakes/recording_parallel_port.hpp"
#include "golden_picture.hpp"
#include "logic/hardware/keyboards/yuxing/yuxing_keyboard.hpp"
#include "machine_probes.hpp"
#include "shared/crc32.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using logic::hardware::YuxingKeyboard;
using testsupport::failureOf;

std::vector<std::uint8_t> testRom() {
  std::ifstream in(VELBRA_TEST_ROM_DIR "/yuxing_rom.bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rewrites the last four bytes so that the whole image has the given CRC-32.
void forgeCrc(std::vector<std::uint8_t>& rom, std::uint32_t wanted) {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  std::array<std::uint8_t, 256> byTopByte{};
  for (std::uint32_t i = 0; i < 256; ++i) byTopByte[table[i] >> 24] = static_cast<std::uint8_t>(i);
  std::uint32_t state = 0xFFFFFFFFu;
  for (std::size_t i = 0; i + 4 < rom.size(); ++i) {
    state = (state >> 8) ^ table[(state ^ rom[i]) & 0xFF];
  }
  // The table indexes that lead to the wanted register, found backwards from it.
  std::array<std::uint8_t, 4> index{};
  std::uint32_t t = wanted ^ 0xFFFFFFFFu;
  for (int k = 3; k >= 0; --k) {
    index[k] = byTopByte[t >> 24];
    t = (t ^ table[index[k]]) << 8;
  }
  for (int k = 0; k < 4; ++k) {
    rom[rom.size() - 4 + k] = static_cast<std::uint8_t>((state ^ index[k]) & 0xFF);
    state = (state >> 8) ^ table[index[k]];
  }
}

std::vector<std::uint8_t> idleRom() {
  std::vector<std::uint8_t> rom(YuxingBoard::kRomSize, 0);
  for (std::size_t i = 0x8000; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i >> 13);
  rom[0x4000] = 0x4C;  // $C000: JMP $C000
  rom[0x4001] = 0x00;
  rom[0x4002] = 0xC0;
  rom[0x7FFC] = 0x00;
  rom[0x7FFD] = 0xC0;
  return rom;
}

std::unique_ptr<YuxingMachine> makeMachine(std::vector<std::uint8_t> rom = testRom(),
                                           std::shared_ptr<hw::PrinterOutput> printer = nullptr) {
  return std::make_unique<YuxingMachine>(std::move(rom), nullptr, nullptr, nullptr,
                                         std::move(printer));
}

using testsupport::fieldValue;
using testsupport::peekCpu;
using testsupport::pokeCpu;

class OnlinePrinter final : public hw::PrinterOutput {
 public:
  void printPage(const hw::PrinterPage&) override {}
  std::uint8_t model() const override { return 1; }
  std::uint8_t paper() const override { return 0; }
};

using RecordingPort = testsupport::RecordingParallelPort;

TEST(YuxingKeyboard, KeyTable) {
  const auto table = YuxingKeyboard::keyTable();
  ASSERT_EQ(table.size(), 104u);
  EXPECT_EQ(table.front().code, "Escape");
  EXPECT_EQ(table.back().code, "Pause");
  struct Case {
    const char* code;
    std::uint16_t select;
    std::uint8_t rows;
  };
  const Case cases[] = {{"Numpad0", 0x2000, 0x02},  {"Numpad0", 0x1FFF, 0x00},
                        {"F12", 0x0002, 0x80},      {"Escape", 0x0001, 0x01},
                        {"Space", 0x0010, 0x80},    {"Pause", 0x3FFF, 0x80},
                        {"AltRight", 0x0400, 0x40}, {"KeyM", 0x0100, 0x80}};
  for (const Case& c : cases) {
    YuxingKeyboard keyboard;
    ASSERT_TRUE(keyboard.setKey(c.code, true)) << c.code;
    keyboard.setRowSelect(c.select);
    EXPECT_EQ(keyboard.readRows(), c.rows) << c.code << " select " << std::hex << c.select;
  }
}

TEST(YuxingKeyboard, SharedPlacesStayPressedWhileEitherKeyIsHeld) {
  YuxingKeyboard keyboard;
  keyboard.setRowSelect(0x0001);
  keyboard.setKey("ShiftLeft", true);
  keyboard.setKey("ShiftRight", true);
  keyboard.setKey("ShiftLeft", false);
  EXPECT_EQ(keyboard.readRows(), 0x80);
  keyboard.setKey("ShiftRight", false);
  EXPECT_EQ(keyboard.readRows(), 0x00);
  EXPECT_FALSE(keyboard.setKey("Fn", true));
  EXPECT_EQ(keyboard.readRows(), 0x00);
  keyboard.setKey("KeyA", true);
  keyboard.setRowSelect(0xFFFF);
  EXPECT_EQ(keyboard.rowSelect(), 0x3FFF) << "bits 14 and 15 do not exist";
  EXPECT_EQ(keyboard.readRows(), 0x10);
  keyboard.clear();
  EXPECT_EQ(keyboard.readRows(), 0x00);
  EXPECT_EQ(keyboard.rowSelect(), 0x3FFF) << "clearing keeps the row select";
}

TEST(YuxingPrinterPort, ClocksBytesMsbFirstAndReportsReadiness) {
  RecordingPort port;
  YuxingPrinterPort printer(&port);
  const std::uint8_t byte = 0xA5;
  for (int bit = 7; bit >= 0; --bit) {
    const std::uint8_t data = (byte >> bit) & 1;
    printer.writeLines(0x4016, static_cast<std::uint8_t>(0x04 | data));
    printer.writeLines(0x4016, static_cast<std::uint8_t>(0x06 | data));
  }
  EXPECT_TRUE(port.bytes.empty()) << "nothing until bit 2 falls";
  printer.writeLines(0x4016, 0x00);
  EXPECT_EQ(port.bytes, std::vector<std::uint8_t>{0xA5});
  printer.writeLines(0x4017, 0x06);
  EXPECT_EQ(printer.readLines(0x4016), hw::kUndriven) << "$4017 writes are not the printer's";
  printer.writeLines(0x4016, 0x06);
  EXPECT_EQ(printer.readLines(0x4016), (hw::BusValue{0x02, 0x02}));
  EXPECT_EQ(printer.readLines(0x4017), hw::kUndriven);
  printer.writeLines(0x4016, 0x07);
  EXPECT_EQ(printer.readLines(0x4016), hw::kUndriven);
  port.attached = false;
  printer.writeLines(0x4016, 0x06);
  EXPECT_EQ(printer.readLines(0x4016), hw::kUndriven);
  YuxingPrinterPort none(nullptr);
  none.writeLines(0x4016, 0x06);
  EXPECT_EQ(none.readLines(0x4016), hw::kUndriven);
}

TEST(YuxingMachine, PrinterReadinessOnFortyOneSixteen) {
  auto withPrinter = makeMachine(idleRom(), std::make_shared<OnlinePrinter>());
  withPrinter->powerOn();
  ASSERT_NE(withPrinter->printer(), nullptr);
  // The output latch takes a write at the next put cycle: let two CPU cycles pass.
  withPrinter->cpuBus().write(0x4016, 0x06);
  withPrinter->runMasterCycles(24);
  EXPECT_EQ(withPrinter->cpuBus().read(0x4016) & 0x02, 0x02);
  withPrinter->cpuBus().write(0x4016, 0x07);
  withPrinter->runMasterCycles(24);
  EXPECT_EQ(withPrinter->cpuBus().read(0x4016) & 0x02, 0x00);
  auto without = makeMachine(idleRom());
  without->powerOn();
  EXPECT_EQ(without->printer(), nullptr);
  without->cpuBus().write(0x4016, 0x06);
  EXPECT_EQ(without->cpuBus().read(0x4016) & 0x02, 0x00);
}

TEST(YuxingBoard, RefusesARomOfAnyOtherSize) {
  EXPECT_EQ(failureOf([] { makeMachine(std::vector<std::uint8_t>(1048577, 0)); }),
            "hardware.invalidArgument 裕兴的 ROM 必须是 1048576 字节，收到 1048577 字节");
}

TEST(YuxingBoard, MemoryModelFollowsTheRomCrc) {
  auto large = idleRom();
  forgeCrc(large, 0x6BA6BD80);
  ASSERT_EQ(shared::crc32(large), 0x6BA6BD80u);
  auto small = idleRom();
  forgeCrc(small, 0x12345678);
  auto later = idleRom();
  forgeCrc(later, 0x6085FEE8);  // a known "yuxing98" dump: the small model too
  EXPECT_FALSE(makeMachine(later)->yuxingBoard().largeModel());
  auto otherLarge = idleRom();
  forgeCrc(otherLarge, 0xA70FD0F3);
  EXPECT_TRUE(makeMachine(otherLarge)->yuxingBoard().largeModel());

  auto l = makeMachine(large);
  auto s = makeMachine(small);
  EXPECT_TRUE(l->yuxingBoard().largeModel());
  EXPECT_FALSE(s->yuxingBoard().largeModel());
  for (auto* m : {l.get(), s.get()}) {
    m->powerOn();
    pokeCpu(*m, 0x5500, 0x01);
  }
  EXPECT_EQ(s->resolve("cpu", 0x6000),
            (hw::AddressTarget{"ram", "board.staticRam", 0x2000, "静态 RAM"}));
  EXPECT_EQ(l->resolve("cpu", 0x6000),
            (hw::AddressTarget{"ram", "board.programRam", 0x7A000, "程序 RAM"}));
  pokeCpu(*s, 0x6001, 0x42);
  std::uint8_t v = 0;
  s->readMemory("board.staticRam", 0x2001, {&v, 1});
  EXPECT_EQ(v, 0x42);
}

TEST(YuxingBoard, RomAndProgramRamPaging) {
  auto m = makeMachine(idleRom());
  m->powerOn();
  pokeCpu(*m, 0x4800, 0x25);
  EXPECT_EQ(m->resolve("cpu", 0x8000).offset, 0x28000u) << "bit 5 plays no part in ROM mode";
  EXPECT_EQ(m->resolve("cpu", 0xFFFF).offset, 0x2FFFFu);
  EXPECT_EQ(peekCpu(*m, 0x8000), static_cast<std::uint8_t>(0x28000 >> 13));
  // Program-RAM mode, 16 KB pages, small model: $C000 stays on the last page.
  pokeCpu(*m, 0x4800, 0x20);
  pokeCpu(*m, 0x5500, 0x04);
  pokeCpu(*m, 0x8000, 0x03);  // page register
  EXPECT_EQ(fieldValue(m->getState("board"), "pageRegister"), 0x03u);
  EXPECT_EQ(m->resolve("cpu", 0x8000).offset, 0x0C000u);
  EXPECT_EQ(m->resolve("cpu", 0xC000).offset, 0x1C000u);
  EXPECT_EQ(m->resolve("cpu", 0xFFFF).offset, 0x1FFFFu);
  EXPECT_EQ(m->resolve("cpu", 0x5502).kind, "none") << "a register only on writes";
  pokeCpu(*m, 0x5502, 0x00);
  EXPECT_EQ(fieldValue(m->getState("board"), "reg5500"), 0x00u) << "$5502 writes reg5500";
  pokeCpu(*m, 0x5503, 0x04);
  EXPECT_EQ(fieldValue(m->getState("board"), "reg5500"), 0x00u) << "$5503 is ignored";
  auto& bus = m->cpuBus();
  EXPECT_EQ(bus.read(0x4020), 0x00);
  bus.read(0x8000);
  const std::uint8_t last = bus.lastValue();
  EXPECT_EQ(bus.read(0x4100), last) << "$4100 leaves the bus value";
  EXPECT_EQ(bus.read(0x5002), 0x02);
}

TEST(YuxingBoard, Mmc3ModeMirroring) {
  auto m = makeMachine(idleRom());
  m->powerOn();
  pokeCpu(*m, 0x5501, 0x80);
  EXPECT_EQ(fieldValue(m->getState("board"), "mmc3Mode"), 1u);
  EXPECT_EQ(m->resolve("cpu", 0xE000).region, "board.programRam");
  EXPECT_EQ(m->resolve("cpu", 0xE000).offset, 63u << 13);
  pokeCpu(*m, 0xA000, 0x01);
  EXPECT_EQ(fieldValue(m->getState("board"), "horizontalMirroring"), 1u);
  m->writeMemory("board.nametable", 0, std::vector<std::uint8_t>{0x31});
  m->writeMemory("board.nametable", 0x400, std::vector<std::uint8_t>{0x32});
  std::uint8_t v = 0;
  m->readMemory("ppu", 0x2400, {&v, 1});
  EXPECT_EQ(v, 0x31) << "$2400 reads the first KB";
  m->readMemory("ppu", 0x2800, {&v, 1});
  EXPECT_EQ(v, 0x32) << "$2800 the second";
}

TEST(YuxingBoard, KeyboardRowsThroughTheBoardRegisters) {
  auto m = makeMachine(idleRom());
  m->powerOn();
  const hw::InputEvent press = hw::KeyInput{"Numpad0", true};
  m->sendInput(&press);
  pokeCpu(*m, 0x4202, 0x00);
  pokeCpu(*m, 0x4203, 0xE0);  // bits 8-13 keep value & $3F: row 13
  EXPECT_EQ(fieldValue(m->getState("board"), "keyboardRows"), 0x2000u);
  EXPECT_EQ(peekCpu(*m, 0x4207), 0x02);
  m->reset();
  EXPECT_EQ(fieldValue(m->getState("board"), "keyboardRows"), 0u);
  pokeCpu(*m, 0x5005, 0x20);
  EXPECT_EQ(peekCpu(*m, 0x4207), 0x02) << "keys held across a reset stay pressed";
  m->powerOn();
  pokeCpu(*m, 0x5005, 0x20);
  EXPECT_EQ(peekCpu(*m, 0x4207), 0x00) << "power-on releases them";
}

TEST(YuxingBoard, TextModeTransformsOnlyTheFetchesAfterAnAttributeFetch) {
  auto m = makeMachine(idleRom());
  m->powerOn();
  auto& chr = m->yuxingBoard().characterRam();
  chr[0x0010] = 0x11;
  chr[0x1018] = 0x44;
  auto& video = m->yuxingBoard().videoSide();
  const auto fetchTile = [&](std::uint16_t tileAddress) {
    video.read(tileAddress);  // tile number
    video.read(0x23C0);       // attribute byte
  };
  // Text mode off: nothing is transformed.
  fetchTile(0x2201);
  EXPECT_EQ(video.read(0x0010).value, 0x11);
  pokeCpu(*m, 0x4800, 0x80);
  ASSERT_EQ(fieldValue(m->getState("board"), "textMode"), 1u);
  // Tile $2201: bit 9 picks pattern table 1, bit 0 (an odd column) the second plane.
  fetchTile(0x2201);
  EXPECT_EQ(video.read(0x0010).value, 0x44);
  EXPECT_EQ(video.read(0x0010).value, 0x44);
  EXPECT_EQ(video.read(0x0010).value, 0x11) << "a third pattern fetch is not the background's";
  EXPECT_EQ(video.peek(0x0010).value, 0x11) << "peeks are never transformed";
}

TEST(YuxingBoard, FourWaySplitGivesEachQuarterItsOwnCharacterRam) {
  auto m = makeMachine(idleRom());
  m->powerOn();
  pokeCpu(*m, 0x4800, 0x80);
  pokeCpu(*m, 0x5500, 0x80);
  pokeCpu(*m, 0x5501, 0x01);
  const auto board = m->getState("board");
  EXPECT_EQ(fieldValue(board, "fourWaySplit"), 1u);
  EXPECT_EQ(fieldValue(board, "textMode"), 0u);
  auto& chr = m->yuxingBoard().characterRam();
  chr[0x1005 | 1u << 13 | 1u << 15] = 0x5A;  // quarter 1, page bits from reg5501
  auto& video = m->yuxingBoard().videoSide();
  video.read(0x2100);  // a tile of the second quarter (nametable address bits 8-9 = 1)
  EXPECT_EQ(video.read(0x1005).value, 0x5A);
  EXPECT_EQ(video.read(0x0005).value, chr[0x0005 | 1u << 13]) << "the left table is not split";
}

TEST(YuxingMachine, FixedAnswersAndDebugger) {
  auto m = makeMachine(idleRom());
  m->powerOn();
  EXPECT_EQ(m->masterClocksPerCpuCycle(), 1);
  EXPECT_EQ(m->controllerPortCount(), 2);
  EXPECT_TRUE(m->capturesMouse());
  EXPECT_EQ(failureOf([&] { m->setPad(2, 1); }),
            "hardware.portNotFound 手柄口只有 2 个，编号为 0 与 1");
  EXPECT_EQ(failureOf([&] { m->loadState({}); }),
            "hardware.stateUnsupported 这个主机型号不支持读档");
  const auto spaces = m->listSpaces();
  ASSERT_EQ(spaces.size(), 11u);
  EXPECT_EQ(spaces[5].id, "board.mmc3WorkRam");
  EXPECT_EQ(m->resolve("cpu", 0x4018).kind, "none");
  EXPECT_EQ(failureOf([&] { m->resolve("cpu", 0x10000); }).rfind("hardware.spaceOutOfRange", 0),
            0u);
  EXPECT_EQ(failureOf([&] { m->setState("board", {}); }), "hardware.invalidState board 的状态只读");
  EXPECT_EQ(failureOf([&] { m->writeMemory("board.rom", 0, std::vector<std::uint8_t>{0}); }),
            "hardware.spaceReadOnly 空间 board.rom 是只读的");
  m->writeMemory("ppu", 0x3F10, std::vector<std::uint8_t>{0x21});
  std::vector<std::uint8_t> palette(32);
  m->readMemory("chip.palette", 0, palette);
  EXPECT_EQ(palette[0], 0x21);
  const auto before = m->clock().now();
  m->runMasterCycles(1);
  EXPECT_EQ(m->clock().now() - before, 3 * 15) << "one whole instruction (JMP, 3 cycles)";
}

TEST(YuxingMachine, RomDrawsItsTextModeScreen) {
  auto m = makeMachine();
  m->powerOn();
  for (int i = 0; i < 6; ++i) m->runFrame();
  EXPECT_EQ(fieldValue(m->getState("board"), "textMode"), 1u);
  EXPECT_TRUE(testsupport::matchesGolden(testsupport::imageOf(m->frame()), VELBRA_YUXING_GOLDEN_DIR,
                                         "yuxing-text-mode"));
}

}  // namespace
}  // namespace velbra::bootstrap
