// The CEC machines: the self-written font test ROM (roms/font.s, assembled with ca65 at
// build time) with the built-in font and with its own U33/U34 font chips, the debugger's
// spaces and state modules per model, and the colour switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/cec/cec_machine.hpp"
#include "cec_bits.hpp"
#include "failure_text.hpp"
#include "golden_picture.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using testsupport::failureOf;

std::vector<std::uint8_t> testRom() {
  std::ifstream in(VELBRA_TEST_ROM_DIR "/cec_font.bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sixteen lines of sixteen dots, '#' lit.
using GlyphArt = std::array<const char*, 16>;

constexpr GlyphArt kZhong{
    ".......##.......", ".......##.......", ".......##.......", ".##############.",
    ".##....##....##.", ".##....##....##.", ".##....##....##.", ".##....##....##.",
    ".##############.", ".......##.......", ".......##.......", ".......##.......",
    ".......##.......", ".......##.......", ".......##.......", "................"};
constexpr GlyphArt kHua{
    "....#.....#.....", "...##.....#...#.", "..##......#..##.", ".###......#.##..",
    "#.##......###...", "..##.....##.....", "..##...###.#...#", "..##..#....#####",
    ".......##.......", ".......##.......", "################", ".......##.......",
    ".......##.......", ".......##.......", ".......##.......", "................"};
constexpr GlyphArt kFullWidthA{
    "................", ".......##.......", "......####......", ".....##..##.....",
    "....##....##....", "....##....##....", "...##......##...", "...##......##...",
    "...##########...", "..##........##..", "..##........##..", ".##..........##.",
    ".##..........##.", "................", "................", "................"};

using cectest::reversed;

// The test ROM followed by font chips U33 (even font bytes) and U34 (odd ones), wired with
// reversed data lines, holding three glyphs at their GB 2312 places.
std::vector<std::uint8_t> romWithFontChips() {
  std::vector<std::uint8_t> rom = testRom();
  rom.resize(CecBoard::kFontRomSize, 0);
  const auto put = [&rom](std::uint32_t qu, std::uint32_t wei, const GlyphArt& art) {
    const std::uint32_t base = ((qu - 1) * 94 + (wei - 1)) * 32;
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t half = 0; half < 2; ++half) {
        std::uint8_t byte = 0;
        for (std::uint32_t d = 0; d < 8; ++d) {
          if (art[y][half * 8 + d] == '#') byte = static_cast<std::uint8_t>(byte | 0x80 >> d);
        }
        const std::uint32_t o = base + 2 * y + half;
        rom[0x10000 + (o & 1) * 0x20000 + (o >> 1)] = reversed(byte);
      }
    }
  };
  put(54, 48, kZhong);
  put(27, 10, kHua);
  put(3, 33, kFullWidthA);
  return rom;
}

std::unique_ptr<CecMachine> makeMachine(CecModel model, std::vector<std::uint8_t> rom,
                                        bool z80 = false, bool ramCard = false) {
  return std::make_unique<CecMachine>(std::move(rom), nullptr, nullptr, nullptr, nullptr, z80,
                                      ramCard, nullptr, model);
}

std::vector<std::uint8_t> idleRom() {
  std::vector<std::uint8_t> rom(CecBoard::kProgramRomSize, 0);
  rom[0x5000] = 0x4C;  // JMP $D000 (the monitor half of U7)
  rom[0x5001] = 0x00;
  rom[0x5002] = 0xD0;
  rom[0x7FFC] = 0x00;
  rom[0x7FFD] = 0xD0;
  return rom;
}

void expectGolden(const std::string& name, const hw::PpuFrame& frame) {
  ASSERT_EQ(frame.width, 560u);
  EXPECT_TRUE(testsupport::matchesGolden(testsupport::imageOf(frame), VELBRA_CEC_GOLDEN_DIR, name));
}

