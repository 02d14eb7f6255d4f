#include "png_image.hpp"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace velbra::testsupport {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool writePng(const std::string& path, const RgbaImage& image) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 4);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      for (int c = 0; c < 4; ++c) row[x * 4 + c] = static_cast<png_byte>(p >> (8 * c));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool readPng(const std::string& path, RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.pixels.assign(static_cast<std::size_t>(png.width) * png.height, 0);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

bool decodePng(std::span<const std::uint8_t> bytes, DecodedPng& out, std::string& reason) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out = DecodedPng{};
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) {
    reason = "no PNG signature";
    return false;
  }
  std::size_t at = 8;
  while (at < bytes.size()) {
    if (bytes.size() - at < 12) {
      reason = "a cut chunk at byte " + std::to_string(at);
      return false;
    }
    const std::uint32_t length = bigEndian32(&bytes[at]);
    if (bytes.size() - at - 12 < length) {
      reason = "a chunk longer than the file at byte " + std::to_string(at);
      return false;
    }
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    out.chunks.push_back(type);
    if (type == "IHDR" && length >= 13) {
      const std::uint8_t* data = &bytes[at + 8];
      out.width = bigEndian32(data);
      out.height = bigEndian32(data + 4);
      out.bitDepth = data[8];
      out.colorType = data[9];
      out.interlace = data[12];
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    reason = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    reason = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace velbra::testsupport
