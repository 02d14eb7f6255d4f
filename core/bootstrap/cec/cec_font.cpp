// The CEC's built-in data: the 1,024-byte display-code ROM of the text screen, drawn for this
// program from the Apple II video's font, and the 256 KB Chinese font the Chinese program
// reads without U33/U34, drawn at build time (cec_font_image.hpp). A ROM file with the
// U33/U34 chips brings the machine's own characters.

#include <array>

#include "bootstrap/cec/cec_font_image.hpp"
#include "bootstrap/cec/cec_machine.hpp"
#include "logic/hardware/apple2/apple2_font.hpp"

namespace velbra::bootstrap {

namespace {

static_assert(kCecFontImageSize == CecBoard::kFontSize);

// The text screen's 128 glyphs: $00-$1F capitals, $20-$3F digits and signs, $40-$5F capitals
// again and $60-$7F lower case (the video picks glyph code & $3F below $80, code & $7F above).
std::array<std::uint8_t, CecMachine::kDisplayCodeRomSize> buildDisplayCodes() {
  std::array<std::uint8_t, CecMachine::kDisplayCodeRomSize> rom{};
  for (std::uint32_t glyph = 0; glyph < 128; ++glyph) {
    const std::uint32_t ascii = glyph < 0x20 ? glyph + 0x40 : glyph;
    for (std::uint32_t row = 0; row < 8; ++row) {
      rom[glyph * 8 + row] = logic::hardware::apple2Font()[(ascii - 32) * 8 + row];
    }
  }
  return rom;
}

}  // namespace

std::span<const std::uint8_t, CecBoard::kFontSize> cecBuiltinFont() {
  return std::span<const std::uint8_t, CecBoard::kFontSize>(kCecFontImage, kCecFontImageSize);
}

std::span<const std::uint8_t, CecMachine::kDisplayCodeRomSize> cecDisplayCodeRom() {
  static const auto kRom = buildDisplayCodes();
  return kRom;
}

}  // namespace velbra::bootstrap
