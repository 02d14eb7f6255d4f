// Dots, glyphs and bit images on the sheet.

#include <string>

#include <gtest/gtest.h>

#include "logic/hardware/printers/escp/dot_sheet.hpp"
#include "logic/hardware/printers/escp/escp_font.hpp"
#include "page_image.hpp"
#include "printer_fixture.hpp"

namespace velbra::printertest {
namespace {

using logic::hardware::PrinterEscp;
using logic::hardware::escp::DotSheet;
using logic::hardware::escp::PrintHead;

// Inked pixels of one sheet row between first and last, as a string of '#' and '.'.
std::string rowPixels(const DotSheet& sheet, int row, int first, int last) {
  std::string text;
  for (int px = first; px <= last; ++px) text += sheet.pixel(px, row) ? '#' : '.';
  return text;
}

TEST(DotSheet, Pins9DotIsClippedAtTheLeftEdge) {
  DotSheet sheet;
  sheet.load(6120, 7920);
  EXPECT_TRUE(sheet.dot(PrintHead::pins9, 2, 100));
  // Middle row spans -2..6; -2..-1 fall off the sheet.
  EXPECT_EQ(rowPixels(sheet, 100, 0, 8), "#######..");
  EXPECT_EQ(rowPixels(sheet, 96, 0, 4), ".###.");   // top row: w = 1
  EXPECT_EQ(rowPixels(sheet, 104, 0, 4), ".###.");  // bottom row
  EXPECT_EQ(rowPixels(sheet, 95, 0, 8), ".........");
  EXPECT_EQ(rowPixels(sheet, 105, 0, 8), ".........");
}

TEST(DotSheet, DotShapesRowByRow) {
  struct Case {
    PrintHead head;
    std::vector<std::string> rows;  // centre at column 5 of an 11-pixel window
  };
  const Case cases[] = {
      {PrintHead::pins9,
       {"....###....", "...#####...", "..#######..", ".#########.", ".#########.", ".#########.",
        "..#######..", "...#####...", "....###...."}},
      {PrintHead::pins24,
       {"....###....", "...#####...", "...#####...", "...#####...", "....###...."}},
  };
  for (const Case& c : cases) {
    DotSheet sheet;
    sheet.load(6120, 7920);
    sheet.dot(c.head, 505, 300);
    const int top = 300 - static_cast<int>(c.rows.size()) / 2;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(rowPixels(sheet, top + static_cast<int>(i), 500, 510), c.rows[i])
          << "head " << static_cast<int>(c.head) << " row offset " << i;
    }
    EXPECT_EQ(rowPixels(sheet, top - 1, 500, 510), "...........");
    EXPECT_EQ(rowPixels(sheet, top + static_cast<int>(c.rows.size()), 500, 510), "...........");
  }
}

TEST(DotSheet, DotsBelowTheSheetGoToTheOverflowAndBeyondItAreDropped) {
  DotSheet sheet;
  sheet.load(6120, 720);
  EXPECT_FALSE(sheet.dot(PrintHead::pins9, 6119, -5));  // entirely above: dropped
  EXPECT_FALSE(sheet.overflowHasContent());
  // Straddling the perforation: top four rows on the sheet, the rest on the next one.
  EXPECT_TRUE(sheet.dot(PrintHead::pins9, 100, 719 - 3 + 4));
  EXPECT_TRUE(sheet.pixel(100, 719));
  EXPECT_TRUE(sheet.overflowHasContent());
  EXPECT_TRUE(sheet.overflowPixel(100, 0));
  EXPECT_TRUE(sheet.overflowPixel(100, 4));
  EXPECT_FALSE(sheet.overflowPixel(100, 5));
  EXPECT_FALSE(sheet.dot(PrintHead::pins9, 100, 2 * 720 + 4));  // past the overflow
  // Right of the sheet: only the pixels inside remain.
  EXPECT_TRUE(sheet.dot(PrintHead::pins24, 6120, 50));
  EXPECT_TRUE(sheet.pixel(6119, 50));

  // The next sheet of the same shape takes the overflow as its top.
  EXPECT_TRUE(sheet.load(6120, 720));
  EXPECT_TRUE(sheet.pixel(100, 0));
  EXPECT_FALSE(sheet.overflowHasContent());
}

TEST(DotSheet, OverflowIsCopiedIntoASheetOfAnotherShape) {
  DotSheet sheet;
  sheet.load(10080, 720);
  sheet.dot(PrintHead::pins24, 9000, 730);
  sheet.dot(PrintHead::pins24, 40, 731);
  sheet.eject(false);
  EXPECT_TRUE(sheet.load(6120, 1440));
  EXPECT_EQ(sheet.height(), 1440);
  EXPECT_TRUE(sheet.pixel(40, 11));
  EXPECT_FALSE(sheet.pixel(6119, 10));  // beyond the narrower sheet's row bytes
}

TEST(Font, KnownGlyphsAndBlankOutsideTheRange) {
  using logic::hardware::escp::glyph;
  EXPECT_EQ(glyph('A'),
            (logic::hardware::escp::Glyph{0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00}));
  EXPECT_EQ(glyph('0'),
            (logic::hardware::escp::Glyph{0x3E, 0x63, 0x73, 0x7B, 0x6F, 0x67, 0x3E, 0x00}));
  EXPECT_EQ(glyph(0x7F), glyph(' '));
  EXPECT_EQ(glyph(0x10), glyph(' '));
  for (int c = 0x21; c <= 0x7E; ++c) {
    const auto& g = glyph(static_cast<std::uint8_t>(c));
    bool anyInk = false;
    for (auto row : g) anyInk |= row != 0;
    EXPECT_TRUE(anyInk) << "glyph 0x" << std::hex << c << " is blank";
  }
}

// Leftmost inked sheet column in rows first..last, or -1.
int leftmostInk(const PrinterTest& t, const DotSheet& sheet, int first, int last, int from,
                int to) {
  (void)t;
  for (int px = from; px <= to; ++px) {
    for (int row = first; row <= last; ++row) {
      if (sheet.pixel(px, row)) return px;
    }
  }
  return -1;
}

TEST_F(PrinterTest, AbcCrLfPutsGlyphs72UnitsApartAndMovesDownOneSixthInch) {
  send("ABC\r\n");
  EXPECT_EQ(printer.x(), 0);
  EXPECT_EQ(printer.y(), 120);
  // Column 0 of each glyph is inked, 7 units into its cell; a 9-pin dot reaches 4 left.
  const int first = kTop - 4;
  const int last = kTop + 70 + 4;
  EXPECT_EQ(leftmostInk(*this, printer.sheet(), first, last, 0, 250), kLeft + 7 - 4);
  EXPECT_EQ(leftmostInk(*this, printer.sheet(), first, last, kLeft + 72, 400), kLeft + 72 + 7 - 4);
  EXPECT_EQ(leftmostInk(*this, printer.sheet(), first, last, kLeft + 144, 500),
            kLeft + 144 + 7 - 4);
  EXPECT_EQ(leftmostInk(*this, printer.sheet(), first, last, kLeft + 216, 700), -1);
}

TEST_F(PrinterTest, GlyphColumnWidthAndOffsetFollowTheCharacterWidth) {
  // 'I' row 1 (0x0C) has columns 2 and 3; its leftmost dot centre is at offset + 2 g.
  struct Case {
    const char* setup;
    int offset;
    int column;
  };
  const Case cases[] = {
      {"", 7, 7},           // 10 cpi: W 72
      {"\x0f", 4, 4},       // condensed: W 42
      {"\x1bM", 6, 6},      // 12 cpi: W 60
      {"\x1bg", 6, 4},      // 15 cpi: W 48
      {"\x1bg\x0f", 4, 2},  // condensed 15 cpi: W 28, column below 3 becomes 2
  };
  for (const Case& c : cases) {
    output->pages.clear();
    printer.initialize();
    send(std::string(c.setup) + "I");
    const int row = kTop + 10;  // centre of font row 1
    const int expected = kLeft + c.offset + 2 * c.column - 4;
    EXPECT_EQ(leftmostInk(*this, printer.sheet(), row, row, 0, 400), expected)
        << "setup \"" << c.setup << "\"";
  }
}

TEST_F(PrinterTest, EscKOneColumnPrintsOneDotOn9PinsAndThreeOn24) {
  for (std::uint8_t model : {1, 2}) {
    printer.initialize();
    useModel(model);
    send({27, 'K', 1, 0, 0x80});
    EXPECT_EQ(printer.x(), 12) << "model " << int(model);
    const int cx = kLeft;
    const int cy = kTop;
    if (model == 1) {
      EXPECT_TRUE(ink(cx, cy));
      EXPECT_TRUE(ink(cx, cy + 4));
      EXPECT_FALSE(ink(cx, cy + 5));
      EXPECT_FALSE(ink(cx, cy - 5));
    } else {
      for (int dy : {0, 4, 8}) EXPECT_TRUE(ink(cx + 2, cy + dy)) << "24-pin dot at y+" << dy;
      EXPECT_FALSE(ink(cx, cy + 11));
      EXPECT_FALSE(ink(cx, cy - 3));
    }
  }
}

TEST_F(PrinterTest, CharacterAtThePrintableLimitWraps) {
  send({27, '$', 0xDA, 0x01});  // 474 x 12 = 5688: one cell before 5760
  EXPECT_EQ(printer.x(), 5688);
  send("A");
  EXPECT_EQ(printer.x(), 5760);
  EXPECT_EQ(printer.y(), 0);
  send("A");  // starts exactly at the limit with x > 0
  EXPECT_EQ(printer.x(), 72);
  EXPECT_EQ(printer.y(), 120);
}

TEST_F(PrinterTest, WideSheetOn24PinsPrintsFurther) {
  useModel(2, 1);
  send({27, '$', 0x20, 0x03});  // 800 x 12 = 9600
  send("AB");
  EXPECT_EQ(printer.sheet().width(), 10080);
  EXPECT_EQ(printer.x(), 9744);
  EXPECT_EQ(printer.y(), 0);
  send("C");  // 9744 + 72 > 9792
  EXPECT_EQ(printer.y(), 120);
}

// --- Golden pictures --------------------------------------------------------------------

struct HeadCase {
  const char* name;
  std::uint8_t model;
};

void PrintTo(const HeadCase& c, std::ostream* out) {
  *out << c.name;
}

class HeadGolden : public PrinterTest, public ::testing::WithParamInterface<HeadCase> {
 protected:
  void SetUp() override { useModel(GetParam().model); }
  std::string golden(const char* what) const { return std::string(what) + "_" + GetParam().name; }
  const PrinterPage& flushed() {
    printer.flush();
    EXPECT_EQ(output->pages.size(), 1u);
    return output->pages.back();
  }
};

// Three glyphs at full resolution: the dot shape and the glyph raster.
TEST_P(HeadGolden, GlyphsAtFullResolution) {
  send("Ag0");
  EXPECT_TRUE(matchesGolden(crop(flushed(), kLeft, kTop - 8, 216, 96), golden("glyphs")));
}

// Every pitch and every glyph group, reduced by three: 10, 12, condensed 10 and 15 cpi.
TEST_P(HeadGolden, TextInEveryPitch) {
  send("Hello, World\r\n");
  send(
      "\x1bM"
      "0123456789 @#$%&*\r\n");
  send(
      "\x0f"
      "abcdefghijklmnopqrstuvwxyz\x12\r\n");
  send(
      "\x1bg"
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n");
  send(
      "\x1bg"
      "()[]{}<>~\"'+,-./:;=?\\^_`|\r\n");
  EXPECT_TRUE(
      matchesGolden(crop(flushed(), kLeft, kTop - 9, 1296, 5 * 120 + 12, 3), golden("text")));
}

// One band per ESC * mode: 16 columns of a diagonal and a solid top dot, reduced by two.
TEST_P(HeadGolden, BitImageModes) {
  const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 32, 33, 38, 39, 40, 41};
  for (int mode : modes) {
    const int columns = 16;
    send({27, '*', mode, columns, 0});
    const int bytesPerColumn = mode >= 32 ? 3 : 1;
    for (int col = 0; col < columns; ++col) {
      for (int b = 0; b < bytesPerColumn; ++b) {
        const int dot = col % (8 * bytesPerColumn);
        std::uint8_t byte = dot / 8 == b ? static_cast<std::uint8_t>(0x80 >> (dot % 8)) : 0;
        if (b == 0) byte |= 0x80;
        printer.data(byte);
      }
    }
    send("\r");
    send({27, 'J', 30});  // a band and a gap: 120 units on 24 pins, 100 on 9
  }
  EXPECT_TRUE(matchesGolden(crop(flushed(), kLeft - 6, kTop - 6, 200, 14 * 120 + 12, 2),
                            golden("bitimage")));
}

INSTANTIATE_TEST_SUITE_P(Heads, HeadGolden,
                         ::testing::Values(HeadCase{"pins9", 1}, HeadCase{"pins24", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velbra::printertest
