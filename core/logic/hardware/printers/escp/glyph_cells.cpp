#include "logic/hardware/printers/escp/glyph_cells.hpp"

namespace velbra::logic::hardware::escp {
namespace {

// Room around the glyph for the dots' spread: a 9-pin dot reaches 4 units out.
constexpr std::int32_t kCellLeft = -8;
constexpr std::int32_t kCellTop = -8;

}  // namespace

DotCell GlyphCells::draw(PrintHead head, std::int32_t width, std::uint8_t code) {
  std::int32_t column = width / 10;
  if (column < 3) column = 2;
  const std::int32_t offset = (width - 7 * column) / 3;

  DotCell cell;
  cell.left = kCellLeft;
  cell.top = kCellTop;
  // Eight font rows reach 70 units down (9-pin) or 76 (24-pin), plus the dot spread.
  const std::int32_t cellWidth = ((offset + 7 * column + 8 - kCellLeft) + 7) / 8 * 8;
  cell.image = DotBitmap::blank(cellWidth, 96);

  const Glyph& rows = glyph(code);
  for (std::int32_t r = 0; r < 8; ++r) {
    for (std::int32_t j = 0; j < 7; ++j) {
      if ((rows[static_cast<std::size_t>(r)] & (1u << j)) == 0) continue;
      const std::int32_t px = offset + j * column - kCellLeft;
      if (head == PrintHead::pins9) {
        cell.image.dot(head, px, 10 * r - kCellTop);
        continue;
      }
      for (std::int32_t dotRow = 5 * r / 2; dotRow < 5 * (r + 1) / 2; ++dotRow) {
        for (std::int32_t k = 0; k < column; k += 2) {
          cell.image.dot(head, px + k, 4 * dotRow - kCellTop);
        }
      }
    }
  }
  cell.finish();
  return cell;
}

const DotCell& GlyphCells::cell(PrintHead head, std::int32_t width, std::uint8_t code) {
  Rendition* rendition = nullptr;
  for (const auto& candidate : renditions_) {
    if (candidate->head == head && candidate->width == width) {
      rendition = candidate.get();
      break;
    }
  }
  if (rendition == nullptr) {
    renditions_.push_back(std::make_unique<Rendition>());
    rendition = renditions_.back().get();
    rendition->head = head;
    rendition->width = width;
  }
  if (code < kFirstGlyph || code > kLastGlyph) code = ' ';
  std::unique_ptr<DotCell>& slot = rendition->cells[code - kFirstGlyph];
  if (!slot) slot = std::make_unique<DotCell>(draw(head, width, code));
  return *slot;
}

}  // namespace velbra::logic::hardware::escp
