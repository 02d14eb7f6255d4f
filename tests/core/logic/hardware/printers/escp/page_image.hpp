#pragma once
// One-bit pictures of printed pages, for golden comparisons stored as binary PBM.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/hardware/printer.hpp"

namespace velbra::printertest {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // one byte per pixel, 1 = ink
  bool at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)] != 0; }
};

bool pagePixel(const contracts::hardware::PrinterPage& page, int x, int y);

// The rectangle (x, y, width, height) of a page, pixels outside reading blank. With a
// factor above 1 each factor x factor block becomes one pixel, inked when any of its
// pixels is, so the picture is width / factor by height / factor.
Picture crop(const contracts::hardware::PrinterPage& page, int x, int y, int width, int height,
             int factor = 1);
// The whole page, reduced by factor.
Picture reduce(const contracts::hardware::PrinterPage& page, int factor);

std::string toPbm(const Picture& picture);
// Compares with golden/<name>.pbm; VELBRA_UPDATE_GOLDEN=1 writes it instead. A mismatch
// leaves <name>.actual.pbm in the test temporary folder and names the first differing pixel.
::testing::AssertionResult matchesGolden(const Picture& picture, const std::string& name);

}  // namespace velbra::printertest
