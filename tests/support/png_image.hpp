#pragma once
// RGBA pictures as PNG files (libpng), for golden-picture tests. Pixels are u32 0xAABBGGRR,
// the layout of a PpuFrame.

#include <cstdint>
#include <string>
#include <vector>

namespace velbra::testsupport {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;
};

// False when the file cannot be written.
bool writePng(const std::string& path, const RgbaImage& image);
// False when the file is missing or not a PNG.
bool readPng(const std::string& path, RgbaImage& image);

}  // namespace velbra::testsupport
