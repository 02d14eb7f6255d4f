// The "PPU_" section: a mid-frame round trip continues identically; bad sections are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "contracts/hardware/state_stream.hpp"
#include "ppu_fixture.hpp"
#include "shared/core_error.hpp"

namespace velbra {
namespace {

using contracts::hardware::MasterTime;
using contracts::hardware::StateBytes;
using contracts::hardware::StateReader;
using testsupport::PpuRig;

// A scrolled background with eight sprites, sprite 0 among them, and a mid-frame write.
void buildScene(PpuRig& rig) {
  for (int i = 0; i < 0x2000; ++i)
    rig.memory.bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 5));
  for (int i = 0x2000; i < 0x3000; ++i) rig.memory.bytes[i] = static_cast<std::uint8_t>(i * 13);
  for (int i = 0; i < 32; ++i) {
    rig.setAddress(static_cast<std::uint16_t>(0x3F00 + i));
    rig.reg(7, static_cast<std::uint8_t>(i * 7 + 3));
  }
  for (int i = 0; i < 12; ++i) {
    rig.setOam(i, static_cast<std::uint8_t>(20 + i * 9), static_cast<std::uint8_t>(i * 11),
               static_cast<std::uint8_t>(i * 0x45), static_cast<std::uint8_t>(i * 19));
  }
  rig.reg(0, 0x90);
  rig.reg(5, 13);
  rig.reg(5, 57);
  rig.reg(1, 0x1E);
}

std::vector<std::uint32_t> frameBytes(const PpuRig& rig) {
  const auto frame = rig.ppu->frame();
  return std::vector<std::uint32_t>(frame.pixels, frame.pixels + frame.pixelCount);
}

TEST(PpuState, MidFrameRoundTripContinuesToTheSameFrames) {
  PpuRig original;
  buildScene(original);
  const MasterTime saveAt = PpuRig::dotTime(262 + 123, 200) + 2;
  original.advanceTo(saveAt);
  original.ppu->catchUp(saveAt);
  StateBytes saved;
  original.ppu->saveState(saved);
  const auto nextId = original.scheduler.nextId();

  PpuRig copy;
  copy.memory.bytes = original.memory.bytes;
  copy.scheduler.restore(saveAt, nextId);
  StateReader reader(saved);
  copy.ppu->loadState(reader);
  EXPECT_EQ(reader.remaining(), 0u);

  StateBytes again;
  copy.ppu->saveState(again);
  EXPECT_EQ(again, saved) << "load then save gives the same section";

  const MasterTime end = saveAt + PpuRig::kDot * 3 * 89342;
  for (PpuRig* rig : {&original, &copy}) {
    rig->advanceTo(end);
    rig->ppu->catchUp(end);
    // A register write in between, as a game would do.
    rig->reg(5, 0);
    rig->reg(5, 0);
    rig->advanceTo(end + PpuRig::kDot * 89342);
    rig->ppu->catchUp(rig->scheduler.now());
  }
  EXPECT_EQ(copy.ppu->frameCount(), original.ppu->frameCount());
  EXPECT_EQ(copy.ppu->scanline(), original.ppu->scanline());
  EXPECT_EQ(copy.ppu->dot(), original.ppu->dot());
  EXPECT_TRUE(frameBytes(copy) == frameBytes(original)) << "frames differ after the round trip";
  StateBytes a, b;
  original.ppu->saveState(a);
  copy.ppu->saveState(b);
  EXPECT_TRUE(a == b) << "states diverged";
}

