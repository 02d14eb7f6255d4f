#include "infra/host/png/png_encoder.hpp"

#include <png.h>

#include <csetjmp>
#include <new>

namespace velbra::infra::png {

namespace {

constexpr int kCompressionLevel = 6;

void appendBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void noFlush(png_structp) {}
// libpng would print warnings to stderr; an encoder of our own images has none worth showing.
void ignoreWarning(png_structp, png_const_charp) {}

// No C++ object is created between setjmp and the last libpng call, so a longjmp out of libpng
// skips no destructor.
bool encodeInto(std::vector<std::uint8_t>& out, const std::uint8_t* rgb, std::uint32_t width,
                std::uint32_t height, size_t compressedBound) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, kCompressionLevel);
  // libpng cuts an IDAT chunk each time its output buffer fills; one buffer larger than the
  // whole compressed stream keeps it to a single IDAT.
  png_set_compression_buffer_size(png, compressedBound);
  png_write_info(png, info);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (std::uint32_t y = 0; y < height; ++y) {
    png_write_row(png, rgb + static_cast<size_t>(y) * rowBytes);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeRgbPng(std::span<const std::uint8_t> rgb,
                                                      std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 3;
  if (rgb.size() % rowBytes != 0 || rgb.size() / rowBytes != height) return std::nullopt;
  // zlib's conservative bound of the stream of the rows (each led by its filter byte), which
  // holds whatever window size libpng picks for a small image.
  const std::uint64_t raw = (rowBytes + 1) * height;
  const std::uint64_t bound = raw + (raw + 7) / 8 + (raw + 63) / 64 + 64;
  if (bound > PNG_UINT_31_MAX) return std::nullopt;
  std::vector<std::uint8_t> out;
  try {
    out.reserve(static_cast<size_t>(bound) + 64);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!encodeInto(out, rgb.data(), width, height, static_cast<size_t>(bound))) return std::nullopt;
  return out;
}

}  // namespace velbra::infra::png
