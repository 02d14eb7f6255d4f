// The Pyramid board on its own: boot image, windows, registers, cassette and printer lines,
// nametable mirroring.

#include <gtest/gtest.h>

#include "failure_text.hpp"
#include "pyramid_rig.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;
using Model = PyramidBoard::Model;
using pyramidtest::FakePort;
using pyramidtest::FakeTape;
using testsupport::failureOf;

struct BoardRig {
  explicit BoardRig(Model model) : board(model, pyramidtest::testRom(), tape, &port, nullptr) {}
  FakeTape tape;
  FakePort port;
  PyramidBoard board;
  std::uint8_t page(std::uint16_t address) { return board.cpuSide().read(address).value; }
  void write(std::uint16_t address, std::uint8_t value) { board.cpuSide().write(address, value); }
};

TEST(PyramidBoard, RefusesARomOfTheWrongSize) {
  FakeTape tape;
  EXPECT_EQ(failureOf([&] {
              PyramidBoard b(Model::Pec586, std::vector<std::uint8_t>(1000), tape, nullptr,
                             nullptr);
            }),
            "hardware.invalidArgument 金字塔学习机的 ROM 必须是 524288 字节，收到 1000 字节");
}

TEST(PyramidBoard, BootImageIsAssembledFromTheUpperHalf) {
  BoardRig rig(Model::Pec586);
  const auto& rom = rig.board.rom();
  const auto& image = rig.board.bootImage();
  EXPECT_EQ(image[0], rom[0x41C00]);
  EXPECT_EQ(image[0], 0xC3);
  EXPECT_EQ(rig.page(0x8000), 0xC3);  // the PEC-586 starts in the boot image
  EXPECT_EQ(image[1024], rom[0x43C00]);
  EXPECT_EQ(image[2048 * 15 + 1024 + 0x3FC], rom[0x7FFFC]);
  BoardRig other(Model::Pec9588);
  EXPECT_EQ(other.page(0x8000), 0);  // ROM page 0
  EXPECT_EQ(other.page(0xC000), 62);
}

TEST(PyramidBoard, Pec9588WindowsFollowReg0) {
  struct Case {
    std::uint8_t reg0;
    std::uint8_t at8000, atA000, atC000, atE000;
  } cases[] =
      {
          {0x00, 0, 1, 62, 63},   {0x05, 10, 11, 62, 63}, {0x25, 42, 43, 62, 63},
          {0x43, 6, 7, 60, 61},   {0x6C, 56, 57, 56, 57}, {0x6B, 54, 55, 60, 61},
          {0xE3, 38, 39, 56, 57},  // bit 7 set lifts reg0 above 0x6B
      };
  for (const Case& c : cases) {
    BoardRig rig(Model::Pec9588);
    rig.write(0x5000, c.reg0);
    EXPECT_EQ(rig.page(0x8000), c.at8000) << int(c.reg0);
    EXPECT_EQ(rig.page(0xA000), c.atA000) << int(c.reg0);
    EXPECT_EQ(rig.page(0xC000), c.atC000) << int(c.reg0);
    EXPECT_EQ(rig.page(0xE000), c.atE000) << int(c.reg0);
  }
  BoardRig rig(Model::Pec9588);
  rig.write(0x5000, 0x05);
  rig.write(0x5000, 0x10);  // 0x10, 0x30, 0x50, 0x70 leave the windows
  EXPECT_EQ(rig.page(0x8000), 10);
}

TEST(PyramidBoard, Pec586WindowsFollowReg0) {
  BoardRig rig(Model::Pec586);
  rig.write(0x4800, 0x13);  // any $4100-$5FFF address with (address >> 8) & 7 = 0 is reg0
  EXPECT_EQ(rig.board.reg(0), 0x13);
  EXPECT_EQ(rig.page(0x8000), 12);  // 32 KB page 3 of the lower half
  EXPECT_EQ(rig.page(0xE000), 15);
  rig.write(0x5000, 0x45);
  EXPECT_EQ(rig.page(0x8000), 37);  // 8 KB page 5 | 0x20
  EXPECT_EQ(rig.page(0xA000), 40);  // boot image 0x2000: ROM 0x51C00
  rig.write(0x5000, 0x65);
  EXPECT_EQ(rig.page(0x8000), 53);
  rig.write(0x5700, 0x99);
  EXPECT_EQ(rig.board.reg(7), 0x99);
  rig.board.reset(false);
  EXPECT_EQ(rig.page(0x8000), 0xC3);
  EXPECT_EQ(rig.board.reg(7), 0);
}