// Rendering off across a line's dot 339 leaves the sprite units stopped: on the next line they
// draw from where rendering comes back instead of from their X. A state saved between keeps
// that (its units' modes).
TEST(PpuState, StoppedSpriteUnitsSurviveARoundTrip) {
  PpuRig original;
  buildScene(original);  // sprite 11 covers lines 120-127 at x 209
  original.before(262 + 123, 330);
  original.reg(1, 0x00);
  const MasterTime saveAt = PpuRig::dotTime(262 + 124, 50) + 2;
  original.advanceTo(saveAt);
  original.ppu->catchUp(saveAt);
  StateBytes saved;
  original.ppu->saveState(saved);

  PpuRig copy;
  copy.memory.bytes = original.memory.bytes;
  copy.scheduler.restore(saveAt, original.scheduler.nextId());
  StateReader reader(saved);
  copy.ppu->loadState(reader);
  StateBytes again;
  copy.ppu->saveState(again);
  EXPECT_EQ(again, saved);

  PpuRig plain;  // the same frame with rendering never switched off
  buildScene(plain);
  for (PpuRig* rig : {&original, &copy, &plain}) {
    rig->before(262 + 124, 120);
    rig->reg(1, 0x1E);
    rig->before(2 * 262, 0);  // frame() is then the frame of the switch
  }
  EXPECT_TRUE(frameBytes(copy) == frameBytes(original)) << "frames differ after the round trip";
  EXPECT_FALSE(frameBytes(original) == frameBytes(plain)) << "the switch changed nothing";
}

// A $2007 read during rendering refills its buffer and steps the address a few dots later. A
// state saved in between holds both as done, so the loaded copy loses neither.
TEST(PpuState, ADataReadsPendingRefillIsSavedAsDone) {
  PpuRig original;
  original.memory.bytes[0x00A3] = 0x5C;
  original.reg(1, 0x08);
  original.before(100, 260);
  original.setAddress(0x00A3);  // fine Y 0, coarse Y 5, coarse X 3
  original.before(100, 263);    // in v from dot 263 on
  original.reg(7);
  ASSERT_EQ(original.ppu->vramAddress(), 0x00A3) << "the step is still to come";
  const MasterTime saveAt = original.scheduler.now();
  StateBytes saved;
  original.ppu->saveState(saved);

  PpuRig copy;
  copy.memory.bytes = original.memory.bytes;
  copy.scheduler.restore(saveAt, original.scheduler.nextId());
  StateReader reader(saved);
  copy.ppu->loadState(reader);
  // The collision with the rendering counters: coarse X and fine Y step together.
  EXPECT_EQ(copy.ppu->vramAddress(), 0x10A4);
  original.before(100, 269);
  EXPECT_EQ(copy.ppu->vramAddress(), original.ppu->vramAddress());
  copy.reg(1, 0x00);
  EXPECT_EQ(copy.reg(7), 0x5C) << "the buffer holds the byte at the read's address";
}

// A sprite 0 hit found on the dot a state is saved after sets the flag on the next dot, in the
// loaded copy as in the original.
TEST(PpuState, ASpriteZeroHitDueOnTheNextDotSurvivesARoundTrip) {
  PpuRig original;
  for (int i = 0; i < 0x2000; ++i) original.memory.bytes[i] = 0xFF;  // every pixel opaque
  original.setOam(0, 39, 2, 0, 100);
  original.setAddress(0x0000);
  original.reg(1, 0x1E);
  original.before(262 + 40, 102);  // pixel 100's dot run, its hit due
  ASSERT_FALSE(original.ppu->sprite0Hit());
  const MasterTime saveAt = original.scheduler.now();
  StateBytes saved;
  original.ppu->saveState(saved);

  PpuRig copy;
  copy.memory.bytes = original.memory.bytes;
  copy.scheduler.restore(saveAt, original.scheduler.nextId());
  StateReader reader(saved);
  copy.ppu->loadState(reader);
  StateBytes again;
  copy.ppu->saveState(again);
  EXPECT_EQ(again, saved);
  for (PpuRig* rig : {&original, &copy}) {
    EXPECT_FALSE(rig->ppu->sprite0Hit());
    rig->before(262 + 40, 103);
    EXPECT_TRUE(rig->ppu->sprite0Hit());
  }
}

