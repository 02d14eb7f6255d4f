#pragma once
// PNG file images through libpng (libpng stays inside this folder's .cpp).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velbra::infra::png {

// An 8-bit RGB image (3 bytes a pixel, rows top to bottom, no padding) as a PNG file image with
// only the chunks IHDR (colour type 2, not interlaced), one IDAT holding the whole zlib stream
// (deflate level 6, every row with filter type None) and IEND. Empty when the image cannot be
// encoded (no pixels, too large for PNG, or the bytes do not match the size).
std::optional<std::vector<std::uint8_t>> encodeRgbPng(std::span<const std::uint8_t> rgb,
                                                      std::uint32_t width, std::uint32_t height);

// A one-bit picture (rows of ceil(width / 8) bytes, most significant bit leftmost, a set bit
// ink) as a 1-bit greyscale PNG with the same chunks, ink black: every byte is inverted, the
// padding bits at the end of a row too. Empty when it cannot be encoded.
std::optional<std::vector<std::uint8_t>> encodeInkPng(std::span<const std::uint8_t> bits,
                                                      std::uint32_t width, std::uint32_t height);

}  // namespace velbra::infra::png
