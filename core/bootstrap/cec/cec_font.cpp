// The CEC's built-in data, drawn for this program: the 1,024-byte display-code ROM of the
// text screen and the 256 KB Chinese font the Chinese program reads without U33/U34.
//
// The font is laid out as the GB 2312 code table: glyph (row - 1) x 94 + (cell - 1), 32 bytes
// each, sixteen lines of a left and a right byte, bit 7 the leftmost dot; rows 1 to 87 fill
// 261,696 of its 262,144 bytes. Row 3 (the full-width ASCII signs) is the Apple II font drawn
// at double size; every other position is a framed box showing its four-digit hexadecimal
// code, the usual stand-in for a glyph the program does not carry. A ROM file with the
// U33/U34 chips brings the real characters.

#include <array>
#include <vector>

#include "bootstrap/cec/cec_machine.hpp"
#include "logic/hardware/apple2/apple2_font.hpp"

namespace velbra::bootstrap {

namespace {

// Hexadecimal digits, three dots by five lines, bit 2 leftmost.
constexpr std::array<std::array<std::uint8_t, 5>, 16> kHexDigits{{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {7, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {7, 4, 4, 4, 7}, {6, 5, 5, 5, 6}, {7, 4, 7, 4, 7}, {7, 4, 7, 4, 4},
}};

using Glyph = std::array<std::uint16_t, 16>;  // bit 15 the leftmost dot

Glyph codeBox(std::uint32_t code) {
  Glyph g{};
  g[0] = g[15] = 0xFFFF;
  for (int y = 1; y < 15; ++y) g[y] = 0x8001;
  const auto digit = [&g](std::uint32_t value, int x, int y) {
    for (int row = 0; row < 5; ++row) {
      g[y + row] = static_cast<std::uint16_t>(g[y + row] | kHexDigits[value & 15][row] << (13 - x));
    }
  };
  digit(code >> 12, 4, 2);
  digit(code >> 8, 9, 2);
  digit(code >> 4, 4, 9);
  digit(code, 9, 9);
  return g;
}

// An Apple II font glyph (7 x 8 cell, bit 0 leftmost) at double size.
Glyph doubled(std::uint32_t ascii) {
  Glyph g{};
  for (int row = 0; row < 8; ++row) {
    const std::uint8_t dots = logic::hardware::apple2Font()[(ascii - 32) * 8 + row];
    std::uint16_t line = 0;
    for (int d = 0; d < 7; ++d) {
      if (((dots >> d) & 1) != 0) line = static_cast<std::uint16_t>(line | 0xC000 >> (2 * d + 1));
    }
    g[2 * row] = g[2 * row + 1] = line;
  }
  return g;
}

std::vector<std::uint8_t> buildFont() {
  std::vector<std::uint8_t> font(CecBoard::kFontSize, 0);
  for (std::uint32_t row = 1; row <= 87; ++row) {
    for (std::uint32_t cell = 1; cell <= 94; ++cell) {
      const Glyph g = row == 3 ? doubled(0x20 + cell) : codeBox((0xA0 + row) << 8 | (0xA0 + cell));
      std::uint8_t* out = font.data() + ((row - 1) * 94 + (cell - 1)) * 32;
      for (int y = 0; y < 16; ++y) {
        out[2 * y] = static_cast<std::uint8_t>(g[y] >> 8);
        out[2 * y + 1] = static_cast<std::uint8_t>(g[y]);
      }
    }
  }
  return font;
}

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
  static const std::vector<std::uint8_t> kFont = buildFont();
  return std::span<const std::uint8_t, CecBoard::kFontSize>(kFont.data(), kFont.size());
}

std::span<const std::uint8_t, CecMachine::kDisplayCodeRomSize> cecDisplayCodeRom() {
  static const auto kRom = buildDisplayCodes();
  return kRom;
}

}  // namespace velbra::bootstrap
