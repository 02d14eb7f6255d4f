#pragma once
// The pictures the screen tests draw: a test pattern and a real frame of the FC test-ROM runner.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testdata.hpp"

namespace screen_test {

struct Frame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;  // bytes R, G, B, A in memory
};

inline std::uint32_t rgba(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16 |
         0xFF000000u;
}

// Colour bars above, a red/green ramp below, a white line every 16 pixels and a black border.
inline Frame testPattern(std::uint32_t width = 256, std::uint32_t height = 240) {
  static const int bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                 {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {16, 16, 16}};
  Frame f{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t c;
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) c = rgba(0, 0, 0);
      else if (x % 16 == 0 || y % 16 == 0) c = rgba(255, 255, 255);
      else if (y < height / 2) {
        const int* b = bars[x * 8 / width];
        c = rgba(b[0], b[1], b[2]);
      } else {
        c = rgba(static_cast<int>(x * 255 / width), static_cast<int>((y - height / 2) * 255 / (height / 2)), 64);
      }
      f.pixels[static_cast<std::size_t>(y) * width + x] = c;
    }
  }
  return f;
}

// The last frame of an FC test ROM after 60 frames, written by the runner as a PPM; empty when
// the ROM is missing or the runner fails.
inline Frame fcRunnerFrame() {
  const std::filesystem::path rom = velbra::testsupport::testdataPath("nes/cpu_dummy_reads/cpu_dummy_reads.nes");
  Frame f;
  if (!std::filesystem::exists(rom)) return f;
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("screen-frame-" + std::to_string(::getpid()) + ".ppm");
  const std::string command = std::string("'") + VELBRA_FC_TEST_ROM + "' '" + rom.string() + "' --frames 60 --frame-out '" +
                              out.string() + "' > /dev/null 2>&1";
  (void)std::system(command.c_str());
  std::ifstream in(out, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return f;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  std::filesystem::remove(out);
  if (!in) return f;
  f.width = static_cast<std::uint32_t>(w), f.height = static_cast<std::uint32_t>(h);
  f.pixels.resize(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = rgba(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  return f;
}

}  // namespace screen_test
