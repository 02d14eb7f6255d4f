// Text control codes and ESC commands: positions, spacing, page length, skipped data.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printer_fixture.hpp"

namespace velbra::printertest {
namespace {

struct SpacingCase {
  std::vector<int> command;
  int pins9;   // line spacing afterwards, 9-pin head
  int pins24;  // 24-pin head
};

TEST_F(PrinterTest, LineSpacingCommandsOnBothHeads) {
  const SpacingCase cases[] = {
      {{27, '0'}, 90, 90},       {{27, '1'}, 70, 70},       {{27, '2'}, 120, 120},
      {{27, '3', 36}, 120, 144},  // 9-pin (360 + 1) / 3; 24-pin 36 x 4
      {{27, '3', 1}, 3, 4},      {{27, 'A', 12}, 120, 144}, {{27, 'A', 0}, 0, 0},
  };
  for (const SpacingCase& c : cases) {
    for (std::uint8_t model : {1, 2}) {
      useModel(model);
      printer.initialize();
      for (int b : c.command) printer.data(static_cast<std::uint8_t>(b));
      EXPECT_EQ(printer.lineSpacing(), model == 1 ? c.pins9 : c.pins24)
          << "ESC " << static_cast<char>(c.command[1]) << " on model " << int(model);
      send("\n");
      EXPECT_EQ(printer.y(), printer.lineSpacing());
    }
  }
}

TEST_F(PrinterTest, EscJFeedsWithoutMovingX) {
  for (std::uint8_t model : {1, 2}) {
    useModel(model);
    printer.initialize();
    send("AB");
    send({27, 'J', 100});
    EXPECT_EQ(printer.y(), model == 1 ? 333 : 400) << "model " << int(model);
    EXPECT_EQ(printer.x(), 144);
    EXPECT_EQ(printer.lineSpacing(), 120);
  }
}

TEST_F(PrinterTest, HorizontalMoves) {
  struct Case {
    const char* what;
    std::vector<int> bytes;
    std::uint8_t model;
    int x;
  };
  const Case cases[] = {
      {"backspace", {'A', 'B', 8}, 1, 72},
      {"backspace stops at 0", {8, 8}, 1, 0},
      {"condensed backspace", {15, 'A', 'A', 8}, 1, 42},
      {"tab", {'A', 9}, 1, 576},
      {"tab from a stop", {9, 9}, 1, 1152},
      {"elite tab", {27, 'M', 9}, 1, 480},
      {"carriage return", {'A', 'B', 13}, 1, 0},
      {"absolute", {27, '$', 0x10, 0x01}, 1, 272 * 12},
      {"relative 9-pin", {'A', 27, '\\', 10, 0}, 1, 72 + 60},
      {"relative 24-pin", {'A', 27, '\\', 10, 0}, 2, 72 + 40},
      {"relative backwards", {'A', 'B', 27, '\\', 0xF6, 0xFF}, 1, 144 - 60},
      {"relative not below 0", {'A', 27, '\\', 0x00, 0x80}, 2, 0},
      {"back to the margin", {'A', 27, '<'}, 1, 0},
      {"line feed returns", {'A', 10}, 1, 0},
  };
  for (const Case& c : cases) {
    useModel(c.model);
    printer.initialize();
    for (int b : c.bytes) printer.data(static_cast<std::uint8_t>(b));
    EXPECT_EQ(printer.x(), c.x) << c.what;
  }
}

TEST_F(PrinterTest, PageLengthCommands) {
  struct Case {
    const char* what;
    std::vector<int> bytes;
    int length;
  };
  const Case cases[] = {
      {"ESC C 0 12: twelve inches", {27, 'C', 0, 12}, 8640},
      {"ESC C 200 at 1/6 inch is clamped", {27, 'C', 200}, 15840},
      {"ESC C 66 lines", {27, 'C', 66}, 7920},
      {"ESC C 1 is clamped to an inch", {27, 'C', 1}, 720},
      {"ESC C 0 0 keeps the length", {27, 'C', 0, 0}, 7920},
      {"ESC C 0 30 is clamped", {27, 'C', 0, 30}, 15840},
      {"ESC C at 1/8 inch", {27, '0', 27, 'C', 88}, 7920},
  };
  for (const Case& c : cases) {
    printer.initialize();
    send({27, 'N', 6});
    EXPECT_EQ(printer.bottomMargin(), 720);
    for (int b : c.bytes) printer.data(static_cast<std::uint8_t>(b));
    EXPECT_EQ(printer.pageLength(), c.length) << c.what;
    EXPECT_EQ(printer.sheet().height(), c.length) << c.what << ": started page resized";
    EXPECT_EQ(printer.bottomMargin(), 0) << c.what;
  }
}

TEST_F(PrinterTest, EscCResizesThePageKeepingItsDots) {
  send("A");
  send({27, 'C', 0, 2});  // two inches
  ASSERT_EQ(printer.sheet().height(), 1440);
  send({27, '@'});  // back to eleven inches
  EXPECT_EQ(printer.sheet().height(), 7920);
  printer.flush();
  ASSERT_EQ(output->pages.size(), 1u);
  EXPECT_EQ(output->pages[0].height, 7920);
  EXPECT_EQ(output->pages[0].bits.size(), 765u * 7920u);
  EXPECT_NE(output->pages[0].bits[static_cast<std::size_t>(346 + 30) * 765 + 24], 0)
      << "the glyph printed before the resizes survives";
}

TEST_F(PrinterTest, EscAtRestoresSettings) {
  send({27, '0', 27, 'M', 15, 27, 'C', 10, 27, 'N', 2});
  send("AB");
  send({27, '@'});
  EXPECT_EQ(printer.lineSpacing(), 120);
  EXPECT_EQ(printer.pageLength(), 7920);
  EXPECT_EQ(printer.bottomMargin(), 0);
  EXPECT_EQ(printer.x(), 0);
  send("A");
  EXPECT_EQ(printer.x(), 72) << "10 cpi, not condensed";
}

TEST_F(PrinterTest, BottomMarginSkipsToTheNextSheet) {
  send({27, 'N', 6});  // one inch at 1/6 inch lines
  send("X\n");
  int feeds = 1;
  // Head 346 + y must pass 7920 - 720 = 7200: y 6960 (58 lines) is the first beyond.
  while (output->pages.empty() && feeds < 100) {
    send("\n");
    ++feeds;
  }
  EXPECT_EQ(feeds, 58);
  EXPECT_EQ(printer.y(), 0);
  EXPECT_TRUE(printer.pageStarted());
  send({27, 'O'});
  EXPECT_EQ(printer.bottomMargin(), 0);
}

TEST_F(PrinterTest, NinePinHeadSkipsTwentyFourDotImages) {
  // ESC * 39 with two columns: 6 data bytes that must neither print nor be read as text.
  send({27, '*', 39, 2, 0, 'A', 'A', 'A', 'A', 'A', 'A'});
  EXPECT_EQ(printer.x(), 0);
  EXPECT_FALSE(printer.hasContent());
  send("B");
  EXPECT_EQ(printer.x(), 72);
  EXPECT_TRUE(printer.hasContent());

  // An unknown mode below 32 skips one byte per column.
  printer.initialize();
  send({27, '*', 9, 3, 0, 'A', 'A', 'A'});
  EXPECT_EQ(printer.x(), 0);
  EXPECT_FALSE(printer.hasContent());
  send("B");
  EXPECT_EQ(printer.x(), 72);
}

TEST_F(PrinterTest, BitImageColumnsAdvanceByTheirDensity) {
  struct Case {
    std::vector<int> header;
    std::uint8_t model;
    int dataBytes;
    int x;
  };
  const Case cases[] = {
      {{27, 'K', 5, 0}, 1, 5, 60},       // 60 per inch
      {{27, 'L', 5, 0}, 1, 5, 30},       // 120
      {{27, 'Y', 5, 0}, 2, 5, 30},       // 120
      {{27, 'Z', 5, 0}, 1, 5, 15},       // 240
      {{27, '*', 4, 5, 0}, 1, 5, 45},    // 80
      {{27, '*', 5, 5, 0}, 2, 5, 50},    // 72
      {{27, '*', 39, 5, 0}, 2, 15, 20},  // 180, three bytes a column
      {{27, '*', 40, 5, 0}, 2, 15, 10},  // 360
      {{27, '*', 99, 5, 0}, 2, 15, 20},  // unknown on 24 pins: 24 dots, step 4
      {{27, 'K', 0, 0}, 1, 0, 0},        // no columns
  };
  for (const Case& c : cases) {
    useModel(c.model);
    printer.initialize();
    for (int b : c.header) printer.data(static_cast<std::uint8_t>(b));
    for (int i = 0; i < c.dataBytes; ++i) printer.data(0xFF);
    EXPECT_EQ(printer.x(), c.x) << "command " << static_cast<char>(c.header[1]);
    send("A");  // the data is over: text prints again
    EXPECT_EQ(printer.x(), c.x + 72) << "command " << static_cast<char>(c.header[1]);
  }
}

TEST_F(PrinterTest, SkippedDataAndLists) {
  struct Case {
    const char* what;
    std::vector<int> bytes;  // followed by "A", which must then print at x = 0
  };
  std::vector<int> thirtyTwo = {27, 'B'};
  for (int i = 0; i < 32; ++i) thirtyTwo.push_back('Z');
  std::vector<int> longSkip = {27, '(', 'G', 0x2C, 0x01};
  longSkip.insert(longSkip.end(), 300, 'Z');
  const Case cases[] = {
      {"ESC ^ skips 2 x count", {27, '^', 0, 3, 0, 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}},
      {"ESC ( skips count", {27, '(', 'V', 2, 0, 'Z', 'Z'}},
      {"ESC ( with 300 bytes", longSkip},
      {"ESC ( with none", {27, '(', 'V', 0, 0}},
      {"ESC B list ends at 0", {27, 'B', 'Z', 'Z', 0}},
      {"ESC D list ends at 0", {27, 'D', 0}},
      {"ESC B list ends after 32 entries", thirtyTwo},
      {"ESC b after its channel", {27, 'b', 'Z', 'Z', 'Z', 0}},
      {"one ignored parameter", {27, '!', 'Z'}},
      {"ESC SP", {27, ' ', 'Z'}},
      {"two ignored parameters", {27, '?', 'Z', 'Z'}},
      {"three ignored parameters", {27, 'X', 'Z', 'Z', 'Z'}},
      {"unknown command", {27, 'y'}},
      {"ESC ESC", {27, 27}},
      {"ignored control codes", {0, 7, 11, 14, 17, 127, 0x80, 0xFF}},
  };
  for (const Case& c : cases) {
    printer.initialize();
    for (int b : c.bytes) printer.data(static_cast<std::uint8_t>(b));
    EXPECT_FALSE(printer.hasContent()) << c.what;
    EXPECT_EQ(printer.x(), 0) << c.what;
    send("A");
    EXPECT_EQ(printer.x(), 72) << c.what;
    EXPECT_TRUE(printer.hasContent()) << c.what;
  }
}

}  // namespace
}  // namespace velbra::printertest