TEST(PpuState, SectionStartsWithItsTagAndHasTheDocumentedSize) {
  PpuRig rig;
  StateBytes saved;
  rig.ppu->saveState(saved);
  ASSERT_GE(saved.size(), 4u);
  EXPECT_EQ(saved[0], 'P');
  EXPECT_EQ(saved[1], 'P');
  EXPECT_EQ(saved[2], 'U');
  EXPECT_EQ(saved[3], '_');
  // Fixed fields (no pending timing, one pending event), then the pictures: the blank finished
  // picture as one run, and the drawn count 0 at the top of the frame.
  const std::size_t fixed = 4 + 8 + 1 + 1 + (1 + 20) + (8 + 8 + 2 + 8) + (9 + 2 + 2 + 1 + 1) + 320 +
                            (4 + 8 + 4 + 3 + 4 + 4 + 1 + 32 + 4 + 1) + 4;
  EXPECT_EQ(saved.size(), fixed + (4 + 4) + 4);
}

std::string loadError(StateBytes bytes) {
  PpuRig rig;
  StateReader reader(bytes);
  try {
    rig.ppu->loadState(reader);
  } catch (const shared::CoreError& e) {
    EXPECT_EQ(e.code(), "hardware.stateCorrupt");
    return e.what();
  }
  return "";
}

TEST(PpuState, BadSectionsAreRefused) {
  PpuRig rig;
  StateBytes good;
  rig.ppu->saveState(good);
  const std::size_t frontOffset = good.size() - 12 - 4;
  const std::size_t spriteCountOffset = frontOffset - 5;

  auto wrongTag = good;
  wrongTag[3] = 'X';
  EXPECT_EQ(loadError(wrongTag), "状态的段标记不符，存档与当前程序的部件对不上");

  auto shortState = good;
  shortState.resize(good.size() - 1);
  EXPECT_EQ(loadError(shortState), "状态的字节不够，存档不完整");

  auto badFront = good;
  badFront[frontOffset] = 2;
  EXPECT_EQ(loadError(badFront), "PPU 的渲染位置超出合理范围");

  auto badSprites = good;
  badSprites[spriteCountOffset] = 9;
  EXPECT_EQ(loadError(badSprites), "PPU 的渲染位置超出合理范围");

  auto badLatched = good;
  badLatched[spriteCountOffset - 32 - 1 - 4] = 200;
  EXPECT_EQ(loadError(badLatched), "PPU 的渲染位置超出合理范围");

  // Position fields follow the pending event (present after a reset): tag, two timing
  // words, two flags, 21 event bytes and the next dot time.
  const std::size_t scanlineOffset = 4 + 8 + 1 + 1 + 21 + 8;
  auto badLine = good;
  badLine[scanlineOffset] = 0x06;  // line 262 of a 262-line frame
  badLine[scanlineOffset + 1] = 0x01;
  EXPECT_EQ(loadError(badLine), "PPU 的渲染位置超出合理范围");
  auto badDot = good;
  badDot[scanlineOffset + 4] = 0x55;  // dot 341
  badDot[scanlineOffset + 5] = 0x01;
  EXPECT_EQ(loadError(badDot), "PPU 的渲染位置超出合理范围");
  auto negativeDot = good;
  negativeDot[scanlineOffset + 7] = 0x80;
  EXPECT_EQ(loadError(negativeDot), "PPU 的渲染位置超出合理范围");

  EXPECT_EQ(loadError(good), "");

  // The pictures: an unknown layout, runs that overfill or underfill the finished picture, and
  // a drawn part that does not match the position (nothing is drawn at the top of a frame).
  auto badLayout = good;
  badLayout[frontOffset + 1] = 2;
  EXPECT_EQ(loadError(badLayout), "PPU 的渲染位置超出合理范围");
  const std::size_t runLength = frontOffset + 4;
  auto overfull = good;
  overfull[runLength + 2] = 1;  // 61440 + 65536 pixels
  EXPECT_EQ(loadError(overfull), "状态里的画面数据超出合理范围");
  auto underfull = good;
  underfull[runLength + 1] = 0xEF;  // 61184 pixels, then the drawn count read as a chunk
  EXPECT_NE(loadError(underfull), "");
  auto drawnTooFew = good;
  drawnTooFew[runLength + 8] = 1;  // one pixel claimed drawn, with nothing after it
  EXPECT_EQ(loadError(drawnTooFew), "状态的字节不够，存档不完整");
  auto drawnWrong = good;
  drawnWrong.insert(drawnWrong.end(), {0x01, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00});
  drawnWrong[runLength + 8] = 1;  // one literal pixel, though nothing is drawn yet
  EXPECT_EQ(loadError(drawnWrong), "PPU 的渲染位置超出合理范围");
}

