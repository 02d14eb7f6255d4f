// Sheets: starting, feeding past the perforation, snapshots, ejecting, resets, port lines.

#include <string>

#include <gtest/gtest.h>

#include "page_image.hpp"
#include "printer_fixture.hpp"
#include "shared/core_error.hpp"

namespace velbra::printertest {
namespace {

using logic::hardware::PrinterEscp;

TEST(PrinterEscpBuild, RefusesAMissingOutput) {
  logic::hardware::MasterScheduler scheduler;
  try {
    PrinterEscp printer(scheduler, nullptr, 1000);
    FAIL() << "expected hardware.invalidArgument";
  } catch (const shared::CoreError& error) {
    EXPECT_EQ(error.code(), "hardware.invalidArgument");
  }
}

TEST_F(PrinterTest, PortLinesFollowTheChosenModel) {
  struct Case {
    std::uint8_t model;
    bool attached;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}}) {
    useModel(c.model);
    EXPECT_EQ(printer.isAttached(), c.attached) << "model " << int(c.model);
    EXPECT_EQ(printer.paperOut(), !c.attached) << "model " << int(c.model);
    EXPECT_EQ(printer.busyN(), c.attached) << "model " << int(c.model);
    EXPECT_TRUE(printer.ack());
    EXPECT_TRUE(printer.select());
    EXPECT_FALSE(printer.error());
  }
  contracts::hardware::NullParallelPort none;
  EXPECT_FALSE(none.isAttached());
  EXPECT_TRUE(none.paperOut());
  EXPECT_FALSE(none.busyN());
  EXPECT_TRUE(none.ack());
  EXPECT_TRUE(none.select());
  EXPECT_FALSE(none.error());
}

TEST_F(PrinterTest, WithoutAModelBytesChangeNothing) {
  useModel(0);
  send("ABC\r\n\x0c");
  send({27, 'C', 0, 2});
  printer.reset(true);
  printer.strobeN(false);
  EXPECT_FALSE(printer.pageStarted());
  EXPECT_EQ(printer.x(), 0);
  EXPECT_EQ(printer.y(), 0);
  EXPECT_EQ(printer.pageLength(), 7920);
  EXPECT_EQ(scheduler.queuedCount(), 0u);
  printer.flush();
  EXPECT_TRUE(output->pages.empty());
  EXPECT_EQ(printer.pagesPrinted(), 0u);
}

TEST_F(PrinterTest, SixtyFourthLineFeedEndsTheSheet) {
  send("X");
  for (int i = 1; i <= 63; ++i) send("\n");
  EXPECT_EQ(printer.y(), 63 * 120);
  EXPECT_TRUE(output->pages.empty());
  send("\n");  // head 346 + 7680 = 8026 is past 7920
  EXPECT_EQ(printer.y(), -240);
  ASSERT_EQ(output->pages.size(), 1u);
  EXPECT_FALSE(output->pages[0].updated);
  EXPECT_EQ(output->pages[0].width, 6120);
  EXPECT_EQ(output->pages[0].height, 7920);
  EXPECT_EQ(printer.pagesPrinted(), 1u);
  EXPECT_TRUE(printer.pageStarted());
  EXPECT_FALSE(printer.hasContent());
  // The next line prints at head 106 of the new sheet.
  send("I");
  EXPECT_TRUE(ink(kLeft + 7 + 2 * 7, 106 + 10)) << "'I' row 1 column 2";
}

TEST_F(PrinterTest, FeedWithoutDotsEndsTheSheetUnpublished) {
  for (int i = 0; i < 64; ++i) send("\n");
  EXPECT_EQ(printer.y(), -240);
  EXPECT_TRUE(output->pages.empty());
  EXPECT_EQ(printer.pagesPrinted(), 0u);
}

