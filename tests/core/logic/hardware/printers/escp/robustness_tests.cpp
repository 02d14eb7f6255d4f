// Streams a program may really send by mistake: unknown, truncated and random commands.
// None may crash or lose the sheet in progress.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_image.hpp"
#include "printer_fixture.hpp"

namespace velbra::printertest {
namespace {

using logic::hardware::PrinterEscp;

// 'A' row 0 (0x0C) has its column 2 dot centred 7 + 14 units into the cell.
bool firstAIsOnPage(const PrinterPage& page) {
  return pagePixel(page, kLeft + 21, kTop);
}

TEST_F(PrinterTest, TruncatedCommandsKeepTheSheetInProgress) {
  const std::vector<std::vector<int>> tails = {
      {27},
      {27, '3'},
      {27, 'C', 0},
      {27, '$', 5},
      {27, '*', 39, 0xFF},
      {27, 'K', 0xFF, 0xFF, 1, 2, 3},   // most of 65535 columns missing
      {27, '*', 40, 0xFF, 0xFF, 0x80},  // 196605 bytes announced
      {27, '^', 0, 0xFF, 0xFF},
      {27, '(', 'x', 0xFF, 0xFF},
      {27, 'B', 1, 2, 3},
      {27, 'b', 1, 1},
  };
  for (std::uint8_t model : {1, 2}) {
    for (const auto& tail : tails) {
      output->pages.clear();
      printer.initialize();
      useModel(model);
      send("A");
      for (int b : tail) printer.data(static_cast<std::uint8_t>(b));
      // The program stops: the user still sees the page, and can eject it.
      scheduler.advance(static_cast<contracts::hardware::MasterTime>(kIdleTime));
      ASSERT_EQ(output->pages.size(), 1u) << "model " << int(model) << ", tail after ESC "
                                          << (tail.size() > 1 ? static_cast<char>(tail[1]) : ' ');
      EXPECT_TRUE(firstAIsOnPage(output->pages[0]));
      printer.flush();
      ASSERT_GE(output->pages.size(), 1u);
      EXPECT_TRUE(firstAIsOnPage(output->pages.back()));
      EXPECT_EQ(output->pages.size(), 1u) << "nothing drawn after the snapshot";
    }
  }
}

TEST_F(PrinterTest, EveryEscCommandByteIsSurvived) {
  for (std::uint8_t model : {1, 2}) {
    output->pages.clear();
    printer.initialize();
    useModel(model);
    send("A");
    for (int command = 0; command < 256; ++command) {
      // The command, three zero parameters, and a zero byte to close a list.
      send({27, command, 0, 0, 0, 0});
      send("\r");
      ASSERT_TRUE(printer.hasContent()) << "ESC 0x" << std::hex << command;
      ASSERT_TRUE(output->pages.empty()) << "ESC 0x" << std::hex << command;
    }
    printer.flush();
    ASSERT_EQ(output->pages.size(), 1u);
    EXPECT_TRUE(firstAIsOnPage(output->pages[0]));
  }
}

TEST_F(PrinterTest, RandomStreamsNeverLoseInk) {
  std::mt19937 random(20261215);
  // Biased towards ESC and the commands that read counts, so long data runs happen too.
  const std::uint8_t interesting[] = {27, 27, 27, '*', 'K', 'Z', 'C', 'N',  'J', '3', '\\', '$',
                                      10, 12, 13, 8,   9,   15,  0,   0xFF, '^', '(', 'B'};
  output->keepBitsOf = 1;
  for (int round = 0; round < 12; ++round) {
    output->pages.clear();
    output->bitsSizes.clear();
    printer.initialize();
    useModel(static_cast<std::uint8_t>(1 + round % 2), static_cast<std::uint8_t>(round % 3 == 0));
    send("A");
    const std::uint64_t before = printer.pagesPrinted();
    for (int i = 0; i < 2000; ++i) {
      const std::uint32_t pick = random();
      const std::uint8_t byte = pick % 3 == 0 ? interesting[(pick >> 8) % sizeof interesting]
                                              : static_cast<std::uint8_t>(pick >> 16);
      printer.data(byte);
      if (i % 500 == 0) scheduler.advance(static_cast<contracts::hardware::MasterTime>(kIdleTime));
    }
    printer.flush();
    ASSERT_FALSE(output->pages.empty()) << "round " << round;
    EXPECT_TRUE(firstAIsOnPage(output->pages.front())) << "round " << round;
    EXPECT_GE(printer.pagesPrinted(), before + 1) << "round " << round;
    for (std::size_t i = 0; i < output->pages.size(); ++i) {
      const PrinterPage& page = output->pages[i];
      EXPECT_EQ(output->bitsSizes[i],
                static_cast<std::size_t>(page.width / 8) * static_cast<std::size_t>(page.height))
          << "round " << round;
      EXPECT_GE(page.height, 720);
      EXPECT_LE(page.height, 15840);
    }
  }
}

}  // namespace
}  // namespace velbra::printertest
