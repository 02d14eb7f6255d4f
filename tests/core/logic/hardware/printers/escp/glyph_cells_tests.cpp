// Characters stamped from prepared cells must leave exactly the dots of drawing them one by
// one, including where they are clipped at the edges and run over the perforation.

#include <gtest/gtest.h>

#include "logic/hardware/printers/escp/dot_sheet.hpp"
#include "logic/hardware/printers/escp/escp_font.hpp"
#include "logic/hardware/printers/escp/glyph_cells.hpp"

namespace velbra::printertest {
namespace {

using logic::hardware::escp::DotSheet;
using logic::hardware::escp::GlyphCells;
using logic::hardware::escp::PrintHead;

// The character dot by dot, straight from the layout rules.
void drawDirect(DotSheet& sheet, PrintHead head, int width, std::uint8_t code, int x, int y) {
  int column = width / 10;
  if (column < 3) column = 2;
  const int left = x + (width - 7 * column) / 3;
  const auto& rows = logic::hardware::escp::glyph(code);
  for (int r = 0; r < 8; ++r) {
    for (int j = 0; j < 7; ++j) {
      if ((rows[static_cast<std::size_t>(r)] & (1 << j)) == 0) continue;
      const int px = left + j * column;
      if (head == PrintHead::pins9) {
        sheet.dot(head, px, y + 10 * r);
        continue;
      }
      for (int dotRow = 5 * r / 2; dotRow < 5 * (r + 1) / 2; ++dotRow) {
        for (int k = 0; k < column; k += 2) sheet.dot(head, px + k, y + 4 * dotRow);
      }
    }
  }
}

TEST(GlyphCells, StampingEqualsDrawingDotByDot) {
  constexpr int kWidth = 256;
  constexpr int kHeight = 120;
  GlyphCells cells;
  for (PrintHead head : {PrintHead::pins9, PrintHead::pins24}) {
    for (int width : {72, 60, 48, 42, 35, 28}) {
      for (int code = logic::hardware::escp::kFirstGlyph; code <= logic::hardware::escp::kLastGlyph;
           ++code) {
        for (int x : {-20, 100, 101, 103, 106, 220}) {
          for (int y : {10, 70, -40}) {  // whole, over the perforation, above the top
            DotSheet direct;
            DotSheet stamped;
            direct.load(kWidth, kHeight);
            stamped.load(kWidth, kHeight);
            drawDirect(direct, head, width, static_cast<std::uint8_t>(code), x, y);
            const bool onPage =
                stamped.blit(cells.cell(head, width, static_cast<std::uint8_t>(code)), x, y);
            const auto where = [&] {
              return ::testing::Message()
                     << "head " << int(head) << ", width " << width << ", code 0x" << std::hex
                     << code << std::dec << ", origin (" << x << ", " << y << ")";
            };
            const auto directPage = direct.eject(false);
            const auto stampedPage = stamped.eject(false);
            ASSERT_EQ(directPage.bits, stampedPage.bits) << where();
            bool anyInk = false;
            for (auto b : directPage.bits) anyInk |= b != 0;
            ASSERT_EQ(onPage, anyInk) << where();
            ASSERT_EQ(direct.overflowHasContent(), stamped.overflowHasContent()) << where();
            direct.load(kWidth, kHeight);
            stamped.load(kWidth, kHeight);
            ASSERT_EQ(direct.eject(false).bits, stamped.eject(false).bits)
                << where() << " (overflow)";
          }
        }
      }
    }
  }
}

TEST(GlyphCells, SpaceAndCodesOutsideTheFontAreBlank) {
  GlyphCells cells;
  EXPECT_TRUE(cells.cell(PrintHead::pins9, 72, ' ').blank);
  EXPECT_TRUE(cells.cell(PrintHead::pins24, 72, 0x7F).blank);
  EXPECT_FALSE(cells.cell(PrintHead::pins24, 42, '!').blank);
  DotSheet sheet;
  sheet.load(256, 120);
  EXPECT_FALSE(sheet.blit(cells.cell(PrintHead::pins9, 72, ' '), 10, 10));
}

}  // namespace
}  // namespace velbra::printertest
