// ESC/P printer throughput: whole sheets of text and of 24-dot graphics.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "contracts/hardware/printer.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/printers/escp/printer_escp.hpp"

namespace {

using velbra::contracts::hardware::PrinterPage;

class CountingOutput final : public velbra::contracts::hardware::PrinterOutput {
 public:
  explicit CountingOutput(std::uint8_t model) : model_(model) {}
  void printPage(const PrinterPage& page) override {
    ++pages;
    benchmark::DoNotOptimize(page.bits.data());
  }
  std::uint8_t model() const override { return model_; }
  std::uint8_t paper() const override { return 0; }
  std::int64_t pages = 0;

 private:
  std::uint8_t model_;
};

std::string textSheet() {
  std::string sheet;
  for (int line = 0; line < 60; ++line) {
    for (int col = 0; col < 80; ++col) sheet += static_cast<char>(0x21 + (line + col) % 94);
    sheet += "\r\n";
  }
  sheet += '\x0c';
  return sheet;
}

std::string graphicsSheet() {
  std::string sheet;
  for (int band = 0; band < 80; ++band) {
    const int columns = 1400;  // 7.8 inches at 180 per inch
    sheet += "\x1b*\x27";
    sheet += static_cast<char>(columns & 0xFF);
    sheet += static_cast<char>(columns >> 8);
    for (int col = 0; col < columns; ++col) {
      sheet += static_cast<char>(0xAA ^ col);
      sheet += static_cast<char>(0x55 + col);
      sheet += static_cast<char>(col * 7);
    }
    sheet += "\r\x1bJ\x18";  // 24/180 inch: the next band
  }
  sheet += '\x0c';
  return sheet;
}

void runSheets(benchmark::State& state, const std::string& sheet) {
  velbra::logic::hardware::MasterScheduler scheduler;
  auto output = std::make_shared<CountingOutput>(static_cast<std::uint8_t>(state.range(0)));
  velbra::logic::hardware::PrinterEscp printer(scheduler, output, 79805136);
  for (auto _ : state) {
    for (char c : sheet) printer.data(static_cast<std::uint8_t>(c));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheet.size()));
  state.counters["sheets/s"] =
      benchmark::Counter(static_cast<double>(output->pages), benchmark::Counter::kIsRate);
}

void BM_PrinterTextSheet(benchmark::State& state) {
  runSheets(state, textSheet());
}
void BM_PrinterGraphicsSheet(benchmark::State& state) {
  runSheets(state, graphicsSheet());
}

BENCHMARK(BM_PrinterTextSheet)->Arg(1)->Arg(2)->ArgName("model")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrinterGraphicsSheet)->Arg(2)->ArgName("model")->Unit(benchmark::kMillisecond);

}  // namespace