namespace velbra::printertest {
namespace {

using logic::hardware::PrinterEscp;

TEST_F(PrinterTest, BitImageStopsPrintingAtThePrintableWidthButReadsAllItsData) {
  send({27, '$', 0xDE, 0x01});  // 478 x 12 = 5736
  send({27, 'K', 4, 0, 0x80, 0x80, 0x80, 0x80});
  EXPECT_EQ(printer.x(), 5736 + 48);
  const int row = PrinterEscp::kTopOffset;
  EXPECT_TRUE(ink(PrinterEscp::kLeftMargin + 5736, row));
  EXPECT_TRUE(ink(PrinterEscp::kLeftMargin + 5748, row));
  EXPECT_FALSE(ink(PrinterEscp::kLeftMargin + 5760, row)) << "column at the limit";
  EXPECT_FALSE(ink(PrinterEscp::kLeftMargin + 5772, row));
  send("\rA");  // text again
  EXPECT_EQ(printer.x(), 72);
}

TEST_F(PrinterTest, ChoosingNoPrinterMidPageKeepsTheSheetForTheUser) {
  send("A");
  useModel(0);
  send("BBBB\x0c");
  EXPECT_EQ(printer.x(), 72);
  EXPECT_TRUE(output->pages.empty());
  EXPECT_TRUE(printer.hasContent());
  printer.flush();
  ASSERT_EQ(output->pages.size(), 1u);
}

}  // namespace
}  // namespace velbra::printertest
