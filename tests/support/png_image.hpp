#pragma once
// RGBA pictures as PNG files (libpng), for golden-picture tests. Pixels are u32 0xAABBGGRR,
// the layout of a PpuFrame.

#include <cstdint>
#include <span>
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

// A PNG file image read back: the chunk types in file order, the IHDR fields, and the pixels
// as libpng decodes them to 8-bit RGB (3 bytes a pixel, rows top to bottom).
struct DecodedPng {
  std::vector<std::string> chunks;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  std::vector<std::uint8_t> rgb;
};
// False, with the reason, when the bytes are not a whole PNG that libpng decodes.
bool decodePng(std::span<const std::uint8_t> bytes, DecodedPng& png, std::string& reason);

}  // namespace velbra::testsupport
