#pragma once
// A runtime that serves only captureFrame, and frames whose every byte tells where it came from.

#include <cstdint>
#include <vector>

#include "contracts/runtime/runtime_records.hpp"
#include "fakes/unused_runtime.hpp"

namespace velbra::test {

class FrameRuntime : public testsupport::UnusedRuntime {
 public:
  contracts::runtime::FrameImage captureFrame() override {
    ++captures;
    return frame;
  }
  contracts::runtime::FrameImage frame;  // empty: no frame finished yet
  int captures = 0;
};

// Every pixel differs from its neighbours in each channel, alpha included, so a swapped or
// dropped byte shows.
inline contracts::runtime::FrameImage patternFrame(std::uint32_t width, std::uint32_t height) {
  contracts::runtime::FrameImage frame{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t r = (x * 7 + y) & 0xFF, g = (y * 5 + 3) & 0xFF, b = (x ^ y) & 0xFF;
      const std::uint32_t a = (x + y * 3) & 0xFF;
      frame.pixels.push_back(a << 24 | b << 16 | g << 8 | r);
    }
  }
  return frame;
}

// The R, G, B bytes of a frame's pixels, as a PNG decoder gives them back.
inline std::vector<std::uint8_t> rgbOf(const contracts::runtime::FrameImage& frame) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(frame.pixels.size() * 3);
  for (std::uint32_t p : frame.pixels) {
    for (int shift : {0, 8, 16}) rgb.push_back(static_cast<std::uint8_t>(p >> shift));
  }
  return rgb;
}

}  // namespace velbra::test
