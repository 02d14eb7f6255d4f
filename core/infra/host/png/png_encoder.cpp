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

struct ImageRows {
  const std::uint8_t* data;
  size_t rowBytes;
  int bitDepth;
  int colorType;
  bool invert;            // each byte inverted on the way out
  std::uint8_t* scratch;  // one row, when inverting
};

// No C++ object is created between setjmp and the last libpng call, so a longjmp out of libpng
// skips no destructor.
bool encodeInto(std::vector<std::uint8_t>& out, const ImageRows& rows, std::uint32_t width,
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
  png_set_IHDR(png, info, width, height, rows.bitDepth, rows.colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, kCompressionLevel);
  // libpng cuts an IDAT chunk each time its output buffer fills; one buffer larger than the
  // whole compressed stream keeps it to a single IDAT.
  png_set_compression_buffer_size(png, compressedBound);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows.data + static_cast<size_t>(y) * rows.rowBytes;
    if (rows.invert) {
      for (size_t i = 0; i < rows.rowBytes; ++i)
        rows.scratch[i] = static_cast<std::uint8_t>(~row[i]);
      row = rows.scratch;
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// zlib's conservative bound of the stream of the rows (each led by its filter byte), which
// holds whatever window size libpng picks for a small image; 0 when PNG cannot hold it.
size_t compressedBoundOf(std::uint64_t rowBytes, std::uint32_t height) {
  const std::uint64_t raw = (rowBytes + 1) * height;
  const std::uint64_t bound = raw + (raw + 7) / 8 + (raw + 63) / 64 + 64;
  return bound > PNG_UINT_31_MAX ? 0 : static_cast<size_t>(bound);
}

std::optional<std::vector<std::uint8_t>> encode(const ImageRows& rows, std::uint32_t width,
                                                std::uint32_t height) {
  const size_t bound = compressedBoundOf(rows.rowBytes, height);
  if (bound == 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  try {
    out.reserve(bound + 64);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!encodeInto(out, rows, width, height, bound)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeRgbPng(std::span<const std::uint8_t> rgb,
                                                      std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 3;
  if (rgb.size() % rowBytes != 0 || rgb.size() / rowBytes != height) return std::nullopt;
  return encode({rgb.data(), static_cast<size_t>(rowBytes), 8, PNG_COLOR_TYPE_RGB, false, nullptr},
                width, height);
}

std::optional<std::vector<std::uint8_t>> encodeInkPng(std::span<const std::uint8_t> bits,
                                                      std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) {
    return std::nullopt;
  }
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) + 7) / 8;
  if (bits.size() != rowBytes * height) return std::nullopt;
  std::vector<std::uint8_t> scratch;
  try {
    scratch.resize(static_cast<size_t>(rowBytes));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return encode(
      {bits.data(), static_cast<size_t>(rowBytes), 1, PNG_COLOR_TYPE_GRAY, true, scratch.data()},
      width, height);
}

}  // namespace velbra::infra::png