// Rendering switched off during a line's clearing dots leaves an OAM row to be overwritten
// when it runs a rendering line again: a state saved in between carries it, and a bad row is
// refused.
TEST(PpuState, TheOamRowARenderingSwitchLeftSurvivesARoundTrip) {
  PpuRig original;
  for (int i = 0; i < 64; ++i) {
    original.setOam(i, static_cast<std::uint8_t>(4 * i), static_cast<std::uint8_t>(4 * i + 1),
                    static_cast<std::uint8_t>(4 * i + 2), static_cast<std::uint8_t>(4 * i + 3));
  }
  original.before(262 + 261, 0);
  original.reg(1, 0x18);
  original.before(2 * 262 + 50, 21);  // secondary OAM's address selects row 10
  original.reg(1, 0x00);
  original.before(2 * 262 + 250, 0);  // a finished blank picture and none being drawn
  const MasterTime saveAt = original.scheduler.now();
  StateBytes saved;
  original.ppu->saveState(saved);

  PpuRig copy;
  copy.scheduler.restore(saveAt, original.scheduler.nextId());
  StateReader reader(saved);
  copy.ppu->loadState(reader);
  for (PpuRig* rig : {&original, &copy}) {
    EXPECT_EQ(rig->ppu->oam()[80], 80) << "nothing copied while rendering is off";
    rig->reg(1, 0x18);
    EXPECT_EQ(rig->ppu->oam()[80], 80) << "nothing copied in vertical blank";
    rig->before(2 * 262 + 261, 5);
    const auto& oam = rig->ppu->oam();
    EXPECT_TRUE(std::equal(oam.begin(), oam.begin() + 8, oam.begin() + 80))
        << "row 0 over row 10 on the pre-render line";
    EXPECT_EQ(oam[88], 88) << "row 11 left alone";
  }

  const std::size_t rowOffset = saved.size() - 12 - 4 + 2;
  ASSERT_EQ(saved[rowOffset], 10);
  auto badRow = saved;
  badRow[rowOffset] = 32;
  PpuRig refused;
  refused.scheduler.restore(saveAt, original.scheduler.nextId());
  StateReader badReader(badRow);
  try {
    refused.ppu->loadState(badReader);
    ADD_FAILURE() << "row 32 loaded";
  } catch (const shared::CoreError& e) {
    EXPECT_STREQ(e.what(), "PPU 的渲染位置超出合理范围");
  }
}

TEST(PpuState, ThePictureBeingDrawnKeepsOnlyWhatThisFrameDrew) {
  PpuRig rig;
  buildScene(rig);
  const MasterTime saveAt = PpuRig::dotTime(262 + 100, 10);
  rig.advanceTo(saveAt);
  rig.ppu->catchUp(saveAt);
  StateBytes mid;
  rig.ppu->saveState(mid);
  // Less than the two raw buffers of 491,520 bytes; a load gives the same bytes back.
  EXPECT_LT(mid.size(), 2u * 61440 * 4);
  PpuRig copy;
  copy.scheduler.restore(saveAt, rig.scheduler.nextId());
  StateReader reader(mid);
  copy.ppu->loadState(reader);
  StateBytes again;
  copy.ppu->saveState(again);
  EXPECT_EQ(again, mid);
  EXPECT_EQ(std::vector<std::uint32_t>(copy.ppu->drawingBuffer(),
                                       copy.ppu->drawingBuffer() + 100 * 256 + 9),
            std::vector<std::uint32_t>(rig.ppu->drawingBuffer(),
                                       rig.ppu->drawingBuffer() + 100 * 256 + 9));
}

}  // namespace
}  // namespace velbra
