#pragma once
// Pyramid machines on the self-written 512 KB test ROM, with small fakes for the board's lines.

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/pyramid/pyramid_machine.hpp"
#include "fakes/recording_parallel_port.hpp"

namespace velbra::bootstrap::pyramidtest {

inline std::vector<std::uint8_t> testRom() {
  std::ifstream in(std::string(VELBRA_TEST_ROM_DIR) + "/pyramid512k.bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::unique_ptr<PyramidMachine> makePyramid(
    PyramidBoard::Model model,
    std::shared_ptr<contracts::hardware::PrinterOutput> printer = nullptr) {
  return std::make_unique<PyramidMachine>(model, testRom(), nullptr, std::move(printer), nullptr,
                                          nullptr);
}

class FakeTape final : public contracts::hardware::TapeLine {
 public:
  bool readLevel() override { return input; }
  void writeLevel(bool level) override { outputs.push_back(level); }
  void setComparator(const contracts::hardware::ComparatorSettings&) override {}
  void setEdgeListener(EdgeListener) override {}
  bool input = false;
  std::vector<bool> outputs;
};

using FakePort = testsupport::RecordingParallelPort;

class FakePrinterOutput final : public contracts::hardware::PrinterOutput {
 public:
  void printPage(const contracts::hardware::PrinterPage&) override {}
  std::uint8_t model() const override { return printerModel; }
  std::uint8_t paper() const override { return 0; }
  std::uint8_t printerModel = 1;
};

}  // namespace velbra::bootstrap::pyramidtest
