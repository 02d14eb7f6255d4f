// The IIe character ROMs built into the program, drawn for it from the Apple II video's own
// 96-glyph font: 512 glyphs of eight rows, seven dots each (bit 0 leftmost, lit = 1). Glyphs
// 0-255 are the primary set (inverse, flashing, normal), 256-511 the alternate set (inverse
// and normal, no flashing; the enhanced IIe puts its MouseText icons at $40-$5F).

#include <array>

#include "bootstrap/apple2e/apple2e_machine.hpp"
#include "logic/hardware/apple2/apple2_font.hpp"

namespace velbra::bootstrap {

namespace {

// Seven dots by eight rows each, top to bottom, '#' lit; our own icons for $40-$5F.
constexpr const char* kMouseText[32] = {
    "....#.. ...#... .##.##. ####### ######. ######. .#####. ..#.#..",  // closed apple
    "....#.. ...#... .##.##. #.....# #....#. #....#. .#...#. ..#.#..",  // open apple
    "#...... ##..... ###.... ####... #####.. ##..... #.#.... .......",  // pointer
    "####### .#...#. ..#.#.. ...#... ..#.#.. .#...#. ####### .......",  // hourglass
    "....... ......# .....#. #...#.. .#.#... ..#.... ....... .......",  // check mark
    "####### ######. #####.# .###.## #.#.### ##.#### ####### .......",  // inverse check
    "...##.. ...##.. ..####. .#.##.# ...##.. ..#..#. .#....# .......",  // runner
    "..##... ..##... .####.. #.##.#. ..##... .#..#.. #....#. .......",  // runner, other foot
    "...#... ..#.... .###### #...... .###### ..#.... ...#... .......",  // left arrow
    "....... ....... ....... ....... ....... ....... #.#.#.# .......",  // ellipsis
    "...#... ...#... ...#... ...#... #.#.#.# .###... ..#.... .......",  // down arrow
    "..#.... .###... #.#.#.# ...#... ...#... ...#... ...#... .......",  // up arrow
    "####### ....... ....... ....... ....... ....... ....... .......",  // top line
    "......# ......# ..#...# .#....# ####### .#..... ..#.... .......",  // return
    "####### ####### ####### ####### ####### ####### ####### #######",  // block
    "#...#.. .#...#. ..#...# .#...#. #...#.. ....... ....... .......",  // scroll left
    "..#...# .#...#. #...#.. .#...#. ..#...# ....... ....... .......",  // scroll right
    "....... ....... #.....# .#...#. ..#.#.. ...#... ####### .......",  // scroll down
    "####### ...#... ..#.#.. .#...#. #.....# ....... ....... .......",  // scroll up
    "....... ....... ....... ####### ....... ....... ....... .......",  // middle line
    "#...... #...... #...... #...... #...... #...... ####### .......",  // lower-left corner
    "...#... ....#.. ######. ......# ######. ....#.. ...#... .......",  // right arrow
    "#.#.#.# .#.#.#. #.#.#.# .#.#.#. #.#.#.# .#.#.#. #.#.#.# .#.#.#.",  // checker
    ".#.#.#. #.#.#.# .#.#.#. #.#.#.# .#.#.#. #.#.#.# .#.#.#. #.#.#.#",  // checker, shifted
    "....... .###... #...### #...... #...... #...... ####### .......",  // folder, left half
    "....... ....... ####... ....#.. ....#.. ....#.. ####... .......",  // folder, right half
    "......# ......# ......# ......# ......# ......# ......# ......#",  // right bar
    "...#... ..###.. .#####. ####### .#####. ..###.. ...#... .......",  // diamond
    "####### ....... ....... ....... ....... ....... ####### .......",  // double line
    "...#... ...#... ...#... ####### ...#... ...#... ...#... .......",  // cross
    "#...... #...... #...... #...... #...... #...... #...... #......",  // left bar
    "....... ..###.. .#...#. .#...#. .#...#. ..###.. ....... .......",  // ring
};

using CharacterRom = std::array<std::uint8_t, Apple2eMachine::kCharacterRomSize>;

// Row `row` of the font glyph for ASCII code `code` (32-127).
std::uint8_t fontRow(std::uint32_t code, std::uint32_t row) {
  return logic::hardware::apple2Font()[(code - 32) * 8 + row];
}

// The ASCII code a display byte stands for in the upper-case-only ranges: $00-$1F and
// $40-$5F are @A-Z[\]^_, $20-$3F are space, digits and signs.
std::uint32_t upperCode(std::uint32_t ch) {
  const std::uint32_t c = ch & 0x3F;
  return c < 0x20 ? c + 0x40 : c;
}

CharacterRom buildRom(bool mouseText) {
  CharacterRom rom{};
  for (std::uint32_t set = 0; set < 2; ++set) {
    for (std::uint32_t ch = 0; ch < 256; ++ch) {
      for (std::uint32_t row = 0; row < 8; ++row) {
        std::uint8_t dots;
        bool inverse = ch < 0x40;
        if (ch >= 0xE0) {
          dots = fontRow(ch & 0x7F, row);  // lower case
        } else if (set == 1 && ch >= 0x60 && ch < 0x80) {
          dots = fontRow(ch, row);  // inverse lower case
          inverse = true;
        } else if (set == 1 && ch >= 0x40 && ch < 0x60 && mouseText) {
          dots = 0;
          const char* p = kMouseText[ch - 0x40] + row * 8;
          for (std::uint32_t d = 0; d < 7; ++d) {
            if (p[d] == '#') dots = static_cast<std::uint8_t>(dots | (1u << d));
          }
        } else {
          dots = fontRow(upperCode(ch), row);
          // $40-$7F flash in the primary set (the video inverts them every 16 frames);
          // the alternate set shows them inverse.
          if (set == 1 && ch < 0x80) inverse = true;
        }
        rom[(set * 256 + ch) * 8 + row] = inverse ? static_cast<std::uint8_t>(~dots & 0x7F) : dots;
      }
    }
  }
  return rom;
}

}  // namespace

std::span<const std::uint8_t, Apple2eMachine::kCharacterRomSize> apple2eCharacterRom(
    bool enhanced) {
  static const CharacterRom kPlain = buildRom(false);
  static const CharacterRom kEnhanced = buildRom(true);
  return enhanced ? kEnhanced : kPlain;
}

}  // namespace velbra::bootstrap
