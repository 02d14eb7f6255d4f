#pragma once
// ROM images of a chosen CRC-32, so that tests can make files the known-dump table recognises
// without carrying real dumps.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shared/crc32.hpp"

namespace velbra::testsupport {

inline std::vector<std::uint8_t> patterned(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 0x9E3779B9u * (seed + 1u);
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

// Rewrites the four bytes at `at` so that the CRC-32 of the first `span` bytes becomes
// `target`. CRC-32 is affine over GF(2), so the 32 bit flips of those bytes span every
// difference; a small elimination picks the flips that reach the target.
inline void forgeCrc(std::vector<std::uint8_t>& image, std::size_t span, std::size_t at,
                     std::uint32_t target) {
  const auto crcOf = [&] {
    return shared::crc32(std::span<const std::uint8_t>(image.data(), span));
  };
  for (std::size_t k = 0; k < 4; ++k) image[at + k] = 0;
  const std::uint32_t base = crcOf();
  std::array<std::uint32_t, 32> effect{};
  for (int bit = 0; bit < 32; ++bit) {
    image[at + bit / 8] = static_cast<std::uint8_t>(1u << (bit % 8));
    effect[bit] = crcOf() ^ base;
    image[at + bit / 8] = 0;
  }
  // Rows: the effect of each bit, carrying which bits make it up.
  std::array<std::uint32_t, 32> rows = effect;
  std::array<std::uint32_t, 32> made{};
  for (int bit = 0; bit < 32; ++bit) made[bit] = 1u << bit;
  for (int column = 31, rank = 0; column >= 0; --column, ++rank) {
    int pivot = -1;
    for (int r = rank; r < 32 && pivot < 0; ++r) {
      if (rows[r] >> column & 1u) pivot = r;
    }
    ASSERT_GE(pivot, 0) << "the four bytes do not reach every CRC";
    std::swap(rows[pivot], rows[rank]);
    std::swap(made[pivot], made[rank]);
    for (int r = 0; r < 32; ++r) {
      if (r != rank && (rows[r] >> column & 1u)) {
        rows[r] ^= rows[rank];
        made[r] ^= made[rank];
      }
    }
  }
  // Every row is now one bit of the difference, made by the flips in `made`.
  const std::uint32_t want = target ^ base;
  std::uint32_t chosen = 0;
  for (int r = 0; r < 32; ++r) {
    if (want & rows[r]) chosen ^= made[r];
  }
  for (int bit = 0; bit < 32; ++bit) {
    if (chosen >> bit & 1u) image[at + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
  ASSERT_EQ(crcOf(), target);
}

// A synthetic image of `size` bytes whose first `span` bytes (all by default) have `crc`.
inline std::vector<std::uint8_t> forgedImage(std::size_t size, std::uint32_t crc,
                                             std::uint8_t seed = 1, std::size_t span = 0) {
  if (span == 0) span = size;
  std::vector<std::uint8_t> image = patterned(size, seed);
  forgeCrc(image, span, span - 4, crc);
  return image;
}

}  // namespace velbra::testsupport
