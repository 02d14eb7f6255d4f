#pragma once
// A printer on its own scheduler, writing into a recording printer output.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/hardware/printer.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"

namespace velbra::printertest {

// The printer's margins, as the page tests place their expected dots.
inline constexpr int kLeft = logic::hardware::PrinterEscp::kLeftMargin;
inline constexpr int kTop = logic::hardware::PrinterEscp::kTopOffset;

using contracts::hardware::PrinterPage;

class RecordingOutput final : public contracts::hardware::PrinterOutput {
 public:
  void printPage(const PrinterPage& page) override {
    bitsSizes.push_back(page.bits.size());
    if (pages.size() < keepBitsOf) {
      pages.push_back(page);
    } else {
      pages.push_back({page.width, page.height, {}, page.updated});
    }
  }
  std::uint8_t model() const override { return modelChoice; }
  std::uint8_t paper() const override { return paperChoice; }

  std::uint8_t modelChoice = 1;
  std::uint8_t paperChoice = 0;
  std::vector<PrinterPage> pages;
  std::vector<std::size_t> bitsSizes;
  // Pages after this many are recorded without their bits (long streams).
  std::size_t keepBitsOf = static_cast<std::size_t>(-1);
};

inline constexpr std::uint64_t kIdleTime = 1000;

class PrinterTest : public ::testing::Test {
 protected:
  void useModel(std::uint8_t model, std::uint8_t paper = 0) {
    output->modelChoice = model;
    output->paperChoice = paper;
  }
  void send(std::string_view bytes) {
    for (char c : bytes) printer.data(static_cast<std::uint8_t>(c));
  }
  void send(std::initializer_list<int> bytes) {
    for (int b : bytes) printer.data(static_cast<std::uint8_t>(b));
  }
  // Sheet pixel of the page in progress.
  bool ink(int px, int row) const { return printer.sheet().pixel(px, row); }
  const PrinterPage& onlyPage() {
    EXPECT_EQ(output->pages.size(), 1u);
    static const PrinterPage none{};
    return output->pages.empty() ? none : output->pages.front();
  }

  logic::hardware::MasterScheduler scheduler;
  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
  logic::hardware::PrinterEscp printer{scheduler, output, kIdleTime};
};

}  // namespace velbra::printertest