std::string textLine(CecMachine& m, int row) {
  std::vector<std::uint8_t> bytes(40);
  m.readMemory("board.ram", static_cast<std::uint32_t>(0x400 + (row & 7) * 128 + (row >> 3) * 40),
               bytes);
  std::string out;
  for (std::uint8_t b : bytes) out.push_back(static_cast<char>(b & 0x7F));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(CecMachineTest, FontTestRomDrawsChineseGlyphsFromBothFonts) {
  const std::vector<std::uint8_t> rom = testRom();
  ASSERT_EQ(rom.size(), CecBoard::kProgramRomSize) << "the ca65 build of the test ROM";
  struct Case {
    const char* golden;
    std::vector<std::uint8_t> rom;
  };
  for (const Case& c :
       {Case{"cec_builtin_font", rom}, Case{"cec_font_chips", romWithFontChips()}}) {
    SCOPED_TRACE(c.golden);
    auto machine = makeMachine(CecModel::CecI, c.rom);
    machine->powerOn();
    // Clearing the screens and drawing at double size takes the ROM about twelve frames.
    for (int i = 0; i < 20; ++i) machine->runFrame();
    EXPECT_EQ(textLine(*machine, 20), "VELBRA CEC FONT WINDOW TEST");
    EXPECT_EQ(textLine(*machine, 21), "$8000 WINDOW OK");
    EXPECT_EQ(textLine(*machine, 22), "WRITE PROTECT OK");
    expectGolden(c.golden, machine->frame());
  }
}

TEST(CecMachineTest, ModelsListTheirSpaces) {
  struct Case {
    CecModel model;
    bool ramCard;
    std::vector<std::string> ids;
  };
  const std::vector<std::string> common{"cpu", "board.ram", "board.languageCard", "board.rom",
                                        "board.font"};
  auto with = [&common](std::vector<std::string> more) {
    std::vector<std::string> out = common;
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  const Case cases[] = {
      {CecModel::CecI, false, common},
      {CecModel::CecE, false, common},
      {CecModel::CecE, true, with({"board.ramCard"})},
      {CecModel::Cec2000, false, with({"board.aux", "board.auxLanguageCard"})},
      {CecModel::Cec2000, true, with({"board.ramCard", "board.aux", "board.auxLanguageCard"})},
  };
  for (const Case& c : cases) {
    auto machine = makeMachine(c.model, idleRom(), false, c.ramCard);
    std::vector<std::string> ids;
    for (const hw::MemorySpace& s : machine->listSpaces()) ids.push_back(s.id);
    EXPECT_EQ(ids, c.ids);
  }
  auto cece = makeMachine(CecModel::CecE, idleRom());
  std::vector<std::uint8_t> one(1);
  EXPECT_EQ(failureOf([&] { cece->readMemory("board.aux", 0, one); }),
            "hardware.unknownSpace 没有这个内存空间：board.aux");
  EXPECT_EQ(failureOf([&] { cece->writeMemory("board.font", 0, one); }),
            "hardware.spaceReadOnly 空间 board.font 是只读的");
  EXPECT_EQ(failureOf([&] { cece->writeMemory("board.rom", 0, one); }),
            "hardware.spaceReadOnly 空间 board.rom 是只读的");
  EXPECT_EQ(cece->listSpaces()[3].size, 0x10000u);
}

TEST(CecMachineTest, FontSpaceIsTheBuiltinFontEvenWithFontChips) {
  auto machine = makeMachine(CecModel::Cec2000, romWithFontChips());
  EXPECT_EQ(machine->listSpaces()[3].size, 327'680u);
  std::vector<std::uint8_t> bytes(32);
  machine->readMemory("board.font", 0x2000, bytes);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), cecBuiltinFont().begin() + 0x2000));
  // The CEC-2000's auxiliary space is bank x 64K + address.
  machine->powerOn();
  machine->writeMemory("board.aux", 0x20400, std::vector<std::uint8_t>{0xAB});
  machine->writeMemory("cpu", 0xC071, std::vector<std::uint8_t>{0x02});
  machine->writeMemory("cpu", 0xC003, std::vector<std::uint8_t>{0});
  machine->readMemory("cpu", 0x0400, bytes);
  EXPECT_EQ(bytes[0], 0xAB);
  const hw::AddressTarget t = machine->resolve("cpu", 0x0400);
  EXPECT_EQ(t.region, "board.aux");
  EXPECT_EQ(t.offset, 0x20400u);
}