// A 24-dot band printed across the perforation: its lower part reaches the next sheet.
TEST_F(PrinterTest, BandAcrossThePerforationContinuesOnTheNextSheet) {
  useModel(2);
  send("Top line\r\n");  // y 120
  send({27, '3', 180});  // one-inch lines
  for (int i = 0; i < 10; ++i) send("\n");
  send({27, 'J', 53});  // y 7532: head 7878, and the band is 96 units deep
  send({27, '*', 39, 40, 0});
  for (int col = 0; col < 40; ++col) send({0xFF, 0xFF, 0xFF});
  send("\r");
  EXPECT_TRUE(printer.sheet().overflowHasContent());
  send({12});  // form feed: the next sheet takes the overflow
  ASSERT_EQ(output->pages.size(), 1u);
  EXPECT_TRUE(printer.hasContent()) << "the overflow's dots are the new sheet's";
  send("Second sheet");
  printer.flush();
  ASSERT_EQ(output->pages.size(), 2u);
  EXPECT_EQ(printer.pagesPrinted(), 2u);
  EXPECT_TRUE(matchesGolden(reduce(output->pages[0], 30), "perforation_sheet1"));
  EXPECT_TRUE(matchesGolden(reduce(output->pages[1], 30), "perforation_sheet2"));
}

TEST_F(PrinterTest, FlushEjectsTheOverflowAsItsOwnSheet) {
  send({27, 'C', 0, 1});  // one-inch sheet: 720 rows
  send({27, 'J', 100});   // y 333: head 679; a 9-pin 8-dot column runs to 679 + 74
  send({27, 'K', 1, 0, 0xFF});
  EXPECT_TRUE(printer.sheet().overflowHasContent());
  printer.flush();
  ASSERT_EQ(output->pages.size(), 2u);
  EXPECT_EQ(output->pages[1].height, 720);
  EXPECT_TRUE(pagePixel(output->pages[1], kLeft, 679 + 70 - 720));
  EXPECT_FALSE(printer.pageStarted());
  EXPECT_FALSE(printer.sheet().overflowHasContent());
  EXPECT_EQ(printer.pagesPrinted(), 2u);
  EXPECT_EQ(printer.x(), 0);
  EXPECT_EQ(printer.y(), 0);
}

TEST_F(PrinterTest, FormFeedStartsAFreshSheet) {
  send("A");
  send({12});
  ASSERT_EQ(output->pages.size(), 1u);
  EXPECT_TRUE(printer.pageStarted());
  EXPECT_FALSE(printer.hasContent());
  EXPECT_EQ(printer.x(), 0);
  EXPECT_EQ(printer.y(), 0);
  send({12});  // an empty sheet is not published
  EXPECT_EQ(output->pages.size(), 1u);
}

TEST_F(PrinterTest, IdleSnapshotsThenTheFinishedPageReplaceOnePicture) {
  send("AB");
  EXPECT_EQ(scheduler.queuedCount(), 1u);
  scheduler.advance(static_cast<contracts::hardware::MasterTime>(kIdleTime) - 1);
  EXPECT_TRUE(output->pages.empty());
  printer.strobeN(true);  // activity restarts the wait
  scheduler.advance(static_cast<contracts::hardware::MasterTime>(kIdleTime) - 1);
  EXPECT_TRUE(output->pages.empty());
  scheduler.advance(1);
  ASSERT_EQ(output->pages.size(), 1u);
  EXPECT_FALSE(output->pages[0].updated) << "first publication of the sheet";
  EXPECT_EQ(printer.pagesPrinted(), 1u);
  EXPECT_TRUE(printer.isWaiting());
  EXPECT_TRUE(printer.hasContent());
  EXPECT_TRUE(printer.pageStarted()) << "a snapshot leaves the sheet in the printer";

  // Quiet with nothing new: no second picture.
  printer.selectN(false);
  scheduler.advance(static_cast<contracts::hardware::MasterTime>(kIdleTime) * 3);
  EXPECT_EQ(output->pages.size(), 1u);

  send("C");
  EXPECT_FALSE(printer.isWaiting());
  scheduler.advance(static_cast<contracts::hardware::MasterTime>(kIdleTime));
  ASSERT_EQ(output->pages.size(), 2u);
  EXPECT_TRUE(output->pages[1].updated) << "later snapshots replace the first";
  EXPECT_EQ(printer.pagesPrinted(), 1u);

  // Ejecting a sheet already shown in full publishes nothing more.
  printer.flush();
  EXPECT_EQ(output->pages.size(), 2u);
  EXPECT_EQ(printer.pagesPrinted(), 1u);
  EXPECT_FALSE(printer.hasContent());
  EXPECT_FALSE(printer.isWaiting());
}

