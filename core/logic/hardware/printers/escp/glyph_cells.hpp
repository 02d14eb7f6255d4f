#pragma once
// Characters as the heads print them, drawn once per head, character width and code and
// then stamped whole: a 24-pin character is several hundred overlapping dots, and drawing
// it dot by dot was most of the printer's time.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "logic/hardware/printers/escp/dot_sheet.hpp"
#include "logic/hardware/printers/escp/escp_font.hpp"

namespace velbra::logic::hardware::escp {

class GlyphCells final {
 public:
  // The character `code` (0x20-0x7E) printed by `head` in a cell `width` units wide, with
  // its origin at the cell's print position.
  const DotCell& cell(PrintHead head, std::int32_t width, std::uint8_t code);

  // The dots of one character, as the printer lays them: seven glyph columns `g` = width
  // / 10 apart (2 when that is below 3), offset by a third of the spare room; a 24-pin head
  // prints each column as dots every 2 units and each font row as two or three dot rows
  // 1/180 inch apart.
  static DotCell draw(PrintHead head, std::int32_t width, std::uint8_t code);

 private:
  static constexpr std::size_t kGlyphCount = kLastGlyph - kFirstGlyph + 1;

  struct Rendition {
    PrintHead head;
    std::int32_t width;
    std::array<std::unique_ptr<DotCell>, kGlyphCount> cells;
  };

  // One per head and pitch in use: a handful.
  std::vector<std::unique_ptr<Rendition>> renditions_;
};

}  // namespace velbra::logic::hardware::escp