TEST(CecMachineTest, BoardStateAndResolvePerModel) {
  auto cec1 = makeMachine(CecModel::CecI, idleRom());
  auto cece = makeMachine(CecModel::CecE, idleRom());
  auto cec2000 = makeMachine(CecModel::Cec2000, idleRom(), true);
  for (auto* m : {cec1.get(), cece.get(), cec2000.get()}) m->powerOn();
  EXPECT_EQ(cec1->getState("board").size(), 13u);
  EXPECT_EQ(cece->getState("board").size(), 13u);
  const std::vector<hw::StateField> board = cec2000->getState("board");
  ASSERT_EQ(board.size(), 18u);
  EXPECT_EQ(board[12].name, "aux");
  EXPECT_EQ(board[12].value, 0x10u);
  EXPECT_EQ(board[13].name, "auxMap");
  EXPECT_EQ(board[13].value, 0xFFu);
  EXPECT_EQ(cec2000->stateModules(), (std::vector<std::string>{"cpu", "z80", "board", "disk"}));
  EXPECT_EQ(failureOf([&] { cec1->setState("disk", {}); }),
            "hardware.invalidState disk 的状态只读");

  const hw::AddressTarget printer = cec1->resolve("cpu", 0xC100);
  EXPECT_EQ(printer.kind, "none");
  EXPECT_EQ(printer.description, "打印机接口卡的驱动程序（槽 1）");
  const hw::AddressTarget rom = cece->resolve("cpu", 0xC100);
  EXPECT_EQ(rom.kind, "rom");
  EXPECT_EQ(rom.region, "board.rom");
  EXPECT_EQ(rom.offset, 0xC100u);
  cece->writeMemory("cpu", 0xC003, std::vector<std::uint8_t>{0});
  EXPECT_EQ(cece->resolve("cpu", 0x4000).region, "board.font");
  EXPECT_EQ(cece->resolve("cpu", 0x8000).region, "board.rom");

  // The Z80 card sits in slot 1: a 6502 write to page $C1 hands over.
  cec2000->writeMemory("cpu", 0xC1F0, std::vector<std::uint8_t>{0});
  EXPECT_TRUE(cec2000->z80Card()->active());
  EXPECT_EQ(cec2000->getState("z80")[0].value, 1u);
}