TEST_F(PrinterTest, EjectAfterASnapshotAndNewDotsUpdatesThePicture) {
  send("A");
  scheduler.advance(static_cast<contracts::hardware::MasterTime>(kIdleTime));
  send("B\x0c");
  ASSERT_EQ(output->pages.size(), 2u);
  EXPECT_TRUE(output->pages[1].updated);
  EXPECT_EQ(printer.pagesPrinted(), 1u);
  send("C\x0c");
  ASSERT_EQ(output->pages.size(), 3u);
  EXPECT_FALSE(output->pages[2].updated) << "a new sheet is a new picture";
  EXPECT_EQ(printer.pagesPrinted(), 2u);
}

TEST_F(PrinterTest, SnapshotIsACopyOfTheSheetInProgress) {
  send("A");
  scheduler.advance(static_cast<contracts::hardware::MasterTime>(kIdleTime));
  send("B");
  printer.flush();
  ASSERT_EQ(output->pages.size(), 2u);
  const PrinterPage& snapshot = output->pages[0];
  const PrinterPage& final = output->pages[1];
  // 'B' column 0 in row 0 (0x3F) sits at 72 + 7.
  EXPECT_FALSE(pagePixel(snapshot, kLeft + 72 + 7, kTop));
  EXPECT_TRUE(pagePixel(final, kLeft + 72 + 7, kTop));
  EXPECT_TRUE(pagePixel(snapshot, kLeft + 7 + 2 * 7, kTop));  // 'A' row 0 column 2
}

TEST_F(PrinterTest, PowerOnResetEjectsEverythingAndRestoresDefaults) {
  send({27, '0', 27, 'C', 0, 1, 15});
  send({27, 'J', 100, 27, 'K', 1, 0, 0xFF});  // reaches the overflow
  send({27});                                 // a command left half-way
  printer.initialize();
  EXPECT_EQ(output->pages.size(), 2u);
  EXPECT_EQ(scheduler.queuedCount(), 0u) << "idle timer cancelled";
  EXPECT_FALSE(printer.pageStarted());
  EXPECT_EQ(printer.lineSpacing(), 120);
  EXPECT_EQ(printer.pageLength(), 7920);
  send("A");
  EXPECT_EQ(printer.x(), 72) << "text state, 10 cpi";
  EXPECT_EQ(printer.sheet().height(), 7920);
}

TEST_F(PrinterTest, ResetLineRisingEdgeReinitialisesMidCommand) {
  send({27, 'M', 27, '1'});
  send("AB");
  send({27, 'K', 100, 0, 0xFF});  // 99 data bytes still expected
  printer.reset(false);           // same level as before: nothing
  EXPECT_EQ(printer.x(), 120 + 12);
  printer.reset(true);
  EXPECT_EQ(printer.x(), 0);
  EXPECT_EQ(printer.lineSpacing(), 120);
  send("A");  // taken as text again, at 10 cpi
  EXPECT_EQ(printer.x(), 72);
  printer.reset(true);  // no change of level
  EXPECT_EQ(printer.x(), 72);
  printer.reset(false);
  printer.reset(true);
  EXPECT_EQ(printer.x(), 0);
  EXPECT_TRUE(output->pages.empty()) << "the reset line does not eject";
  EXPECT_TRUE(printer.hasContent());
}

TEST_F(PrinterTest, PaperAndModelAreReadWhenASheetStarts) {
  useModel(2, 1);
  send("A");
  printer.flush();
  useModel(1, 1);  // wide paper only on 24 pins
  send("A");
  printer.flush();
  useModel(2, 0);
  send("A");
  printer.flush();
  ASSERT_EQ(output->pages.size(), 3u);
  EXPECT_EQ(output->pages[0].width, 10080);
  EXPECT_EQ(output->pages[1].width, 6120);
  EXPECT_EQ(output->pages[2].width, 6120);
  EXPECT_EQ(output->pages[0].bits.size(), 1260u * 7920u);
}

TEST_F(PrinterTest, DestroyingThePrinterCancelsItsTimer) {
  auto local = std::make_unique<PrinterEscp>(scheduler, output, kIdleTime);
  local->data('A');
  EXPECT_EQ(scheduler.queuedCount(), 1u);
  local.reset();
  scheduler.advance(static_cast<contracts::hardware::MasterTime>(kIdleTime) * 2);
  EXPECT_TRUE(output->pages.empty());
}

}  // namespace
}  // namespace velbra::printertest
