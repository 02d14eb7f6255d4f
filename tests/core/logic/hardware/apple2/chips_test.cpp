// The keyboard, speaker and 128 KB memory card on their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bootstrap/cec/cec_font_image.hpp"
#include "logic/hardware/apple2/apple2_speaker.hpp"
#include "logic/hardware/apple2/keyboard_apple2.hpp"
#include "logic/hardware/apple2/ram_card128.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"

namespace velbra::logic::hardware {
namespace {

struct KeyCase {
  KeyboardApple2::Mode mode;
  const char* modifier;  // held first, or null
  const char* key;
  std::int32_t code;
};

TEST(KeyboardApple2Test, TranslationTable) {
  const KeyCase cases[] = {
      {KeyboardApple2::kApple2, nullptr, "KeyA", 65},
      {KeyboardApple2::kApple2, "ShiftLeft", "KeyA", 65},
      {KeyboardApple2::kApple2, "ControlLeft", "Digit2", 18},
      {KeyboardApple2::kApple2, "ControlLeft", "KeyC", 3},
      {KeyboardApple2::kApple2, "ShiftRight", "Digit2", 64},
      {KeyboardApple2::kApple2, nullptr, "Backspace", 8},
      {KeyboardApple2::kApple2, nullptr, "F9", -1},
      {KeyboardApple2::kApple2, nullptr, "F1", -1},
      {KeyboardApple2::kApple2e, nullptr, "KeyA", 65},  // caps lock is on at power-on
      {KeyboardApple2::kApple2e, "ShiftLeft", "Semicolon", 58},
      {KeyboardApple2::kApple2e, "ControlLeft", "Digit6", 30},
      {KeyboardApple2::kApple2e, "ControlLeft", "BracketLeft", 27},
      {KeyboardApple2::kApple2e, "ControlLeft", "Digit2", 50},
      {KeyboardApple2::kApple2e, nullptr, "Backspace", 127},
      {KeyboardApple2::kCec, "ControlLeft", "F3", 23},
      {KeyboardApple2::kCec, nullptr, "Pause", 3},
  };
  for (const KeyCase& c : cases) {
    KeyboardApple2 keyboard(c.mode);
    if (c.modifier != nullptr) keyboard.handleKey(c.modifier, true);
    EXPECT_EQ(keyboard.translate(c.key), c.code) << c.key << " mode " << int(c.mode);
  }
}

TEST(KeyboardApple2Test, CapsLockOnlyOutsideTheApple2) {
  KeyboardApple2 iie(KeyboardApple2::kApple2e);
  EXPECT_TRUE(iie.handleKey("CapsLock", true));
  EXPECT_EQ(iie.translate("KeyA"), 97);
  KeyboardApple2 ii(KeyboardApple2::kApple2);
  EXPECT_FALSE(ii.handleKey("CapsLock", true));
  EXPECT_FALSE(ii.handleKey("F9", true));
  EXPECT_FALSE(ii.strobe());
}

TEST(KeyboardApple2Test, LatchStrobeAndHeldKeys) {
  KeyboardApple2 keyboard(KeyboardApple2::kApple2);
  EXPECT_TRUE(keyboard.handleKey("KeyB", true));
  EXPECT_EQ(keyboard.latch(), 66);
  EXPECT_TRUE(keyboard.strobe());
  keyboard.clearStrobe();
  keyboard.handleKey("KeyB", true);  // the host's repeat re-strobes on the Apple II
  EXPECT_TRUE(keyboard.strobe());
  keyboard.handleKey("KeyC", true);
  keyboard.handleKey("KeyB", false);
  EXPECT_TRUE(keyboard.anyKeyHeld());
  keyboard.handleKey("KeyC", false);
  EXPECT_FALSE(keyboard.anyKeyHeld());
  EXPECT_EQ(keyboard.latch(), 67);
}

TEST(KeyboardApple2Test, IieRepeatsOnItsOwnClock) {
  MasterScheduler scheduler;
  constexpr std::int64_t kFrame = 238'944;
  KeyboardApple2 keyboard(KeyboardApple2::kApple2e);
  keyboard.setClock(scheduler, kFrame);
  keyboard.handleKey("KeyA", true);
  keyboard.clearStrobe();
  keyboard.handleKey("KeyA", true);  // host repeat ignored
  EXPECT_FALSE(keyboard.strobe());
  scheduler.advance(kFrame * 35);
  EXPECT_FALSE(keyboard.strobe());
  scheduler.advance(kFrame * 17);  // first repeat 36 to 52 frames after the press
  EXPECT_TRUE(keyboard.strobe());
  keyboard.clearStrobe();
  scheduler.advance(kFrame * 4);
  EXPECT_TRUE(keyboard.strobe());
  keyboard.handleKey("KeyA", false);
  keyboard.clearStrobe();
  scheduler.advance(kFrame * 8);
  EXPECT_FALSE(keyboard.strobe());
}

TEST(Apple2SpeakerTest, PulseWidthSetsTheSample) {
  Apple2Speaker speaker(14'318'180.0, 48'000.0);
  std::vector<float> samples;
  speaker.toggle(10);
  speaker.toggle(110);
  speaker.render(samples, 300);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_NEAR(samples[0], 0.1006, 0.0005);
  speaker.render(samples, 300);
  EXPECT_TRUE(samples.empty());
}

TEST(Apple2SpeakerTest, LevelHoldsBetweenToggles) {
  Apple2Speaker speaker(14'318'180.0, 48'000.0);
  std::vector<float> samples;
  speaker.render(samples, 3000);
  ASSERT_EQ(samples.size(), 10u);
  for (float s : samples) EXPECT_EQ(s, 0.0f);
  speaker.toggle(100);  // before the window: counts from the window start
  speaker.render(samples, 6000);
  ASSERT_FALSE(samples.empty());
  for (float s : samples) EXPECT_FLOAT_EQ(s, 0.3f);
  EXPECT_THROW(Apple2Speaker(0, 48'000), std::exception);
}

TEST(RamCard128Test, BankRegisters) {
  RamCard128 card(4);
  card.powerOn();
  EXPECT_EQ(card.registerBase(), 0xC0C0);
  EXPECT_FALSE(card.readEnable());
  card.access(0xC0);  // read enable, bank 2, write off
  EXPECT_TRUE(card.readEnable());
  EXPECT_FALSE(card.writeEnable());
  EXPECT_EQ(card.translate(0xD000), 0x1000u);
  card.access(0xC8);  // bank 1
  EXPECT_EQ(card.translate(0xD000), 0u);
  EXPECT_EQ(card.translate(0xE000), 0x2000u);
  card.access(0xCD);  // bank 5, flags untouched
  EXPECT_EQ(card.bank(), 5u);
  EXPECT_TRUE(card.readEnable());
  EXPECT_EQ(card.translate(0xD000), 5u * 0x4000u);
  card.access(0xC6);
  EXPECT_EQ(card.bank(), 2u);
  card.access(0xC1);  // write on, read off: one access is enough
  EXPECT_TRUE(card.writeEnable());
  EXPECT_FALSE(card.readEnable());
  card.reset();
  EXPECT_EQ(card.bank(), 0u);
  EXPECT_TRUE(card.bank2());
  EXPECT_FALSE(card.writeEnable());
}

TEST(RamCard128Test, PowerOnLoadsTheGlyphImage) {
  RamCard128 card(4);
  card.memory()[0x1FFFF] = 0x5A;
  card.powerOn();
  const auto image = RamCard128::glyphImage();
  ASSERT_EQ(image.size(), 128'000u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), card.memory().begin()));
  EXPECT_EQ(card.memory()[0x1FFFF], 0);
  EXPECT_NE(image[2 * 32 + 2], 0);  // glyph 2 has dots
}

// The card holds the GB2312 level-1 characters in code order (啊 first; D7FA-D7FE, the end of
// row 55, hold none), drawn as the CEC's built-in font draws them, turned into the card's
// layout of columns; the glyphs after the 3,755th are empty.
TEST(RamCard128Test, GlyphImageIsTheLevelOneSetInCodeOrder) {
  const auto image = RamCard128::glyphImage();
  std::size_t glyph = 0;
  for (std::size_t row = 16; row <= 55; ++row) {
    for (std::size_t cell = 1; cell <= (row == 55 ? 89u : 94u); ++cell, ++glyph) {
      const std::uint8_t* font = bootstrap::kCecFontImage + ((row - 1) * 94 + (cell - 1)) * 32;
      const std::uint8_t* card = image.data() + glyph * 32;
      int dots = 0;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          const int drawn = (font[2 * y + x / 8] >> (7 - x % 8)) & 1;
          const int stored = (card[2 * x + y / 8] >> (y % 8)) & 1;
          ASSERT_EQ(stored, drawn) << "glyph " << glyph << " at x " << x << ", y " << y;
          dots += drawn;
        }
      }
      ASSERT_GT(dots, 0) << "glyph " << glyph;
    }
  }
  EXPECT_EQ(glyph, 3755u);
  EXPECT_TRUE(std::all_of(image.begin() + 3755 * 32, image.end(), [](auto b) { return b == 0; }));
}

}  // namespace
}  // namespace velbra::logic::hardware