TEST(PyramidBoard, PrinterStrobeSendsReg2OnceOnARisingEdge) {
  BoardRig rig(Model::Pec9588);
  rig.write(0x5200, 0x41);
  rig.write(0x5100, 0x00);
  rig.write(0x5100, 0x02);
  rig.write(0x5100, 0x02);
  EXPECT_EQ(rig.port.bytes, std::vector<std::uint8_t>{0x41});
  rig.write(0x5100, 0x03);  // no edge, but bit 0 is the PEC-9588's cassette output
  EXPECT_EQ(rig.tape.outputs, (std::vector<bool>{false, false, false, true}));
  BoardRig small(Model::Pec586);
  small.write(0x5100, 0x01);
  small.write(0x5100, 0x04);
  EXPECT_EQ(small.tape.outputs, (std::vector<bool>{false, true}));
}

TEST(PyramidBoard, StatusReadsAndTheCassetteInput) {
  BoardRig rig(Model::Pec9588);
  rig.tape.input = true;
  EXPECT_EQ(rig.board.cpuSide().read(0x5500), hw::driven(0x14));
  EXPECT_EQ(rig.board.cpuSide().peek(0x5500), hw::driven(0x10));
  EXPECT_EQ(rig.board.cpuSide().read(0x5300), hw::kUndriven);
  EXPECT_EQ(rig.board.cpuSide().read(0x5000), hw::kUndriven);
  BoardRig small(Model::Pec586);
  small.tape.input = true;
  EXPECT_EQ(small.board.cpuSide().read(0x5500), hw::driven(0x10));
  EXPECT_EQ(small.board.cpuSide().read(0x5300), (hw::BusValue{0x05, 0x05}));
  EXPECT_EQ(small.board.cpuSide().peek(0x5300), (hw::BusValue{0x01, 0x05}));
  small.port.attached = false;
  small.tape.input = false;
  EXPECT_EQ(small.board.cpuSide().read(0x5300), (hw::BusValue{0x00, 0x05}));
}

TEST(PyramidBoard, TextModeRedirectsBackgroundPatternFetches) {
  BoardRig rig(Model::Pec586);
  auto& chr = rig.board.characterRam();
  chr[0x0010] = 0x11;
  chr[0x0018] = 0x18;
  chr[0x1018] = 0x12;
  hw::BusDevice& video = rig.board.videoSide();
  const auto fetchTile = [&](std::uint16_t nametable) {
    video.read(nametable);  // tile
    video.read(0x23C0);     // attribute: the next two pattern fetches are the background's
    return video.read(0x0010).value;
  };
  EXPECT_EQ(fetchTile(0x2001), 0x11);  // text mode off
  rig.write(0x5000, 0x80);
  EXPECT_TRUE(rig.board.textMode());
  EXPECT_EQ(fetchTile(0x2001), 0x18);  // odd column: bit 3
  EXPECT_EQ(fetchTile(0x2201), 0x12);  // lower half of the screen: bit 12
  video.read(0x2001);
  EXPECT_EQ(video.read(0x0010).value, 0x11);  // a sprite fetch follows a tile fetch directly
  EXPECT_EQ(video.peek(0x0018).value, 0x18);
}

TEST(PyramidBoard, NametableMirroringFromReg0) {
  BoardRig rig(Model::Pec586);
  EXPECT_EQ(rig.board.decodePpuAddress(0x2400).offset, 0x400u);
  EXPECT_EQ(rig.board.decodePpuAddress(0x2800).offset, 0u);
  rig.write(0x5000, 0x18);
  EXPECT_EQ(rig.board.decodePpuAddress(0x2400).offset, 0u);
  EXPECT_EQ(rig.board.decodePpuAddress(0x2800).offset, 0x400u);
  EXPECT_TRUE(rig.board.decodePpuAddress(0x1FFF).isPattern);
  rig.write(0x6005, 0x77);
  EXPECT_EQ(rig.board.workRam()[5], 0x77);
  rig.write(0x8001, 0x55);  // ROM: ignored
  EXPECT_EQ(rig.board.rom()[1], 0);
  EXPECT_EQ(rig.page(0x8001), 0);
}

}  // namespace
}  // namespace velbra::bootstrap