TEST(CecMachineTest, ErrorsAndContractAnswers) {
  EXPECT_EQ(failureOf([] { makeMachine(CecModel::CecI, std::vector<std::uint8_t>(196'608)); }),
            "hardware.invalidArgument cec 的 ROM 必须是 65536 或 327680 字节，收到 196608 字节");
  auto machine = makeMachine(CecModel::CecE, idleRom());
  EXPECT_EQ(failureOf([&] { machine->setPad(1, 0); }),
            "hardware.portNotFound 中华学习机只有 1 个手柄口，编号为 0");
  EXPECT_TRUE(machine->hasColorSwitch());
  EXPECT_FALSE(machine->cpu().cmos());
  EXPECT_EQ(makeCecMachine("apple2e", idleRom(), nullptr, nullptr, nullptr, nullptr, false, false,
                           nullptr),
            nullptr);
  auto built = makeCecMachine("cec2000", idleRom(), nullptr, nullptr, nullptr, nullptr, false,
                              false, nullptr);
  EXPECT_EQ(dynamic_cast<CecMachine&>(*built).board().model(), CecModel::Cec2000);
}

TEST(CecMachineTest, ColourSwitchTurnsTheNextLinesGreyAndSurvivesResets) {
  auto machine = makeMachine(CecModel::CecI, idleRom());
  machine->powerOn();
  // Low-resolution colour 1 (magenta) over the whole page.
  machine->writeMemory("board.ram", 0x400, std::vector<std::uint8_t>(0x400, 0x11));
  machine->writeMemory("cpu", 0xC050, std::vector<std::uint8_t>{0});
  machine->runFrame();
  machine->runFrame();
  const auto pixel = [&](int y) {
    return machine->frame().pixels[static_cast<std::size_t>(y) * 560 + 20];
  };
  const std::uint32_t magenta = pixel(100);
  // Halfway down the picture the switch goes off: the lines drawn after it are grey.
  machine->runMasterCycles(96 * 912);
  machine->setColorSwitch(false);
  machine->runFrame();
  const std::uint32_t top = pixel(20), bottom = pixel(300);
  EXPECT_NE(top, bottom);
  const auto grey = [](std::uint32_t p) {
    return (p & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == ((p >> 16) & 0xFF);
  };
  EXPECT_FALSE(grey(magenta));
  machine->runFrame();
  EXPECT_TRUE(grey(pixel(20)));
  machine->reset();
  EXPECT_FALSE(machine->board().colorSwitch());
  machine->powerOn();
  EXPECT_FALSE(machine->board().colorSwitch());
}

TEST(CecMachineTest, BuiltinFontFollowsTheGb2312Table) {
  const auto glyph = [](std::uint32_t row, std::uint32_t cell) {
    const auto font = cecBuiltinFont();
    const std::size_t base = ((row - 1) * 94 + (cell - 1)) * 32;
    return std::vector<std::uint8_t>(font.begin() + base, font.begin() + base + 32);
  };
  // Row 10 has no characters: a framed box with the code A A A 1.
  const std::vector<std::uint8_t> box = glyph(10, 1);
  EXPECT_EQ(box[0], 0xFF);
  EXPECT_EQ(box[1], 0xFF);
  EXPECT_EQ(box[2], 0x80);
  EXPECT_EQ(box[3], 0x01);
  EXPECT_EQ(box[30], 0xFF);
  // Zhong (row 54, cell 48) is drawn: a vertical stroke through the middle columns.
  const std::vector<std::uint8_t> zhong = glyph(54, 48);
  int middle = 0;
  for (int y = 0; y < 16; ++y)
    middle += (zhong[2 * y] & 0x01) != 0 || (zhong[2 * y + 1] & 0x80) != 0;
  EXPECT_GE(middle, 14);
  EXPECT_NE(zhong, box);
  // Everything past row 87 stays empty.
  const auto font = cecBuiltinFont();
  EXPECT_TRUE(
      std::all_of(font.begin() + 87 * 94 * 32, font.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(CecMachineTest, UndecodedReadsLeaveTheLastBusValue) {
  auto machine = makeMachine(CecModel::CecI, idleRom());
  machine->powerOn();
  machine->writeMemory("board.ram", 0x0300, std::vector<std::uint8_t>{0x5C});
  auto& bus = machine->cpuBus();
  EXPECT_EQ(bus.read(0x0300), 0x5C);
  EXPECT_EQ(bus.read(0xC030), 0x5C);  // the speaker toggle drives nothing
  EXPECT_EQ(bus.read(0xC0AE), 0x02);
  EXPECT_EQ(bus.read(0xC040), 0x02);
}

TEST(CecMachineTest, Cec2000Shows80ColumnsInCompatibilityMode) {
  auto machine = makeMachine(CecModel::Cec2000, idleRom());
  machine->powerOn();
  const char* lines[] = {
      "VELBRA CEC-2000 IIE COMPATIBILITY MODE: 80 COLUMNS FROM AUX BANK 0 AND MAIN",
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz01234567",
      "The quick brown fox jumps over the lazy dog. {curly} [square] <angle> ~tilde|bar",
  };
  std::vector<std::uint8_t> aux(0x400, 0xA0), main(0x400, 0xA0);
  for (int row = 0; row < 3; ++row) {
    const int base = (2 * row & 7) * 128 + (2 * row >> 3) * 40;
    for (int c = 0; lines[row][c] != 0 && c < 80; ++c) {
      (c % 2 == 0 ? aux : main)[base + c / 2] = static_cast<std::uint8_t>(lines[row][c] | 0x80);
    }
  }
  machine->writeMemory("board.aux", 0x0400, aux);
  machine->writeMemory("board.ram", 0x0400, main);
  for (const std::uint16_t a : {0xC071, 0xC00D, 0xC051}) {
    machine->writeMemory("cpu", a, std::vector<std::uint8_t>{0});
  }
  ASSERT_TRUE(machine->board().compatibilityMode());
  machine->runFrame();
  machine->runFrame();
  expectGolden("cec2000_col80", machine->frame());
}

}  // namespace
}  // namespace velbra::bootstrap
